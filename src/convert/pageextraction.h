#pragma once

#include "platform/platform.h"

#include <QString>

namespace kestrune {

class ReportingProcedure;

// Turns one TIFF file into one JPEG per page, "image1.jpg", "image2.jpg", ..., in the run's
// private working folder, with the splitter and converter that writeToolFiles() put there.
class PageExtraction
{
public:
    PageExtraction(Platform &platform, QString workingFolder);

    // Splits the file at path into pages and converts each; reports its own failures. The
    // input file itself is never changed or deleted.
    void ConvertTIFFtoJPG(const QString &path);

    // Number of the next page image; the run sets it to 1 before each file.
    qint16 ImageCounter = 1;

private:
    void takeImage(ReportingProcedure &procedure, const QString &picture);

    Platform &m_platform;
    QString m_folder;
};

} // namespace kestrune
