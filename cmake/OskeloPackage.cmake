# The Debian package: `cpack -G DEB` in the build folder. It holds exactly
# what `cmake --install` puts under the prefix /usr, and its dependencies are
# the packages of the libraries the programs link, as dpkg-shlibdeps finds
# them (Debian dpkg-dev, and `file`, which CPack uses to find the programs).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oskelo)
set(CPACK_PACKAGE_VENDOR "Oskelo")
set(CPACK_PACKAGE_CONTACT "Oskelo developers <oskelo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Personal address book, with a viewer for contact profiles")
set(CPACK_PACKAGE_DESCRIPTION "Oskelo keeps contacts in an address file, lists, searches and sorts them,
and puts a contact's profile on the desktop as a file that the second
program, viewer, opens.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop finds the type, the entries and the icon through the triggers
# of these packages, which rebuild their caches when files land in their
# folders.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
set(CPACK_STRIP_FILES ON)
include(CPack)
