# The installed program: rrhh in bin, the module and the libraries it shares
# with the host in lib/rrhh, a desktop entry, an icon and the manual page in
# share. The program finds the module in ../lib/rrhh; RUNPATHs are
# relative, so the installed tree runs from wherever it is put.
# `cpack -G DEB` packs it.
install(TARGETS rrhh RUNTIME DESTINATION bin)
install(TARGETS rrhh_rtl rrhh_vcl rrhh_db rrhh_reportengine rrhh_server rrhh_framework VEdAzudu
    LIBRARY DESTINATION lib/rrhh)
if(TARGET rrhh_shell_ui)
    install(TARGETS rrhh_shell_ui LIBRARY DESTINATION lib/rrhh)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/shell/share/rrhh.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/shell/share/rrhh.svg
    DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/man/rrhh.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rrhh-nomina-unidades)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RRHH_MAINTAINERS_NAME} <${RRHH_MAINTAINERS_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nómina: unidades de distribución de cada contrato")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/cmake/debian/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)

# What every Debian package carries in its documentation folder: the
# copyright (the licence, LICENSE at the top of the source) and the
# changelog, whose latest entry is this version.
set(doc share/doc/${CPACK_PACKAGE_NAME})
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog.in has no entry for version ${PROJECT_VERSION}")
endif()
configure_file(cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog)
add_custom_target(rrhh-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${doc})

# The libraries' own dependencies (Qt, SQLite, libpq, libxlsxwriter) come
# from dpkg-shlibdeps, run on the staged files (cmake/debian/Depends.cmake,
# which refuses to pack without it); what Qt loads at run time (platform
# plugins, translations) and the fonts the reports name are not linked, so
# they are listed. CPack's own run of dpkg-shlibdeps would also add ldconfig
# calls, which libraries private to the program do not need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation, fonts-liberation2, fontconfig")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian/Depends.cmake)
include(CPack)
