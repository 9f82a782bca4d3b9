# SPDX-License-Identifier: MIT
# Read by CPack once per generator: the file name of each package (an
# archive's top folder takes the same name). CPACK_GLINTOR_SYSTEM comes from
# cmake/Packaging.cmake.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "Glintor-${CPACK_PACKAGE_VERSION}-setup")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "glintor-${CPACK_PACKAGE_VERSION}-${CPACK_GLINTOR_SYSTEM}")
else()
  # Installed files may name their own installed paths (the screensaver
  # entry names the hack's), so the Linux packages install with their final
  # prefix and DESTDIR rather than under the staging folder.
  set(CPACK_SET_DESTDIR ON)
  if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_INSTALL_PREFIX /usr)
  else()
    # The archive holds usr/local/..., to be unpacked into /.
    set(CPACK_PACKAGE_FILE_NAME "glintor-${CPACK_PACKAGE_VERSION}-${CPACK_GLINTOR_SYSTEM}")
    set(CPACK_INSTALL_PREFIX /usr/local)
  endif()
endif()
