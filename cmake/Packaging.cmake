# The reference download manager as the system installs it, its registration where
# Linkfold's discovery looks, and the Debian package of it all (CPack).
#
# The manager lives in a folder of its own under libexec, so that its settings file
# can stand beside it as discovery expects; that file is a link to the one in /etc,
# where settings belong. Its entry in the machine-wide hive is a fragment of its own,
# so that removing the package takes it away again.

# /etc when installing into /usr (the package), else the prefix's own etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(linkfold_sysconf "/etc")
else()
  set(linkfold_sysconf "${CMAKE_INSTALL_SYSCONFDIR}")
endif()
set(linkfold_manager_dir "${CMAKE_INSTALL_LIBEXECDIR}/linkfold")
set(linkfold_manager_path "${CMAKE_INSTALL_FULL_LIBEXECDIR}/linkfold/fetchwell")
if(IS_ABSOLUTE "${linkfold_sysconf}")
  set(linkfold_settings_target "${linkfold_sysconf}/linkfold/FETCHWELL.INI")
else()
  # Beside the prefix's libexec/linkfold, wherever the prefix is put.
  set(linkfold_settings_target "../../${linkfold_sysconf}/linkfold/FETCHWELL.INI")
endif()

install(TARGETS fetchwell RUNTIME DESTINATION ${linkfold_manager_dir})
install(FILES tools/fetchwell/net.example.fetchwell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES tools/fetchwell/net.example.fetchwell.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(CODE "
  set(Root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${Root}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"../${linkfold_manager_dir}/fetchwell\" \"\${Root}/${CMAKE_INSTALL_BINDIR}/fetchwell\" SYMBOLIC)
  file(CREATE_LINK \"${linkfold_settings_target}\" \"\${Root}/${linkfold_manager_dir}/FETCHWELL.INI\" SYMBOLIC)
")

string(REPLACE "\\" "\\\\" linkfold_manager_value "${linkfold_manager_path}")
string(REPLACE "\"" "\\\"" linkfold_manager_value "${linkfold_manager_value}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/packaging/50-fetchwell.reg" @ONLY CONTENT
"Windows Registry Editor Version 5.00

; The reference download manager of the linkfold package.
[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Fetchwell.exe]
\"Path\"=\"@linkfold_manager_value@\"
")
install(FILES "${CMAKE_BINARY_DIR}/packaging/50-fetchwell.reg" DESTINATION "${linkfold_sysconf}/linkfold/registry.d")
install(FILES packaging/FETCHWELL.INI DESTINATION "${linkfold_sysconf}/linkfold")

# Manual pages, compressed as Debian keeps them.
set(linkfold_manpages "${PROJECT_SOURCE_DIR}/docs/linkfold.1" "${PROJECT_SOURCE_DIR}/docs/linkfold-extract.1")
if(EXISTS "${PROJECT_SOURCE_DIR}/tools/fetchwell/fetchwell.1")
  list(APPEND linkfold_manpages "${PROJECT_SOURCE_DIR}/tools/fetchwell/fetchwell.1")
endif()
set(linkfold_manpages_gz)
foreach(Page IN LISTS linkfold_manpages)
  get_filename_component(Name "${Page}" NAME)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/${Name}.gz"
    COMMAND gzip -9n -c "${Page}" > "${CMAKE_BINARY_DIR}/packaging/${Name}.gz"
    DEPENDS "${Page}" VERBATIM)
  list(APPEND linkfold_manpages_gz "${CMAKE_BINARY_DIR}/packaging/${Name}.gz")
endforeach()
add_custom_target(linkfold_manpages ALL DEPENDS ${linkfold_manpages_gz})
install(FILES ${linkfold_manpages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What Debian asks of every package's documentation folder.
set(linkfold_docdir "${CMAKE_INSTALL_DATADIR}/doc/linkfold")
install(FILES packaging/copyright DESTINATION ${linkfold_docdir})
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
  COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/packaging/changelog" > "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog" VERBATIM)
add_custom_target(linkfold_changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
install(FILES "${CMAKE_BINARY_DIR}/packaging/changelog.gz" DESTINATION ${linkfold_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME linkfold)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The Linkfold authors <linkfold@example.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the links of a saved web page and download them")
set(CPACK_PACKAGE_DESCRIPTION "Linkfold reads a local HTML file, finds the URLs that its tags name, completes
relative ones against a base URL and shows them in one sortable list of host,
folder and file name. From that list the user sends chosen URLs to a download
manager, saves and loads the list as a file of URLs and writes Internet
Shortcuts.

The package also holds linkfold-extract, which lists a page's links on the
command line, and fetchwell, a download manager that downloads through aria2
and that Linkfold finds and starts by itself.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.net/linkfold/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus-daemon")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "aria2, dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Files in /etc are the administrator's: dpkg keeps their changes and removes them
# on purge, which takes the manager's entry out of the hive.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/packaging/conffiles" CONTENT
"/etc/linkfold/FETCHWELL.INI
/etc/linkfold/registry.d/50-fetchwell.reg
")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/packaging/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
