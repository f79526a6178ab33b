#include "convert/pagepipeline.h"

#include "convert/lookaheadroom.h"
#include "convert/problemreasons.h"
#include "convert/toolpayloads.h"
#include "convert/toollimits.h"
#include "core/apperror.h"
#include "util/paths.h"
#include "util/usablecores.h"
#include "util/volumeinfo.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace kestrune {

Q_LOGGING_CATEGORY(lcPipeline, "kestrune.tools.pipeline", QtWarningMsg)

namespace {

// Pages converted ahead of the one the run waits for, per converter: enough to keep every
// converter busy while the run places pages, few enough that memory and disk stay flat.
constexpr int LookAheadPerConverter = 4;
// Pages sent to one converter at a time: the one it converts and the one it takes up next, so it
// never waits for the program between pages.
constexpr std::size_t PagesHeldPerConverter = 2;
// With text recognised a page takes seconds, so the wait between pages does not count; a second
// page held behind one would keep a converter that is free sooner idle at the end of the run.
constexpr std::size_t PagesHeldPerRecognisingConverter = 1;
// A converter says it is ready as soon as it runs; this only guards against a hang.
constexpr std::chrono::milliseconds ReadyTimeLimit{10000};

} // namespace

PagePipeline::PagePipeline(QString toolFolder, int converters, BilevelFormat bilevel, Upcoming upcoming)
    : m_toolFolder(std::move(toolFolder)), m_converters(std::max(1, converters)), m_bilevel(bilevel),
      m_upcoming(std::move(upcoming)), m_slots(std::size_t(m_converters)), m_context(std::make_unique<QObject>())
{
}

PagePipeline::~PagePipeline()
{
    m_context.reset();
    for (Slot &slot : m_slots)
        slot.process.reset();
    for (Job &job : m_jobs)
        job.file->removeFiles();
}

QString PagePipeline::converterProgram() const
{
    // Only a run that asks for text starts the converter that loads the recognition libraries.
    return m_toolFolder + pathSeparator() + (m_language.isEmpty() ? ToolFile::Converter : ToolFile::TextConverter);
}

ConverterProcess &PagePipeline::converter(Slot &slot)
{
    if (!slot.process)
        slot.process = std::make_unique<ConverterProcess>(converterProgram(), m_toolFolder, ToolTimeLimit);
    return *slot.process;
}

void PagePipeline::startConverter()
{
    ConverterProcess &first = converter(m_slots.front());
    if (!first.startAndWaitUntilReady(ReadyTimeLimit)) {
        throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot run %1: %2")
                                                        .arg(QDir::toNativeSeparators(converterProgram()), first.errorString()));
    }
}

int PagePipeline::defaultConverters()
{
    return usableCores();
}

PagePipeline::Job &PagePipeline::startJob(int position, const QString &path)
{
    // Each file works in a folder of its own, so pages of files converted side by side never meet.
    QString folder;
    do {
        folder = m_toolFolder + pathSeparator() + QStringLiteral("file%1").arg(m_nextFolder++);
    } while (QFileInfo::exists(folder));
    // A folder that cannot be made (a full disk) fails the file's copy, which is reported.
    QDir().mkdir(folder);
    auto file = std::make_unique<FileConversion>(path, folder, m_bilevel, m_spareFolder);
    file->prepare();
    m_furthestPosition = std::max(m_furthestPosition, position);
    const auto place = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job &job) { return job.position > position; });
    return *m_jobs.insert(place, Job{position, std::move(file)});
}

void PagePipeline::dropJob(std::size_t index)
{
    FileConversion *file = m_jobs[index].file.get();
    for (Slot &slot : m_slots) {
        const bool holdsFile = std::any_of(slot.held.begin(), slot.held.end(),
                                           [file](const HeldPage &page) { return page.file == file; });
        if (!holdsFile)
            continue;
        // Its pages are of no more use; the next page starts a fresh converter. Pages of other
        // files it held wait to be sent again.
        slot.process->stop();
        for (const HeldPage &page : slot.held) {
            if (page.file != file)
                page.file->requestNotSent(page.request);
        }
        slot.held.clear();
    }
    file->removeFiles();
    m_jobs.erase(m_jobs.begin() + std::ptrdiff_t(index));
}

FileConversion &PagePipeline::reach(int position, const QString &path)
{
    while (!m_jobs.empty() && m_jobs.front().position < position)
        dropJob(0);
    m_runPage = 1;
    if (!m_jobs.empty() && m_jobs.front().position == position) {
        const FileConversion &ahead = *m_jobs.front().file;
        if (ahead.source() == path && !ahead.copyFailed())
            return *m_jobs.front().file;
        // The list changed since this file was prepared ahead, or its copy failed while earlier
        // files still held their space on a nearly full disk: it is prepared again now.
        dropJob(0);
    }
    FileConversion *file = startJob(position, path).file.get();
    // Files prepared ahead may hold the room its copy needed: they give it back, and it is tried again.
    if (file->copyFailed() && m_jobs.size() > 1) {
        releaseFilesAfter(*file);
        dropJob(0);
        file = startJob(position, path).file.get();
    }
    return *file;
}

bool PagePipeline::roomToPrepare(const QString &path) const
{
    const qint64 free = freeBytes(m_toolFolder);
    if (free < 0)
        return true;
    qint64 needed = LookAheadMarginBytes + preparationBytes(path, m_toolFolder);
    for (const Job &job : m_jobs)
        needed += pendingPictureBytes(*job.file);
    return free >= needed;
}

bool PagePipeline::lacksRoom(const QString &reason) const
{
    if (saysDiskFull(reason))
        return true;
    // A write that does not say why it failed, on a nearly full disk: the folder itself tells.
    const bool writing = reason.contains(QLatin1String("cannot write")) || reason.contains(QLatin1String("cannot create"));
    const qint64 free = freeBytes(m_toolFolder);
    return writing && free >= 0 && free < LookAheadMarginBytes;
}

void PagePipeline::releaseFilesAfter(const FileConversion &file)
{
    const auto at = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job &job) { return job.file.get() == &file; });
    if (at == m_jobs.end())
        return;
    m_furthestPosition = at->position;
    while (m_jobs.size() > std::size_t(at - m_jobs.begin()) + 1)
        dropJob(m_jobs.size() - 1);
}

std::vector<std::pair<int, int>> PagePipeline::preparedPageCounts() const
{
    std::vector<std::pair<int, int>> counts;
    for (const Job &job : m_jobs)
        counts.emplace_back(job.position, job.file->pagesInFile());
    return counts;
}

void PagePipeline::leave(FileConversion &file)
{
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i].file.get() == &file) {
            dropJob(i);
            break;
        }
    }
    schedule();
}

bool PagePipeline::waitForPage(FileConversion &file, int page, std::stop_token stop)
{
    m_runPage = page;
    while (!stop.stop_requested()) {
        schedule();
        const FileConversion::PageStatus status = file.status(page);
        if (status == FileConversion::PageStatus::Ready || status == FileConversion::PageStatus::Failed)
            return true;
        // Nothing running and nothing to start: the page can never finish, and the run moves on.
        if (!anyPageHeld())
            return true;
        QEventLoop loop;
        QEventLoop *outer = std::exchange(m_waiting, &loop);
        // The quit is posted to the loop, not made at once: exec() forgets a quit made before it
        // starts, and a stop from another thread may land between here and there.
        const std::stop_callback wake(stop, [&loop] {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (m_aboutToSleep)
            m_aboutToSleep();
        loop.exec();
        m_waiting = outer;
    }
    return false;
}

void PagePipeline::scheduleLater()
{
    QMetaObject::invokeMethod(m_context.get(), [this] { schedule(); }, Qt::QueuedConnection);
}

void PagePipeline::schedule()
{
    const std::size_t held = m_language.isEmpty() ? PagesHeldPerConverter : PagesHeldPerRecognisingConverter;
    for (Slot &slot : m_slots) {
        while (slot.held.size() < held) {
            if (!startNext(slot))
                break;
        }
    }
    if (m_waiting)
        m_waiting->quit();
}

bool PagePipeline::startNext(Slot &slot)
{
    if (m_oneAtATime) {
        const qint64 free = freeBytes(m_toolFolder);
        if (free >= 0 && free < LookAheadMarginBytes) {
            if (anyPageHeld())
                return false;
        } else {
            m_oneAtATime = false;
        }
    }
    // Pages within the look-ahead window, in list and page order from the page the run waits for;
    // only that page while room is short.
    int room = m_oneAtATime ? 1 : LookAheadPerConverter * m_converters;
    for (std::size_t i = 0;; ++i) {
        if (room <= 0)
            return false;
        if (i == m_jobs.size()) {
            const int position = m_furthestPosition + 1;
            const QString path = m_upcoming && m_jobs.size() <= std::size_t(room) ? m_upcoming(position) : QString();
            if (path.isEmpty() || !roomToPrepare(path))
                return false;
            startJob(position, path);
        }
        FileConversion &file = *m_jobs[i].file;
        const int from = i == 0 ? m_runPage : 1;
        const int last = std::min(file.pagesInFile(), from + room - 1);
        std::optional<PageRequest> request = file.nextRequest(last);
        if (!request) {
            room -= std::max(0, file.pagesInFile() - from + 1);
            continue;
        }
        // Pictures converted ahead and not yet placed hold room that this page needs.
        if (m_oneAtATime)
            file.releasePicturesAfter(request->page);
        ConverterProcess &process = converter(slot);
        if (!process.start()) {
            qCInfo(lcPipeline) << "cannot start the converter:" << process.errorString();
            PageAnswer failed;
            failed.reason = process.errorString();
            file.pageEnded(*request, failed);
            return true;
        }
        request->language = m_language;
        slot.held.push_back({&file, *request});
        Slot *holder = &slot;
        process.convert(*request, [this, holder](const PageAnswer &answer) { pageEnded(*holder, answer); });
        return true;
    }
}

namespace {

// Text is recognised after the page's picture is written whole under its own name: a converter
// that ends while recognising leaves a picture that still counts, and only the text is lost.
PageAnswer keepingWrittenPicture(const PageRequest &request, const PageAnswer &answer)
{
    if (answer.converted || request.language.isEmpty())
        return answer;
    for (const bool png : {false, true}) {
        if (QFileInfo::exists(request.outputStem + (png ? QStringLiteral(".png") : QStringLiteral(".jpg")))) {
            PageAnswer kept;
            kept.converted = true;
            kept.png = png;
            kept.textFailure = answer.reason;
            return kept;
        }
    }
    return answer;
}

} // namespace

void PagePipeline::pageEnded(Slot &slot, const PageAnswer &given)
{
    // Answers come in the order the pages were sent.
    const HeldPage page = slot.held.front();
    slot.held.pop_front();
    const PageAnswer answer = keepingWrittenPicture(page.request, given);
    if (!answer.converted)
        qCInfo(lcPipeline) << "page" << page.request.page << "of" << page.request.input << "failed:" << answer.reason;
    // A page that found no room is tried once more, after the files prepared ahead have given
    // theirs back, and from now on pages are converted one at a time while room stays short: the
    // look-ahead must never cost a page that a run without it would convert.
    bool retried = false;
    if (!answer.converted && lacksRoom(answer.reason)) {
        m_oneAtATime = true;
        releaseFilesAfter(*page.file);
        retried = page.file->retry(page.request);
    }
    if (!retried)
        page.file->pageEnded(page.request, answer);
    // The next page is sent from the event loop, not from inside the answer's own signal.
    scheduleLater();
}

bool PagePipeline::anyPageHeld() const
{
    return std::any_of(m_slots.begin(), m_slots.end(), [](const Slot &slot) { return !slot.held.empty(); });
}

} // namespace kestrune
