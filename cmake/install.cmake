# Installation: the program, its completion scripts where bash, zsh and fish
# look for them, and the manual page. The completion scripts come from the
# built program itself, so they always list its current commands.
include(GNUInstallDirs)
install(TARGETS ZVR-CLI RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(completions)
foreach(entry "bash:ZVR-CLI:bash-completion/completions" "zsh:_ZVR-CLI:zsh/site-functions"
              "fish:ZVR-CLI.fish:fish/vendor_completions.d")
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 shell)
  list(GET entry 1 file)
  list(GET entry 2 dir)
  set(out ${CMAKE_BINARY_DIR}/completions/${shell}/${file})
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:ZVR-CLI> -DSHELL_NAME=${shell} -DOUT=${out}
                             -P ${PROJECT_SOURCE_DIR}/cmake/completion.cmake
                     DEPENDS ZVR-CLI ${PROJECT_SOURCE_DIR}/cmake/completion.cmake VERBATIM)
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/${dir})
  list(APPEND completions ${out})
endforeach()
add_custom_target(completions ALL DEPENDS ${completions})

install(FILES ${PROJECT_SOURCE_DIR}/docs/ZVR-CLI.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/language.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
