#pragma once

#include <set>
#include <string>
#include <vector>

typedef struct tiff TIFF;
struct TIFFOpenOptions;

namespace kestrune::nconvert {

// Collects libtiff's messages for one open file. Warnings never stop a conversion: files with harmless
// oddities (unknown tags, old-style codes) still convert. Any error means the page is damaged, so every
// decoding step checks it and the conversion fails rather than writing a partial picture.
class TiffDiagnostics
{
public:
    // Opens `path` with this object's handlers; throws ConvertError when libtiff cannot open it.
    // headerOnly leaves the first directory unread, for a caller that goes to another one by its
    // offset: libtiff would otherwise walk every directory of the file to number the one it is given.
    TIFF *open(const char *path, bool headerOnly = false);

    // Throws ConvertError "<what>: <first libtiff error>" when an error has been reported.
    void check(const std::string &what) const;

    // Throws ConvertError for a step that failed, with libtiff's reason when it gave one (its last
    // warning when a decoder gave up without reporting an error).
    [[noreturn]] void fail(const std::string &what) const;

    // Values out of their tag's range that libtiff left aside, so that the page reads with the
    // tag's default, one line each: an Orientation, ResolutionUnit or resolution that cannot cost
    // a page its pixels.
    const std::vector<std::string> &ignoredValues() const { return m_ignoredValues; }
    // Whether the value of the tag named so ("XResolution") was left aside.
    bool ignoredTag(const std::string &name) const { return m_ignoredTags.count(name) != 0; }

private:
    static int onError(TIFF *, void *self, const char *module, const char *format, va_list args);
    static int onWarning(TIFF *, void *self, const char *module, const char *format, va_list args);

    bool m_failed = false;
    std::string m_firstError;
    std::string m_lastWarning;
    std::vector<std::string> m_ignoredValues;
    std::set<std::string> m_ignoredTags;
};

} // namespace kestrune::nconvert
