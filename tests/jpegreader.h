#pragma once

#include "jpegdecode.h"

#include <QSize>
#include <QString>

#include <cstdio>
#include <memory>

// Reads what the tests check of a JPEG file written by the tools, with libjpeg itself, so the
// check does not depend on the program's own JPEG reader.
namespace fixture {

// Width, height and colour components of a JPEG file; an empty size when it is not one.
struct JpegInfo
{
    QSize size;
    int components = 0;
};

inline JpegInfo readJpegInfo(const QString &path)
{
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.toLocal8Bit().constData(), "rb"),
                                                             &std::fclose);
    DecodedJpeg jpeg;
    if (!file || !decodeJpeg(file.get(), false, &jpeg))
        return {};
    return {QSize(jpeg.width, jpeg.height), jpeg.components};
}

} // namespace fixture
