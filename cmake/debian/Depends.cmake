# Run by CPack on the staged files before it packs them: adds to the
# package's Depends the libraries its programs and libraries link, as
# dpkg-shlibdeps finds them. A package without them installs and cannot
# start, so without dpkg-shlibdeps (dpkg-dev) nothing is packed.
find_program(RRHH_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT RRHH_DPKG_SHLIBDEPS OR NOT EXISTS "${RRHH_DPKG_SHLIBDEPS}")
    message(FATAL_ERROR "dpkg-shlibdeps is missing (the package dpkg-dev, which "
        "scripts/install-deps installs): the package would not name the libraries it needs")
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB programs ${root}/bin/*)
file(GLOB libraries ${root}/lib/rrhh/*.so)
# dpkg-shlibdeps reads debian/control in its working folder.
set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(MAKE_DIRECTORY ${work}/debian)
file(TOUCH ${work}/debian/control)
execute_process(COMMAND ${RRHH_DPKG_SHLIBDEPS} -l${root}/lib/rrhh -O ${programs} ${libraries}
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${work})
if(NOT status EQUAL 0 OR NOT output MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
