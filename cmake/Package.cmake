# The installation package: build/<type>/package/, the folder that the setup
# wizard runs in (its source base), laid out as the installation reads it.
#
# tz_package_file(<folder> TARGET <target> [NAME <name>] [WHEN_BUILT])
# tz_package_file(<folder> FILE <path> [NAME <name>] [DEPENDS <target>...])
#
# Puts the file of one built target, or one data file, into <folder> of the
# package ("." is the package itself, "pc/amd64" a folder below it), under
# its own name or <name>. WHEN_BUILT leaves the line out while no target of
# that name exists, so that the package grows as modules land; any other
# missing target is an error. DEPENDS names the targets that make a data file.
# Each file is a hard link to the built one where the build tree allows
# (the same binaries lie in every OS folder), else a copy. The target
# `package`, part of ALL, makes them all, and removes what a line no longer
# names, so that the package holds exactly its lines' files.
#
# The calls only record their line: the rules are made once the whole tree
# is configured, so a line may name a target that a later folder declares.
set(TZ_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(TZ_PACKAGE_LINK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PackageLink.cmake)
set(TZ_PACKAGE_PRUNE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PackagePrune.cmake)
set_property(GLOBAL PROPERTY TZ_PACKAGE_LINES 0)

function(tz_package_file folder)
  cmake_parse_arguments(P "WHEN_BUILT" "TARGET;FILE;NAME" "DEPENDS" ${ARGN})
  if(P_UNPARSED_ARGUMENTS OR (P_TARGET AND P_FILE) OR (NOT P_TARGET AND NOT P_FILE)
     OR (P_FILE AND P_WHEN_BUILT) OR (P_TARGET AND P_DEPENDS))
    message(FATAL_ERROR "tz_package_file(${folder} ${ARGN}): give one TARGET (with WHEN_BUILT) or one FILE (with DEPENDS)")
  endif()
  if(P_FILE AND NOT IS_ABSOLUTE "${P_FILE}")
    set(P_FILE ${CMAKE_CURRENT_SOURCE_DIR}/${P_FILE})
  endif()
  get_property(n GLOBAL PROPERTY TZ_PACKAGE_LINES)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL PROPERTY TZ_PACKAGE_LINES ${n})
  foreach(field folder P_TARGET P_FILE P_NAME P_DEPENDS P_WHEN_BUILT)
    set_property(GLOBAL PROPERTY TZ_PACKAGE_${n}_${field} "${${field}}")
  endforeach()
endfunction()

# The file name that a target builds: its OUTPUT_NAME (else its own name)
# between its prefix and suffix.
function(tz_package_target_file_name target out)
  get_target_property(type ${target} TYPE)
  get_target_property(base ${target} OUTPUT_NAME)
  if(NOT base)
    set(base ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(prefix "")
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  elseif(type STREQUAL "MODULE_LIBRARY")
    set(prefix ${CMAKE_SHARED_MODULE_PREFIX})
    set(suffix ${CMAKE_SHARED_MODULE_SUFFIX})
  elseif(type STREQUAL "SHARED_LIBRARY")
    set(prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
    set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
  else()
    message(FATAL_ERROR "tz_package_file: ${target} is a ${type}, which the package cannot hold")
  endif()
  foreach(part PREFIX SUFFIX)
    get_target_property(value ${target} ${part})
    if(NOT value STREQUAL "value-NOTFOUND")
      string(TOLOWER ${part} name)
      set(${name} "${value}")
    endif()
  endforeach()
  set(${out} "${prefix}${base}${suffix}" PARENT_SCOPE)
endfunction()

# Makes the rule of every recorded line and the target `package`.
function(tz_package_rules)
  get_property(lines GLOBAL PROPERTY TZ_PACKAGE_LINES)
  set(outputs)
  set(makers)
  if(lines EQUAL 0)
    message(FATAL_ERROR "tz_package_file: the package has no file")
  endif()
  foreach(n RANGE 1 ${lines})
    foreach(field folder P_TARGET P_FILE P_NAME P_DEPENDS P_WHEN_BUILT)
      get_property(${field} GLOBAL PROPERTY TZ_PACKAGE_${n}_${field})
    endforeach()
    if(P_TARGET)
      if(NOT TARGET ${P_TARGET})
        if(P_WHEN_BUILT)
          continue()
        endif()
        message(FATAL_ERROR "tz_package_file(${folder} TARGET ${P_TARGET}): no such target")
      endif()
      set(source $<TARGET_FILE:${P_TARGET}>)
      tz_package_target_file_name(${P_TARGET} built_name)
      set(depends ${P_TARGET})
      list(APPEND makers ${P_TARGET})
    else()
      set(source ${P_FILE})
      get_filename_component(built_name ${P_FILE} NAME)
      set(depends ${P_FILE})
      list(APPEND makers ${P_DEPENDS})
    endif()
    if(NOT P_NAME)
      set(P_NAME ${built_name})
    endif()
    if(folder STREQUAL ".")
      set(output ${TZ_PACKAGE_DIR}/${P_NAME})
    else()
      set(output ${TZ_PACKAGE_DIR}/${folder}/${P_NAME})
    endif()
    if(output IN_LIST outputs)
      message(FATAL_ERROR "tz_package_file: ${folder}/${P_NAME} is put into the package twice")
    endif()
    # The rule depends on the one file it links, so that a link, which
    # shares that file's time, is up to date as soon as it is made.
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DFROM=${source} -DTO=${output} -P ${TZ_PACKAGE_LINK_SCRIPT}
      DEPENDS ${depends}
      COMMENT "Package ${folder}/${P_NAME}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  # The list of the package's files changes only when the lines do; then
  # the files that no line names any more go.
  set(list_file ${CMAKE_BINARY_DIR}/package.files)
  string(REPLACE ";" "\n" listed "${outputs}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${listed}\n")
  set(pruned ${CMAKE_BINARY_DIR}/package.pruned)
  add_custom_command(OUTPUT ${pruned}
    COMMAND ${CMAKE_COMMAND} -DDIR=${TZ_PACKAGE_DIR} -DLIST=${list_file} -P ${TZ_PACKAGE_PRUNE_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${pruned}
    DEPENDS ${list_file} ${TZ_PACKAGE_PRUNE_SCRIPT}
    COMMENT "Package: files that no line names removed"
    VERBATIM)
  add_custom_target(package ALL DEPENDS ${outputs} ${pruned})
  if(makers)
    list(REMOVE_DUPLICATES makers)
    add_dependencies(package ${makers})
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tz_package_rules)
