/*
 * Writes the output under a unique temporary name beside its final path and renames it into place
 * on commit. Destruction before a successful commit closes and deletes that temporary file.
 */
#include "outputfile.h"

#include "converterror.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

namespace kestrune::nconvert {

namespace {

std::string systemReason(int error)
{
    return std::generic_category().message(error);
}

} // namespace

OutputFile::OutputFile(std::filesystem::path finalPath)
    : m_finalPath(std::move(finalPath))
{
    std::random_device random;
    // Exclusive creation ("x"): never reuse or follow a file that is already there.
    for (int attempt = 0; attempt < 100 && !m_stream; ++attempt) {
        m_tempPath = m_finalPath;
        // The name is the final path plus a random number and ".tmp", such as
        // "page.jpg.12345.tmp".
        m_tempPath += "." + std::to_string(random()) + ".tmp";
        m_stream = std::fopen(m_tempPath.string().c_str(), "wbx");
        // Only a clash with an existing name tries another number, up to 100 attempts; any other
        // error stops at once.
        if (!m_stream && errno != EEXIST)
            break;
    }
    if (!m_stream)
        throw ConvertError("cannot create a file beside " + m_finalPath.string() + ": " + systemReason(errno));
}

OutputFile::~OutputFile()
{
    if (m_committed)
        return;
    if (m_stream)
        std::fclose(m_stream);
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when the file is already gone.
    std::filesystem::remove(m_tempPath, ignored);
}

void OutputFile::commit()
{
    const bool writeFailed = std::fflush(m_stream) != 0 || std::ferror(m_stream);
    // errno is saved here because fclose may overwrite it.
    const int writeError = errno;
    const bool closeFailed = std::fclose(m_stream) != 0;
    // Cleared so that the destructor, after a failed commit, deletes the file without closing it a
    // second time.
    m_stream = nullptr;
    if (writeFailed || closeFailed)
        throw ConvertError("cannot write " + m_finalPath.string() + ": " + systemReason(writeFailed ? writeError : errno));
    std::error_code error;
    std::filesystem::rename(m_tempPath, m_finalPath, error);
    if (error)
        throw ConvertError("cannot write " + m_finalPath.string() + ": " + error.message());
    m_committed = true;
}

} // namespace kestrune::nconvert
