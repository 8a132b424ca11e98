# What `cmake --install` puts where (GNUInstallDirs), and the Debian package that
# CPack makes of the same files: `cmake --build BUILD --target package` writes
# velmoran_<VERSION>_<ARCH>.deb into BUILD.
include(GNUInstallDirs)

set(VELMORAN_APP_ID com.tavrel.velmoran)
set(VELMORAN_MAINTAINER "Mara Ellison <mara.ellison@tavrel.com>")
set(VELMORAN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)

# The window's class as the window system sees it: a launcher groups the window
# under the desktop entry whose StartupWMClass names it.
set(VELMORAN_WM_CLASS Velmoran)

# The release's date in the AppStream metadata: the publisher's, else the day of
# the build (SOURCE_DATE_EPOCH, when set, fixes it).
set(VELMORAN_RELEASE_DATE "" CACHE STRING "Release date (YYYY-MM-DD) written into the AppStream metadata; empty: the day of the build")
if(VELMORAN_RELEASE_DATE)
  set(VELMORAN_METAINFO_DATE ${VELMORAN_RELEASE_DATE})
else()
  string(TIMESTAMP VELMORAN_METAINFO_DATE "%Y-%m-%d" UTC)
endif()
configure_file(${VELMORAN_PACKAGING_DIR}/${VELMORAN_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${VELMORAN_APP_ID}.metainfo.xml @ONLY)

install(TARGETS velmoran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(icon IN ITEMS "32x32;32x32.png" "128x128;128x128.png" "256x256;128x128@2x.png")
  list(GET icon 0 size)
  list(GET icon 1 file)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME velmoran.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VELMORAN_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELMORAN_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's version, ordered by the package tool as the update client orders
# the versions it offers; a version that cannot be is refused here, before anything
# is built.
include(${CMAKE_SOURCE_DIR}/cmake/DebianVersion.cmake)
velmoran_debian_version("${VELMORAN_VERSION}" VELMORAN_DEBIAN_VERSION version_problem)
if(version_problem)
  message(FATAL_ERROR "VELMORAN_VERSION: ${version_problem}")
endif()

# The package's changelog, in Debian's format and compressed as Debian does.
string(TIMESTAMP VELMORAN_CHANGELOG_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/changelog
  "velmoran (${VELMORAN_DEBIAN_VERSION}) stable; urgency=medium\n\n"
  "  * Velmoran ${VELMORAN_VERSION}.\n\n"
  " -- ${VELMORAN_MAINTAINER}  ${VELMORAN_CHANGELOG_TIME}\n")
configure_file(${VELMORAN_PACKAGING_DIR}/velmoran.1 ${CMAKE_BINARY_DIR}/packaging/velmoran.1 COPYONLY)
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/velmoran.1
  RESULT_VARIABLE gzip_failed)
if(gzip_failed)
  message(FATAL_ERROR "gzip could not compress the package's changelog and manual page")
endif()
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/velmoran.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A packaged copy installs its updates through its own installer, which runs as the
# administrator: the program in a folder only root can write, and the polkit action
# that lets pkexec start it (with its own message and the product's icon). A copy of
# the user's own needs neither.
if(VELMORAN_INSTALLER_KIND STREQUAL "deb" OR VELMORAN_INSTALLER_KIND STREQUAL "rpm")
  # The package's prefix is /usr: this is VELMORAN_INSTALL_HELPER.
  install(TARGETS velmoran-install-update RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velmoran
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  configure_file(${VELMORAN_PACKAGING_DIR}/${VELMORAN_APP_ID}.install-update.policy.in
    ${CMAKE_BINARY_DIR}/packaging/${VELMORAN_APP_ID}.install-update.policy @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${VELMORAN_APP_ID}.install-update.policy
    DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
endif()

# The desktop entry starts the executable by its full path, which is known only
# when installing (`--prefix` may differ from the configured prefix).
install(CODE "
  set(VELMORAN_DESKTOP_TEMPLATE \"${VELMORAN_PACKAGING_DIR}/${VELMORAN_APP_ID}.desktop.in\")
  set(VELMORAN_DESKTOP_FILE \"${CMAKE_INSTALL_DATADIR}/applications/${VELMORAN_APP_ID}.desktop\")
  set(VELMORAN_EXECUTABLE \"${CMAKE_INSTALL_BINDIR}/velmoran\")
  set(VELMORAN_WM_CLASS \"${VELMORAN_WM_CLASS}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")
")

# ---- the Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmoran)
set(CPACK_PACKAGE_VENDOR Tavrel)
set(CPACK_PACKAGE_VERSION ${VELMORAN_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELMORAN_MAINTAINER}")
# Installed under DESTDIR with the real prefix, so install-time paths read /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A pre-release sorts before its release for the package tool too: 0.2.0-rc.1 is
# the Debian version 0.2.0~rc~.1 (cmake/DebianVersion.cmake).
set(CPACK_DEBIAN_PACKAGE_VERSION "${VELMORAN_DEBIAN_VERSION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.tavrel.com/velmoran)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "desktop client for a trading assistant
Velmoran is the desktop client of a trading assistant, the engine: one dark
window with a chat screen that answers questions about the market, your
positions and the engine itself.
.
Velmoran keeps itself current. It offers a newer version in its header,
downloads it, checks its minisign signature and installs it with the
system's package tool, asking for the administrator's password through
pkexec.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Updates as a user ask for the administrator's password through pkexec.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pkexec)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
configure_file(${CMAKE_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)
include(CPack)
