# cmake -DNM=<nm> -DLIBRARY=<plug-in> -P exports_check.cmake
# Fails unless the library's dynamic symbol table defines exactly the two COM
# entry points, both as functions.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "<address> <type> <name>"
  if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    message(FATAL_ERROR "unexpected line from ${NM}: ${line}")
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(NOT type STREQUAL "T")
    message(FATAL_ERROR "${name} is exported as '${type}', not as a function")
  endif()
  list(APPEND names "${name}")
endforeach()
list(SORT names)
if(NOT names STREQUAL "DllCanUnloadNow;DllGetClassObject")
  message(FATAL_ERROR "${LIBRARY} exports [${names}], expected exactly DllCanUnloadNow and DllGetClassObject")
endif()
