#pragma once

#include "convert/converterprocess.h"
#include "convert/fileconversion.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <stop_token>
#include <vector>

class QEventLoop;

namespace kestrune {

// Converts the pages of the run's files with several converters at once, while the run places
// finished pages in order. Each converter is a process that lives for the run and takes page after
// page; one that fails is replaced, costing only the page it held. Files are taken in list order
// and prepared a few ahead of the run; only a bounded number of pages is converted ahead of the
// one the run waits for, so memory and disk stay flat however long the list or the file.
// Everything runs on the caller's thread: the converters are separate processes, watched from the
// event loop.
class PagePipeline
{
public:
    // The text of the list item at a 1-based position, "" past the end of the run's list.
    using Upcoming = std::function<QString(int position)>;

    // toolFolder holds the converter and receives one folder per file. converters: how many may
    // run at once (at least 1). bilevel: how 1-bit pages are stored.
    PagePipeline(QString toolFolder, int converters, BilevelFormat bilevel, Upcoming upcoming = {});
    // Stops every converter and removes every file's folder.
    ~PagePipeline();
    PagePipeline(const PagePipeline &) = delete;
    PagePipeline &operator=(const PagePipeline &) = delete;

    // The conversion of the file the run has reached at position, with path: the one prepared
    // ahead when it is for the same file, otherwise a new one. Files before it are dropped.
    FileConversion &reach(int position, const QString &path);
    // Lets the run's thread answer the converters until the page is ready or failed; false when
    // stop was requested first. A stop requested from any thread at any moment ends the wait at once.
    bool waitForPage(FileConversion &file, int page, std::stop_token stop);
    // Called each time a wait is about to sleep, with the stop already watched: lets a test
    // request a stop at that very moment.
    void setAboutToSleep(std::function<void()> hook) { m_aboutToSleep = std::move(hook); }
    // The run is done with the file: its folder goes, and the tools move on to later files.
    void leave(FileConversion &file);

    // The page counts of the files prepared so far, as (list position, pages) pairs.
    std::vector<std::pair<int, int>> preparedPageCounts() const;

    // Asks the converters for each page's text too, in Tesseract's language string ("eng",
    // "deu+eng"); empty: pictures only. Before the first converter starts.
    void setTextLanguage(const QString &language) { m_language = language; }
    // Where the working copy of a file goes that is too large for the tool folder's disk.
    void setSpareFolder(FileConversion::SpareFolder spareFolder) { m_spareFolder = std::move(spareFolder); }

    // Starts the first converter and waits until it is ready to take pages. Throws AppError when
    // it cannot run: no page could ever be converted.
    void startConverter();

    // The number of converters to run at once on this machine: one per core this process may use.
    static int defaultConverters();

private:
    struct Job
    {
        int position = 0;
        std::unique_ptr<FileConversion> file;
    };
    struct HeldPage
    {
        FileConversion *file = nullptr;
        PageRequest request;
    };
    struct Slot
    {
        std::unique_ptr<ConverterProcess> process;
        std::deque<HeldPage> held; // sent to the process, in its order
    };

    Job &startJob(int position, const QString &path);
    void dropJob(std::size_t index);
    void schedule();
    void scheduleLater();
    bool startNext(Slot &slot);
    void pageEnded(Slot &slot, const PageAnswer &answer);
    bool anyPageHeld() const;
    QString converterProgram() const;
    ConverterProcess &converter(Slot &slot);
    // The working folder has room for the file at path besides what the files held need.
    bool roomToPrepare(const QString &path) const;
    // A page failed with this reason for lack of room in the working folder.
    bool lacksRoom(const QString &reason) const;
    // Drops the files prepared after file, giving their room back; they are prepared again later.
    void releaseFilesAfter(const FileConversion &file);

    QString m_toolFolder;
    int m_converters;
    BilevelFormat m_bilevel;
    QString m_language;
    FileConversion::SpareFolder m_spareFolder;
    Upcoming m_upcoming;
    std::deque<Job> m_jobs;
    std::vector<Slot> m_slots;
    int m_nextFolder = 1;
    int m_furthestPosition = 0;
    int m_runPage = 1;
    bool m_oneAtATime = false; // a page found no room: only the page the run waits for is converted
    QEventLoop *m_waiting = nullptr;
    std::function<void()> m_aboutToSleep;
    // Receives the queued scheduling calls; destroyed first, so none arrives after the pipeline.
    std::unique_ptr<QObject> m_context;
};

} // namespace kestrune
