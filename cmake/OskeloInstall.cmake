# oskelo_install_program(TARGET): installs a program into the shared program
# folder, beside the shipped files, with a link to it in the binaries folder.
function(oskelo_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${OSKELO_INSTALL_DIR})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/${OSKELO_INSTALL_DIR}/${target}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link}\")
  ")
endfunction()
