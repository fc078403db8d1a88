# The Debian package: `cpack -G DEB` in the build folder writes
# joken_<version>_<arch>.deb there.
set(JOKEN_PACKAGE_MAINTAINER "The Joken developers <joken-reports@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME joken)
set(CPACK_PACKAGE_VENDOR "The Joken developers")
set(CPACK_PACKAGE_CONTACT "${JOKEN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${JOKEN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${JOKEN_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "turn database queries into spreadsheet reports
A Joken report is a folder of three plain text files: MAIN.INI describes a
condition window (tabs, labels, lists, text, number and date fields),
PRINT.SQL holds one query whose ? markers take the conditions, and
CONNECT.INI names the ODBC data source and user.

joken builds the window, runs the query through ODBC with the entered
conditions as parameters and opens the result as a new .xlsx workbook.
joken-batch writes the same report without a window, for scheduled jobs;
joken-open opens a report folder from the menu or a file manager.")

# Libraries are read from the programs by dpkg-shlibdeps; what they start or
# read at run time is named here. The demo report needs the SQLite ODBC
# driver, sqlite3 and odbcinst (setup-demo).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libsqliteodbc, sqlite3, odbcinst, fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "odbc-postgresql, odbc-mariadb, libreoffice-calc | gnumeric, gnome-keyring | keepassxc")

include(CPack)
