# tz_program_image(<target>...): the program declares its image with
# TZ_PROGRAM_IMAGE (platform/process/image.h); its record goes into the
# dynamic symbol table, where the platform finds it in the running program
# and in a program file.
function(tz_program_image)
  foreach(target ${ARGN})
    target_link_options(${target} PRIVATE "-Wl,--export-dynamic-symbol=TzProgramImage")
  endforeach()
endfunction()
