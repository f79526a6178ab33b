#pragma once

#include "convert/bilevelformat.h"
#include "core/apperror.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrune {

// One run of an outside tool that a file's conversion needs: the splitter over the working copy,
// the converter over one split page, or the converter reading one page of the working copy
// directly (for a page the splitter did not give or the converter could not read).
struct ToolTask
{
    enum class Kind { Split, Convert, ConvertFromCopy };
    Kind kind = Kind::Split;
    int page = 0; // 1-based; 0 for the split
    QString program;
    QStringList arguments;
};

// A failure met while preparing a file ahead of the run, kept until the run reaches the file
// and reports it under the statement where it happened.
struct RecordedFailure
{
    int line = 0;
    AppError error;
};

// The conversion of one TIFF file into page images "image1.jpg", "image2.jpg", ... in a folder of
// its own: a working copy under a fixed name, split into pages, each page converted. Every page
// of a readable file ends either as a picture or as failed; none is silently left out. Starts no
// process itself: it names the tool runs it needs next and takes their results.
class FileConversion
{
public:
    enum class PageStatus { Waiting, Converting, Ready, Failed };

    // source: the user's file; toolFolder: where the splitter and converter lie; folder: this
    // file's own folder, which must exist. bilevel: how 1-bit pages are stored.
    FileConversion(QString source, QString toolFolder, QString folder, BilevelFormat bilevel);

    // Copies the file under the fixed working name and counts its pages. The user's file is never
    // changed; a file that cannot be read has no pages.
    void prepare();

    const QString &source() const { return m_source; }
    const QString &folder() const { return m_folder; }
    int pagesInFile() const { return int(m_pages.size()); }
    PageStatus status(int page) const { return m_pages.at(std::size_t(page - 1)).status; }
    // The picture of a ready page.
    QString image(int page) const { return m_pages.at(std::size_t(page - 1)).image; }
    // The first page, counting from 1, that is neither ready nor failed; past the last when none.
    int firstUnfinishedPage() const;
    bool finished() const { return firstUnfinishedPage() > pagesInFile(); }
    const QList<RecordedFailure> &failures() const { return m_failures; }
    // The file could not be copied into its folder (a full disk, say); its pages are failed.
    bool copyFailed() const { return m_copyFailed; }

    // The next tool run this file needs, among pages up to lastPage; none while the split runs,
    // or when every page is finished or already being converted.
    std::optional<ToolTask> nextTask(int lastPage);
    // Takes the result of a task from nextTask(): succeeded is whether the tool ended with 0.
    void taskEnded(const ToolTask &task, bool succeeded);

    // Deletes a placed page's picture.
    void removeImage(int page);
    // Deletes everything this file left in its folder, and the folder.
    void removeFiles();

private:
    struct Page
    {
        PageStatus status = PageStatus::Waiting;
        bool split = false;          // the splitter's file of this page is there to convert
        bool fromCopyTried = false;  // the working copy was read directly for this page
        QString image;
    };

    QString inFolder(const QString &name) const;
    QStringList converterArguments(const QString &input) const;
    void splitEnded();
    bool takeConverterOutput(int page, const QString &converterInput);
    void removeWorkingCopyWhenDone();

    QString m_source;
    QString m_toolFolder;
    QString m_folder;
    BilevelFormat m_bilevel = BilevelFormat::Jpeg;
    bool m_prepared = false;
    bool m_copyFailed = false;
    bool m_splitStarted = false;
    bool m_splitDone = false;
    bool m_fromCopyRunning = false;
    std::vector<Page> m_pages;
    QList<RecordedFailure> m_failures;
};

// The name the splitter gives the page with this 1-based number: "marrowfenaaa.tif" for 1,
// "marrowfenaab.tif" for 2, ... up to "marrowfenzzz.tif" for 17576, its last.
QString splitPageName(int page);

} // namespace kestrune
