# Run by cpack: appends the Debian dependencies of the embedded image converter to the package's.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

find_program(KESTRUNE_SHLIBDEPS dpkg-shlibdeps)
if(NOT KESTRUNE_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps was not found: install dpkg-dev")
endif()

# dpkg-shlibdeps reads the package's debian/control, so it runs in a folder that has one.
set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/converter-depends")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control" "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
execute_process(COMMAND "${KESTRUNE_SHLIBDEPS}" -O "${KESTRUNE_EMBEDDED_CONVERTER}"
    WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "Cannot find the libraries of the image converter ${KESTRUNE_EMBEDDED_CONVERTER}: ${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
