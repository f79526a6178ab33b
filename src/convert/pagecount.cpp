#include "convert/pagecount.h"

#include "core/nativepath.h"

#include <QFile>

#include <tiffio.h>

#include <cstdarg>
#include <limits>
#include <memory>

namespace kestrune {

namespace {

// A damaged file is an ordinary outcome here: its messages are not the user's concern, and the
// count says what could be read.
int quiet(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

} // namespace

int tiffPageCount(const QString &path)
{
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                            &TIFFOpenOptionsFree);
    if (!options)
        return 0;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &quiet, nullptr);
    // "m": read, not mapped; a mapped file's pages touched on the way through its directories
    // would count towards the program's memory, as large as the file.
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(
        TIFFOpenExt(pathBytes(path).constData(), "rm", options.get()), &TIFFClose);
    if (!tiff)
        return 0;
    const tdir_t count = TIFFNumberOfDirectories(tiff.get());
    return count > tdir_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(count);
}

} // namespace kestrune
