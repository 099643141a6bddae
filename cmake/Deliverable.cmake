# tz_add_deliverable(NAME <usb name> NET_NAME <network name> KIND PLUGIN|PROGRAM
#                    SOURCES ... [LIBS ...] [EXPORTS <version script>])
# Declares the USB and the network build of one deliverable from one source;
# the network build compiles with TZ9050LB_NET defined. A plug-in gets the
# Windows file name <NAME>.DLL and exports only what its version script lists.
function(tz_add_deliverable)
  cmake_parse_arguments(D "" "NAME;NET_NAME;KIND;EXPORTS" "SOURCES;LIBS" ${ARGN})
  foreach(variant USB NET)
    if(variant STREQUAL "USB")
      set(target ${D_NAME})
    else()
      set(target ${D_NET_NAME})
    endif()
    if(D_KIND STREQUAL "PLUGIN")
      add_library(${target} MODULE ${D_SOURCES})
      set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".DLL"
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
      if(D_EXPORTS)
        target_link_options(${target} PRIVATE "-Wl,--version-script=${D_EXPORTS}")
        # Every symbol must resolve at link time; a sanitizer build leaves its
        # runtime to the program that loads the plug-in.
        if(NOT TZ_SANITIZE)
          target_link_options(${target} PRIVATE "-Wl,--no-undefined")
        endif()
        set_target_properties(${target} PROPERTIES LINK_DEPENDS ${D_EXPORTS})
      endif()
    else()
      add_executable(${target} ${D_SOURCES})
    endif()
    if(variant STREQUAL "NET")
      target_compile_definitions(${target} PRIVATE TZ9050LB_NET=1)
    endif()
    target_link_libraries(${target} PRIVATE ${D_LIBS})
  endforeach()
endfunction()
