# The Debian package that `make package` builds with CPack: the installed tree under /usr, its
# dependencies read from the shared libraries by dpkg-shlibdeps (dpkg-dev; libminizip1 for the
# documents among them), plus the window's font (fonts-liberation).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VENDOR Marrowfen)
set(CPACK_PACKAGE_CONTACT "Marrowfen <support@marrowfen.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns TIFF files into Word documents, one picture per page")
set(CPACK_PACKAGE_DESCRIPTION "Kestrune collects single-page and multi-page TIFF files in a list and writes
them into one combined Word document or one document per file, each page as
a picture of its own. It runs as a desktop program or, with --convert, from
the command line without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision: the first packaging of this upstream version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.marrowfen.example/kestrune)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# The English data for recognised text; other languages are the user's choice.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng")
set(CPACK_STRIP_FILES ON)

# The libraries are added when the package is made (librarydepends.cmake), read from the program
# and from the image converter inside it, which CPack's own scan (CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
# would miss.
set(KESTRUNE_PACKAGE_CONFIG ${CMAKE_BINARY_DIR}/KestrunePackageConfig.cmake)
file(GENERATE OUTPUT ${KESTRUNE_PACKAGE_CONFIG} CONTENT
    "set(KESTRUNE_PACKAGED_BINARIES \"$<TARGET_FILE:kestrune>\" \"$<TARGET_FILE:nconvert>\" \"$<TARGET_FILE:nconvert-text>\")\ninclude(\"${CMAKE_CURRENT_LIST_DIR}/librarydepends.cmake\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${KESTRUNE_PACKAGE_CONFIG})

include(CPack)
