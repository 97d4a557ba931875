# The installed program: rrhh in bin, the module and the libraries it shares
# with the host in lib/rrhh, a desktop entry and an icon in share. The
# program finds the module in ../lib/rrhh; RUNPATHs are relative, so the
# installed tree runs from wherever it is put. `cpack -G DEB` packs it.
install(TARGETS rrhh RUNTIME DESTINATION bin)
install(TARGETS rrhh_rtl rrhh_vcl rrhh_db rrhh_reportengine rrhh_server rrhh_host VEdAzudu
    LIBRARY DESTINATION lib/rrhh)
if(TARGET rrhh_shell_ui)
    install(TARGETS rrhh_shell_ui LIBRARY DESTINATION lib/rrhh)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/shell/share/rrhh.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/shell/share/rrhh.svg
    DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rrhh-nomina-unidades)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Equipo de nómina <nomina@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Nómina: relación de unidades de distribución y empleado (rrhh y el módulo VEdAzudu)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' own dependencies come from dpkg-shlibdeps; what Qt loads at
# run time (platform plugins, translations) and the fonts the reports name
# are not linked, so they are listed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation, fonts-liberation2, fontconfig")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
include(CPack)
