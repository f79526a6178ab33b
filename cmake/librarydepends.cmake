# Run by cpack: the package's dependencies on shared libraries, read by dpkg-shlibdeps from the
# program and from the image converter that travels inside it (where CPack's own scan cannot
# see it). One scan of both gives one list, each library once, at the highest version needed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

find_program(KESTRUNE_SHLIBDEPS dpkg-shlibdeps)
if(NOT KESTRUNE_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps was not found: install dpkg-dev")
endif()

# dpkg-shlibdeps reads the package's debian/control, so it runs in a folder that has one.
set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/library-depends")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control" "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
execute_process(COMMAND "${KESTRUNE_SHLIBDEPS}" -O ${KESTRUNE_PACKAGED_BINARIES}
    WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "Cannot read the libraries of ${KESTRUNE_PACKAGED_BINARIES}: ${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
