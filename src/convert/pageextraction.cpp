#include "convert/pageextraction.h"

#include "convert/shellandwait.h"
#include "convert/toolpayloads.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "platform/platform.h"
#include "util/filecopy.h"
#include "util/paths.h"

#include <limits>

namespace kestrune {

namespace {

// The splitter names its pages prefix + "aaa", "aab", ... + ".tif", rising in page order.
const QString PagePrefix = QStringLiteral("marrowfen");
const QString PagePattern = QStringLiteral("marrowfen*.tif");
// The input is copied under this fixed name, so no name of the user's (spaces, quotes, several
// dots, any letters) reaches the tools and the copy can never be the user's file.
const QString WorkingCopyName = QStringLiteral("input.tif");

// The converter writes its JPEG beside its input, the last extension replaced by ".jpg".
QString converterOutputName(const QString &input)
{
    const QString name = FileNameOfPath(input);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const QString stem = dot <= 0 ? name : name.left(dot);
    return FolderOfPath(input) + stem + QStringLiteral(".jpg");
}

} // namespace

PageExtraction::PageExtraction(Platform &platform, QString workingFolder)
    : m_platform(platform), m_folder(std::move(workingFolder))
{
    while (m_folder.size() > 1 && m_folder.endsWith(pathSeparator()))
        m_folder.chop(1);
}

QString PageExtraction::inFolder(const QString &name) const
{
    return m_folder + pathSeparator() + name;
}

void PageExtraction::runTool(const QString &tool, const QStringList &arguments)
{
    // Only the files the tool leaves behind tell whether a page worked, so its result is not needed.
    int show = 0;
    ShellAndWait(inFolder(tool), arguments, show, m_folder);
}

void PageExtraction::takeImage(ReportingProcedure &procedure, const QString &jpeg, int moveLine, int deleteLine,
                               int countLine)
{
    const QString image = inFolder(QStringLiteral("image%1.jpg").arg(ImageCounter));
    // Moved rather than copied: the converter's JPEG is ours and goes right after, and a page
    // image can be megabytes.
    procedure.step(moveLine, [&] { moveFileChecked(jpeg, image); });
    procedure.step(deleteLine, [&] { DeleteFileQuietly(jpeg); });
    procedure.step(countLine, [&] {
        if (ImageCounter == std::numeric_limits<qint16>::max())
            throw AppError(ErrorNumber::Overflow, QStringLiteral("Overflow"));
        ++ImageCounter;
    });
}

void PageExtraction::ConvertTIFFtoJPG(const QString &path)
{
    ReportingProcedure procedure(m_platform, Location::ConvertTIFFtoJPG);
    const QString workingCopy = inFolder(WorkingCopyName);

    // Pages or a working copy left by an earlier file must never become pages of this one.
    QStringList stalePages;
    procedure.step(100, [&] { stalePages = ListMatchingFiles(m_folder, PagePattern); });
    for (const QString &name : std::as_const(stalePages))
        procedure.step(102, [&] { DeleteFileQuietly(inFolder(name)); });
    const bool inputIsWorkingCopy = isSameFile(path, workingCopy);
    if (!inputIsWorkingCopy)
        procedure.step(104, [&] { DeleteFileQuietly(workingCopy); });
    procedure.step(106, [&] { CopyFileChecked(path, workingCopy); });

    procedure.step(108, [&] { runTool(ToolFile::Splitter, {workingCopy, PagePrefix}); });

    QStringList pages;
    procedure.step(110, [&] {
        pages = ListMatchingFiles(m_folder, PagePattern);
        // The directory's own order is not name order everywhere; name order is page order.
        pages.sort();
    });

    for (const QString &name : std::as_const(pages)) {
        const QString page = inFolder(name);
        procedure.step(112, [&] { runTool(ToolFile::Converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), page}); });
        const QString pageJpeg = converterOutputName(page);
        if (procedure.condition(114, [&] { return FileExistsOnDisk(pageJpeg); })) {
            takeImage(procedure, pageJpeg, 116, 118, 120);
        } else {
            // The page file could not be read: try the whole working copy instead.
            procedure.step(122, [&] {
                runTool(ToolFile::Converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), workingCopy});
            });
            const QString copyJpeg = converterOutputName(workingCopy);
            if (procedure.condition(124, [&] { return FileExistsOnDisk(copyJpeg); }))
                takeImage(procedure, copyJpeg, 126, 128, 130);
        }
        procedure.step(132, [&] { DeleteFileQuietly(page); });
        if (!inputIsWorkingCopy)
            procedure.step(134, [&] { DeleteFileQuietly(workingCopy); });
    }
}

} // namespace kestrune
