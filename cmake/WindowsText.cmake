# cmake -DIN=<UTF-8 text> -DOUT=<file> -DICONV=<iconv> -P WindowsText.cmake
# Writes a text file of the package as its Windows readers expect it: CRLF
# line ends and code page 936. OUT is replaced in one step.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}.utf8" "${text}")
execute_process(COMMAND "${ICONV}" -f UTF-8 -t CP936 "${OUT}.utf8"
  OUTPUT_FILE "${OUT}.new" RESULT_VARIABLE result)
file(REMOVE "${OUT}.utf8")
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.new")
  message(FATAL_ERROR "${IN} has text that code page 936 cannot hold")
endif()
file(RENAME "${OUT}.new" "${OUT}")
