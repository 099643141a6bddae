# cmake -DDIR=<package> -DLIST=<its files, one a line> -P PackagePrune.cmake
# Removes the files below DIR that LIST does not name.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${LIST}" keep ENCODING UTF-8)
file(GLOB_RECURSE present LIST_DIRECTORIES false "${DIR}/*")
foreach(file IN LISTS present)
  if(NOT file IN_LIST keep)
    file(REMOVE "${file}")
    message(STATUS "removed ${file}, which the package no longer holds")
  endif()
endforeach()
