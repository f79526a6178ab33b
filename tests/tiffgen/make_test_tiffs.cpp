// make_test_tiffs: writes every generated test TIFF layout into a folder, e.g. as fuzzing seeds.
//
//   make_test_tiffs FOLDER     creates FOLDER when missing; writes FOLDER/NAME.tif per layout

#include "tiffgen.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char *argv[])
{
    if (argc != 2 || *argv[1] == '\0') {
        std::fprintf(stderr, "make_test_tiffs: error: usage: make_test_tiffs FOLDER\n");
        return 2;
    }
    std::error_code failure;
    std::filesystem::create_directories(argv[1], failure);
    if (failure) {
        std::fprintf(stderr, "make_test_tiffs: error: %s: %s\n", argv[1], failure.message().c_str());
        return 1;
    }
    std::string error;
    if (!kestrune::tiffgen::writeAllLayouts(argv[1], &error)) {
        std::fprintf(stderr, "make_test_tiffs: error: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu files written to %s\n", kestrune::tiffgen::layouts().size(), argv[1]);
    return 0;
}
