# SPDX-License-Identifier: MIT
# Packages of what `cmake --install` installs, made by CPack; scripts/package.sh
# makes them all. A Linux tree packages the `linux` component as a .deb and a
# .tar.gz; the Windows cross build's tree packages the `windows` component as
# a .zip and an NSIS installer. Each tree holds one of the two components, so
# every package is one piece.
set(CPACK_PACKAGE_NAME Glintor)
set(CPACK_PACKAGE_VENDOR Glintor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver that ray-traces scenes of glossy, mirroring spheres")
set(CPACK_PACKAGE_DESCRIPTION
  "Glintor ray-traces an endless series of random scenes of glossy, mirroring spheres, \
one scanline at a time, straight into the screen. It comes as an xscreensaver hack and \
desktop program (glintor) and as a PNG render tool (glintor-render).")
# The Debian source package's control file names the maintainer and
# describes the package; CPack's .deb says the same.
file(READ ${PROJECT_SOURCE_DIR}/debian/control GLINTOR_DEBIAN_CONTROL)
string(REGEX MATCH "\nMaintainer: ([^\n]+)" _ "${GLINTOR_DEBIAN_CONTROL}")
set(CPACK_PACKAGE_CONTACT "${CMAKE_MATCH_1}")
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_STRIP_FILES ON)
# Each generator names its file (and an archive its top folder) in there.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageFileNames.cmake)
set(CPACK_GLINTOR_SYSTEM "linux-${CMAKE_SYSTEM_PROCESSOR}")

if(WIN32)
  set(CPACK_GENERATOR ZIP NSIS)
  # Our own installer script: CPack finds NSIS.template.in there first.
  set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Glintor)
  set(CPACK_GLINTOR_SYSTEM "windows-x64")
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_PACKAGE_NAME glintor)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  # The summary, and the body as plain text, with empty lines between its
  # paragraphs: CPack indents it again and prepends the summary.
  string(REGEX MATCH "\nDescription: ([^\n]+)\n(( [^\n]+\n)+)" _ "${GLINTOR_DEBIAN_CONTROL}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "(^|\n) \\.?" "\\1" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CMAKE_MATCH_2}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
