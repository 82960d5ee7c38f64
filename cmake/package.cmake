# A Debian package of the installed files, built with "cpack -G DEB" in a build tree:
# the program, the manual page, the query pack and the completions, installed below /usr,
# its library dependencies worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR quorvel)
set(CPACK_PACKAGE_CONTACT "quorvel maintainers <maintainers@quorvel.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tree + content exporter")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3")
# Debian wants manual pages and the changelog compressed, and a copyright file; the staged
# tree is finished by this script just before it is packed.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/finish_debian_tree.cmake)
set(CPACK_QUORVEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
include(CPack)
