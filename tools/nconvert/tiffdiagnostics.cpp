#include "tiffdiagnostics.h"

#include "converterror.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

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
    // Later errors are usually consequences of the first one.
    if (!diagnostics->m_failed) {
        diagnostics->m_failed = true;
        diagnostics->m_firstError = formatMessage(module, format, args);
    }
    return 1;
}

int TiffDiagnostics::onWarning(TIFF *, void *self, const char *module, const char *format, va_list args)
{
    static_cast<TiffDiagnostics *>(self)->m_lastWarning = formatMessage(module, format, args);
    return 1;
}

} // namespace kestrune::nconvert
