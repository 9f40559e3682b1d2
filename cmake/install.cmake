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

# The engine as a library for other programs: one archive of the stages a
# run goes through and the name index that places a report on its line (not
# the command line, the language server or the cache readers), the public
# header, a CMake package (find_package(Zivran) gives Zivran::zivran) and a
# pkg-config file (zivran.pc).
set(zvr_engine_modules zvr_core zvr_expr zvr_lexer zvr_parser zvr_validator zvr_interpreter zvr_names zvr_engine)
set(zvr_engine_objects)
foreach(module ${zvr_engine_modules})
  list(APPEND zvr_engine_objects $<TARGET_OBJECTS:${module}>)
endforeach()
add_library(zivran STATIC ${zvr_engine_objects})
add_dependencies(zivran ${zvr_engine_modules})
target_include_directories(zivran INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(zivran INTERFACE cxx_std_17)
# An installed package finds RE2 through pkg-config (Debian ships no CMake
# package for it); ZivranConfig.cmake makes this target.
target_link_libraries(zivran INTERFACE $<BUILD_INTERFACE:zvr_re2> $<INSTALL_INTERFACE:PkgConfig::Zivran_RE2>
                                       Threads::Threads)

install(TARGETS zivran EXPORT ZivranTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zivran/zivran.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zivran)

set(zvr_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Zivran)
install(EXPORT ZivranTargets NAMESPACE Zivran:: DESTINATION ${zvr_package_dir})
include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZivranConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/ZivranConfig.cmake INSTALL_DESTINATION ${zvr_package_dir})
# The program's version (`ZVR-CLI version`); 0.x releases break the API
# between minor versions.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/ZivranConfigVersion.cmake VERSION 0.8
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/ZivranConfig.cmake ${CMAKE_BINARY_DIR}/package/ZivranConfigVersion.cmake
        DESTINATION ${zvr_package_dir})

# zivran.pc finds the prefix from where it lies, so the installed tree may
# move (cmake --install --prefix anywhere).
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(zvr_pc_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(zvr_pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
file(RELATIVE_PATH zvr_pc_up /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" zvr_pc_up "${zvr_pc_up}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(zvr_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  set(zvr_pc_prefix "\${pcfiledir}/${zvr_pc_up}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zivran.pc.in ${CMAKE_BINARY_DIR}/package/zivran.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/zivran.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
