#include "convert/fileconversion.h"

#include "convert/pagecount.h"
#include "nconvert/protocol.h"
#include "util/filecopy.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kestrune {

namespace {

// The input gets this fixed name, so no name of the user's (spaces, quotes, several dots, any
// letters) reaches the converter, and removing it can never remove the user's file.
const QString WorkingCopyName = QStringLiteral("input.tif");
// The line of the page extraction under which preparing a file reports a failure.
constexpr int CopyLine = 106;

} // namespace

FileConversion::FileConversion(QString source, QString folder, BilevelFormat bilevel, SpareFolder spareFolder)
    : m_source(std::move(source)), m_folder(std::move(folder)), m_bilevel(bilevel),
      m_spareFolder(std::move(spareFolder)), m_workingCopy(inFolder(WorkingCopyName))
{
}

QString FileConversion::inFolder(const QString &name) const
{
    return m_folder + pathSeparator() + name;
}

void FileConversion::removeWorkingCopy()
{
    QFile::remove(m_workingCopy);
    if (!m_spareCopyFolder.isEmpty())
        QDir(m_spareCopyFolder).removeRecursively();
}

void FileConversion::prepare()
{
    if (!fileExistsOnDisk(m_source))
        return;
    QFile::remove(m_workingCopy);
    // A file on a network disk is copied before it is read, so that it cannot change or vanish
    // under the run; where its own folder lacks the room, the copy goes where there is room.
    if (m_spareFolder && !fitsAsWorkFile(m_source, m_folder)) {
        m_spareCopyFolder = m_spareFolder(QFileInfo(m_source).size());
        if (!m_spareCopyFolder.isEmpty())
            m_workingCopy = m_spareCopyFolder + pathSeparator() + WorkingCopyName;
    }
    const QString &workingCopy = m_workingCopy;
    QString error;
    if (!shareWorkFile(m_source, workingCopy, &error)) {
        m_copyFailed = true;
        m_failures.append({CopyLine, AppError(ErrorNumber::PathFileAccess,
                                              QStringLiteral("Cannot copy %1 into the working folder: %2")
                                                  .arg(QDir::toNativeSeparators(m_source), error))});
        // Its pages are still the file's own: they count as missed, not as a file without pages.
        m_pages.resize(std::size_t(tiffPageCount(m_source)));
        for (Page &page : m_pages)
            page.status = PageStatus::Failed;
        m_firstUnfinished = m_nextWaiting = pagesInFile() + 1;
        return;
    }
    const PageCount count = countTiffPages(workingCopy);
    m_pages.resize(std::size_t(count.pages()));
    // The page the file names but does not hold is missed, with the reason, and never asked for.
    m_missingPages = count.broken;
    if (!m_missingPages.isEmpty()) {
        m_pages.back().status = PageStatus::Failed;
        m_pages.back().failure = m_missingPages;
        advanceFirstUnfinished();
    }
    if (finished())
        removeWorkingCopy();
}

std::optional<PageRequest> FileConversion::nextRequest(int lastPage)
{
    // A page given back (requestNotSent, retry, releasePicturesAfter) can lie before pages already
    // asked for.
    const int last = std::min(lastPage, pagesInFile());
    while (m_nextWaiting <= last && m_pages[std::size_t(m_nextWaiting - 1)].status != PageStatus::Waiting)
        ++m_nextWaiting;
    if (m_nextWaiting > last)
        return std::nullopt;
    const int page = m_nextWaiting++;
    m_pages[std::size_t(page - 1)].status = PageStatus::Converting;
    PageRequest request;
    request.page = page;
    request.input = m_workingCopy;
    request.outputStem = inFolder(QStringLiteral("image%1").arg(page));
    request.bilevel = m_bilevel;
    // The nearest page before this one whose directory is known: the converter reads on from there.
    auto known = m_offsets.lower_bound(page);
    if (known != m_offsets.begin()) {
        --known;
        request.hintPage = known->first;
        request.hintOffset = known->second;
    }
    return request;
}

void FileConversion::pageEnded(const PageRequest &request, const PageAnswer &answer)
{
    Page &entry = m_pages[std::size_t(request.page - 1)];
    const QString image = request.outputStem + (answer.png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    // A converter that said it succeeded but left no picture has not converted its page either.
    if (answer.converted && QFile::exists(image)) {
        entry.status = PageStatus::Ready;
        entry.image = image;
        entry.warnings = answer.warnings;
        const QString text = request.outputStem + QStringLiteral(".txt");
        if (answer.textRecognised && QFile::exists(text)) {
            entry.text = text;
            entry.words = request.outputStem + QString::fromLatin1(protocol::WordLayoutSuffix);
            entry.littleText = answer.littleText;
        }
        else if (!request.language.isEmpty())
            entry.textFailure = answer.textFailure.isEmpty() ? QStringLiteral("the converter gave no text") : answer.textFailure;
        if (answer.directoryOffset != 0)
            m_offsets[request.page] = answer.directoryOffset;
    } else {
        entry.status = PageStatus::Failed;
        // The converter names the file it read, the working copy: the user knows it by its own name.
        QString reason = answer.reason;
        if (reason.startsWith(request.input + QStringLiteral(": ")))
            reason.remove(0, request.input.size() + 2);
        entry.failure = reason.replace(request.input, fileNameOfPath(m_source));
    }
    advanceFirstUnfinished();
    // Pages are asked for in order, so offsets of pages before the first unfinished one but the
    // last are of no more use.
    auto useful = m_offsets.lower_bound(m_firstUnfinished);
    if (useful != m_offsets.begin())
        m_offsets.erase(m_offsets.begin(), std::prev(useful));
    // Kept until the last page is finished: any page may still need it.
    if (finished())
        removeWorkingCopy();
}

QStringList FileConversion::warnings() const
{
    QStringList lines;
    for (std::size_t index = 0; index < m_pages.size(); ++index) {
        if (m_pages[index].status != PageStatus::Ready)
            continue;
        for (const QString &warning : m_pages[index].warnings)
            lines << QStringLiteral("page %1: %2").arg(index + 1).arg(warning);
    }
    return lines;
}

void FileConversion::requestNotSent(const PageRequest &request)
{
    m_pages[std::size_t(request.page - 1)].status = PageStatus::Waiting;
    m_nextWaiting = std::min(m_nextWaiting, request.page);
}

bool FileConversion::retry(const PageRequest &request)
{
    Page &entry = m_pages[std::size_t(request.page - 1)];
    if (entry.retried || entry.status != PageStatus::Converting)
        return false;
    entry.retried = true;
    entry.status = PageStatus::Waiting;
    QFile::remove(request.outputStem + QStringLiteral(".jpg"));
    QFile::remove(request.outputStem + QStringLiteral(".png"));
    m_nextWaiting = std::min(m_nextWaiting, request.page);
    return true;
}

void FileConversion::releasePicturesAfter(int page)
{
    for (int later = page + 1; later <= pagesInFile(); ++later) {
        Page &entry = m_pages[std::size_t(later - 1)];
        if (entry.status != PageStatus::Ready)
            continue;
        QFile::remove(entry.image);
        entry.image.clear();
        entry.status = PageStatus::Waiting;
        m_nextWaiting = std::min(m_nextWaiting, later);
        m_firstUnfinished = std::min(m_firstUnfinished, later);
    }
}

void FileConversion::advanceFirstUnfinished()
{
    while (m_firstUnfinished <= pagesInFile()) {
        const PageStatus status = m_pages[std::size_t(m_firstUnfinished - 1)].status;
        if (status != PageStatus::Ready && status != PageStatus::Failed)
            break;
        ++m_firstUnfinished;
    }
}

void FileConversion::removeImage(int page)
{
    Page &entry = m_pages[std::size_t(page - 1)];
    if (!entry.image.isEmpty())
        QFile::remove(entry.image);
    for (const QString *file : {&entry.text, &entry.words}) {
        if (!file->isEmpty())
            QFile::remove(*file);
    }
    entry.image.clear();
    entry.text.clear();
    entry.words.clear();
}

void FileConversion::removeFiles()
{
    removeWorkingCopy();
    QDir(m_folder).removeRecursively();
}

} // namespace kestrune
