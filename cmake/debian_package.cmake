# The Debian package that `make package` (cpack in the build folder) makes: the three programs
# stripped, under /usr, the manual pages compressed, the copyright file, and the packages of the
# libraries they link as dpkg-shlibdeps finds them.
set(NV_PACKAGE_DEFAULT_MAINTAINER "The nvconv authors <nvconv@example.org>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    # The packager's name and address, as the Debian tools take them.
    set(NV_PACKAGE_DEFAULT_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(NV_PACKAGE_MAINTAINER "${NV_PACKAGE_DEFAULT_MAINTAINER}"
    CACHE STRING "The Maintainer field of the Debian package: NAME <ADDRESS>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The nvconv authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Keldra database files to the Norvale formats")
# Lines of at most 79 characters, as Debian's package descriptions want them.
set(CPACK_PACKAGE_DESCRIPTION
    "A Keldra database is a dBASE III table with companion files beside it: a
directory file, forms, labels, reports, a browse table and a rules file. These
programs write every companion file again in the Norvale format, beside the old
one, and never change an old file.

nvconv is the full-screen converter, nvbatch converts the databases named on
its command line, and penwick converts a Keldra form letter.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Files of the package alone, added to the staged tree: see debian_files.cmake.
set(CPACK_NV_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
include(CPack)
