# cmake -DFROM=<built file> -DTO=<file of the package> -P PackageLink.cmake
# Makes TO a hard link to FROM, or a copy where no link can be made (another
# file system). An older TO goes first, so that a rebuilt file is linked anew.
get_filename_component(folder "${TO}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(REMOVE "${TO}")
file(CREATE_LINK "${FROM}" "${TO}" RESULT result COPY_ON_ERROR)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot put ${FROM} into the package as ${TO}: ${result}")
endif()
