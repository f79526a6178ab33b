#include "tiffdiagnostics.h"

#include "converterror.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrune::nconvert {

namespace {

struct OptionsDeleter
{
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

// The message must stay on one line of stderr.
std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

std::string formatMessage(const char *module, const char *format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return oneLine(module && *module ? std::string(module) + ": " + text : std::string(text));
}

// libtiff reports a private tag of a field type it does not know as an error, though all it does
// is pass the tag over: such a tag holds nothing the page's pixels need, and scanners write them.
bool isPassedOverPrivateTag(const char *module, const std::string &message)
{
    return module && std::string_view(module) == "TIFFFetchNormalTag"
        && message.find("custom tag") != std::string::npos;
}

// libtiff refuses a value out of its tag's range as an error and leaves the tag unset, so the
// page reads with the tag's default. For these tags the default costs nothing but the turn or the
// size the file meant; the line says which value was left aside. None for any other message.
std::optional<std::pair<std::string, std::string>> ignoredValue(const char *module, const std::string &message)
{
    static const std::map<std::string, std::string, std::less<>> readAs = {
        {"Orientation", "the page is read upright as stored"},
        {"ResolutionUnit", "its resolution is read in inches"},
        {"XResolution", "the page is read without a resolution"},
        {"YResolution", "the page is read without a resolution"},
    };
    if (!module || std::string_view(module) != "_TIFFVSetField")
        return std::nullopt;
    const std::string badValue = "Bad value ";
    const std::size_t valueAt = message.find(badValue);
    const std::size_t forTag = message.find(" for \"", valueAt);
    if (valueAt == std::string::npos || forTag == std::string::npos)
        return std::nullopt;
    const std::size_t tagAt = forTag + 6;
    const std::size_t tagEnd = message.find('"', tagAt);
    const auto tag = readAs.find(std::string_view(message).substr(tagAt, tagEnd - tagAt));
    if (tagEnd == std::string::npos || tag == readAs.end())
        return std::nullopt;
    std::string value = message.substr(valueAt + badValue.size(), forTag - valueAt - badValue.size());
    // A resolution comes as "-300.000000".
    if (value.find('.') != std::string::npos) {
        value.erase(value.find_last_not_of('0') + 1);
        if (value.back() == '.')
            value.pop_back();
    }
    return std::pair(tag->first, "the " + tag->first + " tag holds " + value + ", out of its range: " + tag->second
                                     + ", as TIFF's default says");
}

} // namespace

TIFF *TiffDiagnostics::open(const char *path, bool headerOnly)
{
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffDiagnostics::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffDiagnostics::onWarning, this);
    TIFF *tif = TIFFOpenExt(path, headerOnly ? "rh" : "r", options.get());
    if (!tif)
        fail("not a readable TIFF file");
    return tif;
}

void TiffDiagnostics::check(const std::string &what) const
{
    if (m_failed)
        fail(what);
}

void TiffDiagnostics::fail(const std::string &what) const
{
    const std::string &reason = m_failed ? m_firstError : m_lastWarning;
    if (reason.empty())
        throw ConvertError(what);
    throw ConvertError(what + ": " + reason);
}

int TiffDiagnostics::onError(TIFF *, void *self, const char *module, const char *format, va_list args)
{
    auto *diagnostics = static_cast<TiffDiagnostics *>(self);
    std::string message = formatMessage(module, format, args);
    if (auto ignored = ignoredValue(module, message)) {
        // A page read through more than one handle reports its directory's values again.
        if (diagnostics->m_ignoredTags.insert(ignored->first).second)
            diagnostics->m_ignoredValues.push_back(std::move(ignored->second));
        return 1;
    }
    if (isPassedOverPrivateTag(module, message)) {
        diagnostics->m_lastWarning = std::move(message);
        return 1;
    }
    // Later errors are usually consequences of the first one.
    if (!diagnostics->m_failed) {
        diagnostics->m_failed = true;
        diagnostics->m_firstError = std::move(message);
    }
    return 1;
}

int TiffDiagnostics::onWarning(TIFF *, void *self, const char *module, const char *format, va_list args)
{
    static_cast<TiffDiagnostics *>(self)->m_lastWarning = formatMessage(module, format, args);
    return 1;
}

} // namespace kestrune::nconvert
