# What `cmake --install` puts in place and what the Debian package holds: the program, its
# desktop entry and AppStream metainfo (both named after the toolkit application id, so that
# desktops match the running window to its launcher), the icon and the manual page.
include(GNUInstallDirs)

# Installing (and so packaging) needs only the program and its data, which the install rules
# name; without this, CPack would first build every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The toolkit application id: "org.quarn." and the sanitised application name "ruvo". A unit
# test checks it against what the shell computes at run time.
set(RUVO_APP_ID "org.quarn.ruvo")
set(RUVO_RELEASE_DATE "2026-12-16" CACHE STRING "Release date of RUVO_VERSION, for the metainfo and manual page")

set(RUVO_DATA_OUT ${CMAKE_BINARY_DIR}/data)
configure_file(${CMAKE_SOURCE_DIR}/data/${RUVO_APP_ID}.metainfo.xml.in ${RUVO_DATA_OUT}/${RUVO_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/ruvo.1.in ${RUVO_DATA_OUT}/ruvo.1 @ONLY)

# Debian installs manual pages compressed; -n keeps the time stamp out, so rebuilds are identical.
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${RUVO_DATA_OUT}/ruvo.1.gz
  COMMAND ${GZIP} -9 -n -c ${RUVO_DATA_OUT}/ruvo.1 > ${RUVO_DATA_OUT}/ruvo.1.gz
  DEPENDS ${RUVO_DATA_OUT}/ruvo.1
  VERBATIM)
add_custom_target(ruvo_manpage ALL DEPENDS ${RUVO_DATA_OUT}/ruvo.1.gz)

install(TARGETS ruvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/${RUVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RUVO_DATA_OUT}/${RUVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${RUVO_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${RUVO_DATA_OUT}/ruvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: `cpack -G DEB` in the build directory (scripts/package.sh does it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvo)
set(CPACK_PACKAGE_VERSION ${RUVO_VERSION})
set(CPACK_PACKAGE_CONTACT "The ruvo developers <developers@ruvo.local>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop shell of the ruvo personal operating system")
# One string without quotes or semicolons: set() with several arguments joins them with ";", and
# CPack mangles escaped quotes on the way into the control file.
set(CPACK_PACKAGE_DESCRIPTION "ruvo shell opens the web interface served by a ruvo server in a \
desktop window and gives the page a small set of desktop services: a private secrets store, \
opening links in the browser, native dialogs and window controls. One shell runs per desktop \
session, and its launcher action Quick capture opens the page's capture view.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# Dependencies come from the libraries the binary really links (dpkg-shlibdeps), not from a
# hand-kept list that drifts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, but used at run time: the session bus for the single-instance lock, xdg-open for
# links, and the icon theme the icon is installed into.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
