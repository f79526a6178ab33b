// The fuzz target of the image converter: each input is taken as a TIFF file and converted the
// way the program converts it, as JPEG and with 1-bit pages as PNG. A failure is an answer, not a
// finding; crashes, leaks, sanitizer reports and hangs are. libFuzzer calls the entry point; the
// replay driver (replay_main.cpp) calls it once per file of a folder.

#include "converter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using namespace kestrune::nconvert;

namespace {

// A page that needs more than this is refused, so that each input stays quick.
constexpr std::uint64_t kFuzzPageBytes = std::uint64_t(256) << 20;

// A private folder for one input and its picture, removed after the input (libFuzzer may end the
// process without running destructors of static objects).
class WorkFolder
{
public:
    WorkFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "nconvert-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("nconvert_fuzz: cannot create a work folder");
            std::abort();
        }
        m_path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

bool writeInput(const fs::path &path, const std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // An empty input may come without a buffer at all.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const WorkFolder folder;
    const fs::path input = folder.path() / "page.tif";
    if (!writeInput(input, data, size)) {
        std::perror("nconvert_fuzz: cannot write the input");
        std::abort();
    }
    for (const BilevelFormat bilevel : {BilevelFormat::Png, BilevelFormat::Jpeg}) {
        try {
            // Warnings (an unusable colour profile) would only flood the fuzzer's output.
            convertPage(input, {bilevel, 0, kFuzzPageBytes, [](const std::string &) {}, {}});
        } catch (const std::exception &) {
            // Refused or damaged: what nconvert reports as its one error line.
        }
    }
    return 0;
}
