#include "tiffdiagnostics.h"

#include "converterror.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string_view>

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
