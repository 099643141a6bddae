# tz_lazy_library(<target> <PUBLIC|PRIVATE> <macro> <library file>)
# Gives <target>'s code the name under which the dynamic loader knows a
# shared library (its SONAME, "libfreetype.so.6") as the string macro
# <macro>, for code that opens the library with dlopen when it is first
# needed (platform/base/lazy_library.h) instead of linking it.
function(tz_lazy_library target scope macro file)
  get_filename_component(real "${file}" REALPATH)
  get_filename_component(soname "${real}" NAME)
  if(CMAKE_OBJDUMP)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${real}" OUTPUT_VARIABLE dump ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(NOT failed AND dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
      set(soname "${CMAKE_MATCH_1}")
    endif()
  endif()
  target_compile_definitions(${target} ${scope} ${macro}="${soname}")
  # The library's own headers declare its calls; the library is not linked.
  target_link_libraries(${target} ${scope} ${CMAKE_DL_LIBS})
endfunction()
