/*
 * Extracts one TIFF file's pages as numbered JPEGs in the working folder. ConvertTIFFtoJPG clears
 * leftover split pages and has a PagePipeline prepare the file at position 1. It then replays the
 * file's recorded failures and waits for each page in order. takeImage moves each ready picture to
 * the next imageN.jpg name and advances ImageCounter, with every action inside a numbered
 * procedure step.
 */
#include "convert/pageextraction.h"

#include "convert/pagepipeline.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "platform/platform.h"
#include "util/filecopy.h"
#include "util/paths.h"

#include <limits>

namespace kestrune {

PageExtraction::PageExtraction(Platform &platform, QString workingFolder)
    : m_platform(platform), m_folder(std::move(workingFolder))
{
    // Trailing separators are cut, except on a lone root, so joining a name with one separator
    // never doubles it.
    while (m_folder.size() > 1 && m_folder.endsWith(pathSeparator()))
        m_folder.chop(1);
}

void PageExtraction::takeImage(ReportingProcedure &procedure, const QString &picture)
{
    const QString image = m_folder + pathSeparator() + QStringLiteral("image%1.jpg").arg(ImageCounter);
    // Moved rather than copied: the converter's JPEG is ours and goes right after, and a page
    // image can be megabytes.
    procedure.step(116, [&] { moveFileChecked(picture, image); });
    procedure.step(118, [&] { DeleteFileQuietly(picture); });
    procedure.step(120, [&] {
        // ImageCounter is a qint16, which would wrap past 32767, so the step throws Overflow
        // before that.
        if (ImageCounter == std::numeric_limits<qint16>::max())
            throw AppError(ErrorNumber::Overflow, QStringLiteral("Overflow"));
        ++ImageCounter;
    });
}

void PageExtraction::ConvertTIFFtoJPG(const QString &path)
{
    ReportingProcedure procedure(m_platform, Location::ConvertTIFFtoJPG);
    // Pages left by an interrupted file are removed, as nothing of theirs may ever be taken up.
    QStringList stalePages;
    procedure.step(100, [&] { stalePages = ListMatchingFiles(m_folder, QStringLiteral("marrowfen*.tif")); });
    for (const QString &name : std::as_const(stalePages))
        procedure.step(102, [&] { DeleteFileQuietly(m_folder + pathSeparator() + name); });
    PagePipeline pipeline(m_folder, PagePipeline::defaultConverters(), false);
    FileConversion *file = nullptr;
    procedure.step(104, [&] { file = &pipeline.reach(1, path); });
    if (!file)
        return;
    for (const RecordedFailure &failure : file->failures())
        procedure.step(failure.line, [&] { throw failure.error; });
    for (int page = 1; page <= file->pagesInFile(); ++page) {
        pipeline.waitForPage(*file, page, {});
        if (file->status(page) == FileConversion::PageStatus::Ready)
            takeImage(procedure, file->image(page));
    }
}

} // namespace kestrune
