# Writes one shell's completion script by asking the built program for it:
#   cmake -DEXE=<ZVR-CLI> -DSHELL_NAME=<bash|zsh|fish> -DOUT=<file> -P completion.cmake
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${EXE} completion ${SHELL_NAME} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${EXE} completion ${SHELL_NAME} failed (${rc})")
endif()
