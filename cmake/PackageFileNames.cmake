# Read by CPack once per generator: the file name of each package (an
# archive's top folder takes the same name). CPACK_GLINTOR_SYSTEM comes from
# cmake/Packaging.cmake.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "Glintor-${CPACK_PACKAGE_VERSION}-setup")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_PACKAGE_FILE_NAME "glintor-${CPACK_PACKAGE_VERSION}-${CPACK_GLINTOR_SYSTEM}")
endif()
