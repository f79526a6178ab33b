#include "convert/fileconversion.h"

#include "convert/pagecount.h"
#include "convert/toolpayloads.h"
#include "util/filecopy.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace kestrune {

namespace {

// The splitter names its pages prefix + "aaa", "aab", ... + ".tif", rising in page order.
const QString PagePrefix = QStringLiteral("marrowfen");
constexpr int SuffixLetters = 3;
// The splitter has names for this many pages; it gives no file for any page after.
constexpr int SplitNameLimit = 26 * 26 * 26;
// The input is copied under this fixed name, so no name of the user's (spaces, quotes, several
// dots, any letters) reaches the tools and the copy can never be the user's file.
const QString WorkingCopyName = QStringLiteral("input.tif");
// The line of the page extraction under which preparing a file reports a failure.
constexpr int CopyLine = 106;

QString stemOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

} // namespace

QString splitPageName(int page)
{
    QString suffix(SuffixLetters, QLatin1Char('a'));
    int index = page - 1;
    for (int i = SuffixLetters - 1; i >= 0; --i, index /= 26)
        suffix[i] = QLatin1Char(char('a' + index % 26));
    return PagePrefix + suffix + QStringLiteral(".tif");
}

FileConversion::FileConversion(QString source, QString toolFolder, QString folder, BilevelFormat bilevel)
    : m_source(std::move(source)), m_toolFolder(std::move(toolFolder)), m_folder(std::move(folder)),
      m_bilevel(bilevel)
{
}

QString FileConversion::inFolder(const QString &name) const
{
    return m_folder + pathSeparator() + name;
}

void FileConversion::prepare()
{
    m_prepared = true;
    const QString workingCopy = inFolder(WorkingCopyName);
    if (!FileExistsOnDisk(m_source))
        return;
    QFile::remove(workingCopy);
    QString error;
    if (!copyWorkFile(m_source, workingCopy, &error)) {
        m_copyFailed = true;
        m_failures.append({CopyLine, AppError(ErrorNumber::PathFileAccess,
                                              QStringLiteral("Cannot copy %1 into the working folder: %2")
                                                  .arg(QDir::toNativeSeparators(m_source), error))});
        // Its pages are still the file's own: they count as missed, not as a file without pages.
        m_pages.resize(std::size_t(tiffPageCount(m_source)));
        for (Page &page : m_pages)
            page.status = PageStatus::Failed;
        m_splitStarted = true;
        m_splitDone = true;
        return;
    }
    m_pages.resize(std::size_t(tiffPageCount(workingCopy)));
    // A file without pages needs no tool at all, and a single page is converted straight from the
    // working copy: splitting it would only cost one more tool run.
    if (m_pages.size() <= 1) {
        m_splitStarted = true;
        m_splitDone = true;
    }
    if (m_pages.empty())
        QFile::remove(workingCopy);
}

int FileConversion::firstUnfinishedPage() const
{
    int page = 1;
    for (const Page &entry : m_pages) {
        if (entry.status != PageStatus::Ready && entry.status != PageStatus::Failed)
            return page;
        ++page;
    }
    return page;
}

QStringList FileConversion::converterArguments(const QString &input) const
{
    QStringList arguments;
    if (m_bilevel == BilevelFormat::Png)
        arguments << QStringLiteral("-bilevel") << bilevelFormatName(m_bilevel);
    arguments << QStringLiteral("-out") << QStringLiteral("jpeg") << input;
    return arguments;
}

std::optional<ToolTask> FileConversion::nextTask(int lastPage)
{
    if (!m_prepared || m_pages.empty())
        return std::nullopt;
    const QString converter = m_toolFolder + pathSeparator() + ToolFile::Converter;
    if (!m_splitStarted) {
        m_splitStarted = true;
        return ToolTask{ToolTask::Kind::Split, 0, m_toolFolder + pathSeparator() + ToolFile::Splitter,
                        {inFolder(WorkingCopyName), PagePrefix}};
    }
    if (!m_splitDone)
        return std::nullopt;
    const int last = std::min(lastPage, pagesInFile());
    for (int page = firstUnfinishedPage(); page <= last; ++page) {
        Page &entry = m_pages[std::size_t(page - 1)];
        if (entry.status != PageStatus::Waiting)
            continue;
        if (entry.split) {
            entry.status = PageStatus::Converting;
            return ToolTask{ToolTask::Kind::Convert, page, converter,
                            converterArguments(inFolder(splitPageName(page)))};
        }
        // The working copy has one fixed output name, so its pages are read one at a time.
        if (!m_fromCopyRunning) {
            entry.status = PageStatus::Converting;
            entry.fromCopyTried = true;
            m_fromCopyRunning = true;
            QStringList arguments{QStringLiteral("-page"), QString::number(page)};
            arguments << converterArguments(inFolder(WorkingCopyName));
            return ToolTask{ToolTask::Kind::ConvertFromCopy, page, converter, arguments};
        }
    }
    return std::nullopt;
}

void FileConversion::splitEnded()
{
    m_splitDone = true;
    // Each page's name is looked up rather than the folder listed, so a file of many thousand
    // pages costs no list of them. Pages the splitter did not give (its name limit, a page it
    // could not copy) keep no split file and are read from the working copy instead.
    for (int page = 1; page <= std::min(pagesInFile(), SplitNameLimit); ++page)
        m_pages[std::size_t(page - 1)].split = QFile::exists(inFolder(splitPageName(page)));
}

bool FileConversion::takeConverterOutput(int page, const QString &converterInput)
{
    const QString stem = inFolder(stemOf(FileNameOfPath(converterInput)));
    for (const QString &extension : {QStringLiteral(".png"), QStringLiteral(".jpg")}) {
        const QString output = stem + extension;
        if (!QFile::exists(output))
            continue;
        const QString image = inFolder(QStringLiteral("image%1%2").arg(page).arg(extension));
        QFile::remove(image);
        if (!QFile::rename(output, image)) {
            QFile::remove(output);
            return false;
        }
        m_pages[std::size_t(page - 1)].image = image;
        return true;
    }
    return false;
}

void FileConversion::taskEnded(const ToolTask &task, bool succeeded)
{
    if (task.kind == ToolTask::Kind::Split) {
        splitEnded();
        return;
    }
    Page &entry = m_pages[std::size_t(task.page - 1)];
    const QString input = task.arguments.last();
    const bool converted = succeeded && takeConverterOutput(task.page, input);
    if (task.kind == ToolTask::Kind::ConvertFromCopy) {
        m_fromCopyRunning = false;
    } else {
        QFile::remove(input);
        entry.split = false;
    }
    if (converted)
        entry.status = PageStatus::Ready;
    else
        entry.status = entry.fromCopyTried ? PageStatus::Failed : PageStatus::Waiting;
    removeWorkingCopyWhenDone();
}

void FileConversion::removeWorkingCopyWhenDone()
{
    // Kept until the last page is finished: any page may still need it.
    if (finished())
        QFile::remove(inFolder(WorkingCopyName));
}

void FileConversion::removeImage(int page)
{
    Page &entry = m_pages[std::size_t(page - 1)];
    if (!entry.image.isEmpty())
        QFile::remove(entry.image);
    entry.image.clear();
}

void FileConversion::removeFiles()
{
    QDir(m_folder).removeRecursively();
}

} // namespace kestrune
