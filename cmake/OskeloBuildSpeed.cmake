# What makes the three trees of the test command (build/, build-sanitize/,
# build-fuzz/) quicker to build, none of it changing what is compiled into
# the programs: a faster linker, and the Qt and standard headers parsed once
# per tree instead of once per source file.

# lld links the large test and sanitizer programs several times faster than
# the default linker; where it is missing, the default one links.
option(OSKELO_LLD "Link with lld when it is installed" ON)
if(OSKELO_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" OSKELO_HAVE_LLD)
  if(OSKELO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Precompiled headers (GCC only: clang refuses a precompiled header whose
# macros differ from the file's, where GCC falls back to the plain headers).
# A precompiled header is valid only for files compiled with the same macros
# it was made with (more are allowed), so there are a few, each made once in
# a small target of its own and reused by every target that matches it:
#   oskelo_pch_core      Qt Core, for every target
#   oskelo_pch_widgets   Qt Core and Widgets, for the targets that link Widgets
# and the same two for the targets that take literal texts as plain strings
# (tests, fuzz replays), without QT_NO_CAST_FROM/TO_ASCII. The targets are
# matched at the end of the configuration, so a new test or library gets
# its header without a line of its own.
option(OSKELO_PCH "Precompile the Qt and standard headers (GCC)" ON)
set(oskelo_pch_core_headers
  <algorithm> <array> <cstdint> <functional> <memory> <optional> <span> <vector>
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QString> <QStringList> <QStringView> <QTemporaryDir> <QTimer>)
set(oskelo_pch_widgets_headers ${oskelo_pch_core_headers}
  <QApplication> <QComboBox> <QKeyEvent> <QLabel> <QLineEdit> <QPlainTextEdit>
  <QPushButton> <QTabWidget> <QWidget>)
set(oskelo_plain_strings -UQT_NO_CAST_FROM_ASCII -UQT_NO_CAST_TO_ASCII)
# Qt Test names each test's own folders in these, for QFINDTESTDATA, which
# no test uses; with them every test would need a header of its own.
set(oskelo_no_test_folders -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# The Qt libraries a target links, through our own libraries too.
function(oskelo_linked_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND todo ${aliased})
    endif()
    get_target_property(type ${t} TYPE)
    set(libs "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND libs ${iface})
    endif()
    foreach(l ${libs})
      # Plain target names only; the conditions of generator expressions
      # (the leak suppressions, Qt's own) add no Qt library.
      if(NOT l MATCHES "[$<>:]" OR l MATCHES "^Qt6::[A-Za-z]+$")
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(oskelo_pch_host name links options headers)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The precompiled header's own target compiles nothing else.\n")
  endif()
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${links})
  target_compile_options(${name} PRIVATE ${options})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

function(oskelo_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    oskelo_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(oskelo_apply_pch)
  oskelo_pch_host(oskelo_pch_core Qt6::Core "" "${oskelo_pch_core_headers}")
  oskelo_pch_host(oskelo_pch_widgets Qt6::Widgets "" "${oskelo_pch_widgets_headers}")
  oskelo_pch_host(oskelo_pch_plain_core Qt6::Core "${oskelo_plain_strings};${oskelo_no_test_folders}"
                  "${oskelo_pch_core_headers}")
  oskelo_pch_host(oskelo_pch_plain_widgets Qt6::Widgets "${oskelo_plain_strings};${oskelo_no_test_folders}"
                  "${oskelo_pch_widgets_headers}")
  oskelo_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|MODULE_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$"
       OR t MATCHES "^oskelo_pch_")
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    set(host "")
    if("-UQT_NO_CAST_FROM_ASCII" IN_LIST options)
      if(NOT "-UQT_NO_CAST_TO_ASCII" IN_LIST options)
        continue()  # a mix of its own
      endif()
      set(host oskelo_pch_plain_)
      target_compile_options(${t} PRIVATE ${oskelo_no_test_folders})
    else()
      set(host oskelo_pch_)
    endif()
    oskelo_linked_closure(${t} linked)
    if(NOT "Qt6::Core" IN_LIST linked)
      continue()
    endif()
    if("Qt6::Widgets" IN_LIST linked)
      string(APPEND host widgets)
    else()
      string(APPEND host core)
    endif()
    target_precompile_headers(${t} REUSE_FROM ${host})
  endforeach()
endfunction()

if(OSKELO_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL oskelo_apply_pch)
endif()
