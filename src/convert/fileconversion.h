#pragma once

#include "convert/pagerequest.h"
#include "core/apperror.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kestrune {

// A failure met while preparing a file ahead of the run, kept until the run reaches the file
// and reports it under the statement where it happened.
struct RecordedFailure
{
    int line = 0;
    AppError error;
};

// The conversion of one TIFF file into page images "image1.jpg", "image2.jpg", ... in a folder of
// its own: a working copy under a fixed name whose pages the converters read where they lie.
// Every page of a readable file ends either as a picture or as failed; none is silently left out.
// Starts no process itself: it names the pages to convert next and takes the converters' answers.
class FileConversion
{
public:
    enum class PageStatus { Waiting, Converting, Ready, Failed };

    // Gives an empty folder of the file's own with room for the given bytes, elsewhere than its
    // folder; "" when there is none.
    using SpareFolder = std::function<QString(qint64 bytes)>;

    // source: the user's file; folder: this file's own folder, which must exist. bilevel: how
    // 1-bit pages are stored. spareFolder, when given, takes the working copy of a file that
    // cannot be read where it lies and is too large for folder.
    FileConversion(QString source, QString folder, BilevelFormat bilevel, SpareFolder spareFolder = {});

    // Makes the working copy (a second name of the file where the file system allows, else a
    // copy) and counts its pages. The user's file is never changed; a file that cannot be read
    // has no pages.
    void prepare();

    const QString &source() const { return m_source; }
    const QString &folder() const { return m_folder; }
    int pagesInFile() const { return int(m_pages.size()); }
    PageStatus status(int page) const { return m_pages.at(std::size_t(page - 1)).status; }
    // The picture of a ready page.
    QString image(int page) const { return m_pages.at(std::size_t(page - 1)).image; }
    // The file with a ready page's recognised paragraphs, one a line; "" when none was asked for
    // or recognised.
    QString textFile(int page) const { return m_pages.at(std::size_t(page - 1)).text; }
    // The file with where the words of textFile() stand on the page's picture (protocol.h's words
    // file); "" when textFile() is.
    QString wordsFile(int page) const { return m_pages.at(std::size_t(page - 1)).words; }
    // Why the text of a ready page could not be recognised; "" when it was, or was not asked for.
    QString textFailure(int page) const { return m_pages.at(std::size_t(page - 1)).textFailure; }
    // Far less text was read from the page than its ink promises.
    bool littleText(int page) const { return m_pages.at(std::size_t(page - 1)).littleText; }
    // What ready pages were converted without, as the converter warned: "page 2: why", in page order.
    QStringList warnings() const;
    // The first page, counting from 1, that is neither ready nor failed; past the last when none.
    int firstUnfinishedPage() const { return m_firstUnfinished; }
    bool finished() const { return firstUnfinishedPage() > pagesInFile(); }
    const QList<RecordedFailure> &failures() const { return m_failures; }
    // The file could not be copied into its folder (a full disk, say); its pages are failed.
    bool copyFailed() const { return m_copyFailed; }
    // Why the file holds fewer pages than it says ("the file ends before page 3"); its last page
    // is that page, failed. "" when the file is whole.
    const QString &missingPages() const { return m_missingPages; }

    // The next page to convert, among pages up to lastPage; none when every one of them is
    // finished or already being converted.
    std::optional<PageRequest> nextRequest(int lastPage);
    // A request from nextRequest() that no converter took up: its page waits to be asked for again.
    void requestNotSent(const PageRequest &request);
    // Takes a converter's answer to a request from nextRequest().
    void pageEnded(const PageRequest &request, const PageAnswer &answer);
    // Why a failed page gave no picture, in the converter's own words; "" when it did not say.
    QString failureReason(int page) const { return m_pages.at(std::size_t(page - 1)).failure; }
    // Puts a page whose conversion failed for a passing cause (no room on the disk) back to be
    // converted again, once per page; false when it was tried again already.
    bool retry(const PageRequest &request);
    // Gives back the room of pictures converted ahead of page and not yet placed: they are
    // converted again when their turn comes.
    void releasePicturesAfter(int page);

    // Deletes a placed page's picture and text.
    void removeImage(int page);
    // Deletes everything this file left in its folder, and the folder.
    void removeFiles();

private:
    struct Page
    {
        PageStatus status = PageStatus::Waiting;
        QString image;
        QString failure;
        bool retried = false;
        QString text;
        QString words;
        QString textFailure;
        bool littleText = false;
        QStringList warnings;
    };

    QString inFolder(const QString &name) const;
    void removeWorkingCopy();
    void advanceFirstUnfinished();

    QString m_source;
    QString m_folder;
    BilevelFormat m_bilevel = BilevelFormat::Jpeg;
    SpareFolder m_spareFolder;
    QString m_workingCopy;
    // Where the working copy went when its own folder had no room for it; "" when it did.
    QString m_spareCopyFolder;
    bool m_copyFailed = false;
    QString m_missingPages;
    std::vector<Page> m_pages;
    int m_firstUnfinished = 1;
    int m_nextWaiting = 1;
    // Directory offsets the converters reported, by page; only the ones a later page can use are kept.
    std::map<int, quint64> m_offsets;
    QList<RecordedFailure> m_failures;
};

} // namespace kestrune
