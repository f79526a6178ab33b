#pragma once

#include <cstdio>
#include <filesystem>

namespace kestrune::nconvert {

// The file being written, under a temporary name in the same folder as its final name. Only
// commit() gives it the final name; until then (and on any failure) it is removed when destroyed,
// so a failed conversion never leaves a partial picture where a reader would take it for done.
class OutputFile
{
public:
    explicit OutputFile(std::filesystem::path finalPath);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() const { return m_stream; }
    // Closes the file, checking that everything reached the disk, and renames it.
    void commit();

private:
    std::filesystem::path m_finalPath;
    std::filesystem::path m_tempPath;
    std::FILE *m_stream = nullptr;
    bool m_committed = false;
};

} // namespace kestrune::nconvert
