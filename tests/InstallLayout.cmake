# Installs the build into PREFIX and checks that what a desktop needs is in place.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE Result OUTPUT_QUIET)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${Result}")
endif()
foreach(Path
    bin/linkfold
    bin/linkfold-extract
    share/applications/net.example.linkfold.desktop
    share/metainfo/net.example.linkfold.metainfo.xml
    share/mime/packages/net.example.linkfold.xml
    share/icons/hicolor/scalable/apps/net.example.linkfold.svg
    share/icons/hicolor/scalable/mimetypes/application-x-linkfold-list.svg
    share/man/man1/linkfold.1.gz
    share/man/man1/linkfold-extract.1.gz
    bin/fetchwell
    libexec/linkfold/fetchwell
    libexec/linkfold/FETCHWELL.INI
    etc/linkfold/FETCHWELL.INI
    etc/linkfold/registry.d/50-fetchwell.reg
    share/applications/net.example.fetchwell.desktop
    share/icons/hicolor/scalable/apps/net.example.fetchwell.svg
    share/man/man1/fetchwell.1.gz
    share/doc/linkfold/copyright
    share/doc/linkfold/changelog.gz)
  if(NOT EXISTS "${PREFIX}/${Path}")
    message(FATAL_ERROR "not installed: ${Path}")
  endif()
endforeach()
