# The install layout. Programs and the files they ship share one folder,
# OSKELO_INSTALL_DIR (lib/oskelo), because a program finds its shipped files
# beside its own file; the binaries folder holds links to the programs, and
# the desktop files go where a freedesktop desktop looks for them.
#
# To ship another program: oskelo_install_program(target) in its folder.
# To ship another file beside the programs: add it to oskelo_shipped_files in
# data/CMakeLists.txt.

# Every program installed, in the order they were added; the package and the
# install test read it.
set_property(GLOBAL PROPERTY OSKELO_INSTALLED_PROGRAMS "")

# oskelo_install_program(TARGET): installs a program into the shared program
# folder, beside the shipped files, with a link to it in the binaries folder.
# The link is relative, so the tree works under any prefix, staged or moved.
function(oskelo_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${OSKELO_INSTALL_DIR})
  file(RELATIVE_PATH to_program "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${OSKELO_INSTALL_DIR}/${target}")
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${to_program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link}\")
  ")
  set_property(GLOBAL APPEND PROPERTY OSKELO_INSTALLED_PROGRAMS ${target})
endfunction()
