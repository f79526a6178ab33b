#include "convert/conversionrun.h"

#include "convert/outputnames.h"
#include "convert/pagecount.h"
#include "convert/pagepipeline.h"
#include "convert/toolpayloads.h"
#include "convert/workingfolder.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "document/wordsession.h"
#include "platform/platform.h"
#include "util/paths.h"
#include "util/workclaim.h"

#include <QSet>

#include <optional>

namespace kestrune {

namespace {

constexpr qint16 AutosizeHeight = 630;
constexpr qint16 AutosizeWidth = 430;

// The document of this file or run; when the writer never started there is none, and every
// operation on it fails (and is reported) on its own.
WordSession &openDocument(WordSession *word)
{
    if (!word)
        throw AppError(ErrorNumber::ObjectNotSet, QStringLiteral("No document is open: the document writer did not start"));
    return *word;
}

} // namespace

struct ConversionRun::Context
{
    ReportingProcedure &proc;
    std::optional<WorkingFolder> workingFolder;
    std::unique_ptr<PagePipeline> pipeline;
    OutputNames outputNames;
    QSet<QString> sweptOutputFolders; // partial documents of ended processes are removed once per run
    // The number of list items the run's loop goes through, taken when the loop starts.
    int listBound = 0;
};

ConversionRun::ConversionRun(Platform &platform, RunControls &controls, WordSessionFactory wordFactory)
    : m_platform(platform), m_controls(controls), m_wordFactory(std::move(wordFactory))
{
}

const RunSummary &ConversionRun::run()
{
    if (m_converting)
        return m_summary;
    m_converting = true;
    m_summary = RunSummary();
    m_stop = std::stop_source();
    ReportingProcedure proc(m_platform, Location::PushButton2Click);

    bool proceed = true;
    proc.step(100, [&] {
        if (m_controls.itemCount() == 0) {
            m_controls.showMessage(QStringLiteral("No files added."));
            proceed = false;
        }
    });
    if (proceed) {
        proc.step(102, [&] {
            if (!FolderExists(m_controls.outputFolderText()) && !m_controls.saveBesideOriginalSelected()) {
                m_controls.showMessage(QStringLiteral("Folder does not exist. Please select another folder."));
                proceed = false;
            }
        });
    }
    if (!proceed) {
        m_converting = false;
        return m_summary;
    }
    m_summary.accepted = true;

    QStringList inputs;
    for (int i = 1; i <= m_controls.itemCount(); ++i)
        inputs.append(m_controls.itemText(i));
    Context context{proc, std::nullopt, nullptr, OutputNames(inputs), {}, 0};

    proc.step(104, [&] { m_controls.setBusy(true); });
    // Without a working converter no page can come out; that is reported once here instead of
    // leaving every page silently without a picture.
    proc.step(106, [&] {
        context.workingFolder.emplace(m_platform);
        writeToolFiles(context.workingFolder->path());
        const int limit = m_controls.converterLimit();
        // Files further down the list are prepared while earlier pages are placed; the run
        // still reads each item again when it reaches it.
        auto upcoming = [this, &context](int position) {
            if (position > context.listBound || position > m_controls.itemCount())
                return QString();
            return m_controls.itemText(position);
        };
        auto pipeline = std::make_unique<PagePipeline>(
            context.workingFolder->path(), limit > 0 ? limit : PagePipeline::defaultConverters(),
            m_controls.bilevelPages(), upcoming);
        pipeline->startConverter();
        context.pipeline = std::move(pipeline);
    });

    bool combine = true;
    proc.step(110, [&] { combine = m_controls.combineSelected(); });
    if (combine)
        runCombined(context);
    else
        runSeparate(context);

    proc.step(180, [&] { context.pipeline.reset(); });
    proc.step(182, [&] { context.workingFolder.reset(); });
    proc.step(184, [&] { m_controls.setBusy(false); });
    proc.step(186, [&] { m_controls.setProgress(0, QStringLiteral("Progress Bar")); });
    m_summary.stopped = m_stop.stop_requested();
    proc.step(188, [&] { m_controls.runEnded(m_summary); });
    m_converting = false;
    return m_summary;
}

void ConversionRun::showFileProgress(Context &context, int i, const QString &tiffPath, int firstLine)
{
    context.proc.step(firstLine, [&] {
        const int n = m_controls.itemCount();
        const double percent = n > 0 ? static_cast<double>(i) / n * 100.0 : 100.0;
        m_controls.setProgress(percent, QStringLiteral("Processing: ") + FileNameOfPath(tiffPath));
    });
    context.proc.step(firstLine + 4, [&] { m_controls.setBusy(true); });
}

void ConversionRun::startDocument(Context &context, std::unique_ptr<WordSession> &word, int firstLine)
{
    context.proc.step(firstLine, [&] {
        word = m_wordFactory();
        word->start();
    });
    context.proc.step(firstLine + 2, [&] {
        if (!word)
            throw AppError(ErrorNumber::CannotCreateObject, QStringLiteral("The document writer could not be started"));
        word->addDocument();
    });
}

int ConversionRun::placePages(Context &context, WordSession *word, int position, const QString &tiffPath)
{
    ReportingProcedure &proc = context.proc;
    FileOutcome outcome;
    outcome.path = tiffPath;
    FileConversion *file = nullptr;
    proc.step(132, [&] {
        if (!context.pipeline) {
            outcome.pagesInFile = tiffPageCount(tiffPath);
            return;
        }
        file = &context.pipeline->reach(position, tiffPath);
        outcome.pagesInFile = file->pagesInFile();
        // What went wrong while the file was prepared ahead is reported now that the run is here.
        ReportingProcedure extraction(m_platform, Location::ConvertTIFFtoJPG);
        for (const RecordedFailure &failure : file->failures())
            extraction.step(failure.line, [&] { throw failure.error; });
    });
    bool pictureBefore = false;
    for (int page = 1; file && page <= outcome.pagesInFile && !m_stop.stop_requested(); ++page) {
        bool ready = false;
        proc.step(134, [&] {
            ready = context.pipeline->waitForPage(*file, page, m_stop.get_token())
                && file->status(page) == FileConversion::PageStatus::Ready;
        });
        if (!ready)
            continue;
        // A page that gave no picture leaves no break behind: breaks stand only between pictures.
        if (pictureBefore)
            proc.step(146, [&] { openDocument(word).insertBreak(BreakType::Page); });
        pictureBefore = true;
        if (proc.step(136, [&] { openDocument(word).addPicture(file->image(page), false, true); }))
            ++outcome.pagesPlaced;
        if (proc.condition(138, [&] { return m_controls.autosizeSelected(); })) {
            proc.step(140, [&] { openDocument(word).setPictureHeight(AutosizeHeight); });
            proc.step(142, [&] { openDocument(word).setPictureWidth(AutosizeWidth); });
        }
        proc.step(144, [&] { file->removeImage(page); });
    }
    if (file)
        context.pipeline->leave(*file);
    if (m_stop.stop_requested())
        return outcome.pagesPlaced;
    m_summary.files.push_back(outcome);
    m_controls.fileFinished(outcome);
    return outcome.pagesPlaced;
}

void ConversionRun::saveDocument(Context &context, WordSession *word, const QString &outputPath, int pagesPlaced)
{
    // A document without a single page is never written: it would pass for a result, and could
    // replace a good document of the same name.
    if (pagesPlaced == 0) {
        m_summary.documentsFailed << outputPath;
    } else {
        const bool saved = context.proc.step(160, [&] {
            const QString folder = FolderOfPath(outputPath);
            if (!folder.isEmpty() && !context.sweptOutputFolders.contains(folder)) {
                context.sweptOutputFolders.insert(folder);
                removeAbandonedWork(folder);
            }
            openDocument(word).saveAs(outputPath);
        });
        (saved ? m_summary.documentsSaved : m_summary.documentsFailed) << outputPath;
    }
    context.proc.step(162, [&] {
        if (word)
            word->quit();
    });
}

void ConversionRun::expectSave(Context &context, WordSession *word, const QString &outputPath)
{
    // The writer can then put each picture into the document where it is saved, as it is placed.
    context.proc.step(156, [&] {
        if (word)
            word->expectSaveAs(outputPath);
    });
}

void ConversionRun::runCombined(Context &context)
{
    ReportingProcedure &proc = context.proc;
    QString outputPath;
    proc.step(120, [&] {
        if (m_controls.saveToFolderSelected())
            outputPath = combinedOutputPath(m_controls.outputFolderText());
        else if (m_controls.saveBesideOriginalSelected())
            outputPath = combinedOutputPath(FolderOfPath(m_controls.itemText(1)));
        outputPath = context.outputNames.claim(outputPath);
    });
    std::unique_ptr<WordSession> word;
    startDocument(context, word, 122);
    expectSave(context, word.get(), outputPath);
    const int n = m_controls.itemCount();
    context.listBound = n;
    int pagesPlaced = 0;
    // Items may be removed while the run yields; a position the list no longer has ends the run's loop.
    for (int i = 1; i <= n && !m_stop.stop_requested() && i <= m_controls.itemCount(); ++i) {
        const QString tiffPath = m_controls.itemText(i);
        showFileProgress(context, i, tiffPath, 126);
        pagesPlaced += placePages(context, word.get(), i, tiffPath);
    }
    if (m_stop.stop_requested())
        return;
    saveDocument(context, word.get(), outputPath, pagesPlaced);
}

void ConversionRun::runSeparate(Context &context)
{
    ReportingProcedure &proc = context.proc;
    const int n = m_controls.itemCount();
    context.listBound = n;
    // Items may be removed while the run yields; a position the list no longer has ends the run's loop.
    for (int i = 1; i <= n && !m_stop.stop_requested() && i <= m_controls.itemCount(); ++i) {
        const QString tiffPath = m_controls.itemText(i);
        showFileProgress(context, i, tiffPath, 126);
        std::unique_ptr<WordSession> word;
        startDocument(context, word, 150);
        QString outputPath;
        proc.step(154, [&] {
            if (m_controls.saveToFolderSelected())
                outputPath = separateOutputPath(m_controls.outputFolderText(), tiffPath);
            else if (m_controls.saveBesideOriginalSelected())
                outputPath = separateOutputPath(FolderOfPath(tiffPath), tiffPath);
            outputPath = context.outputNames.claim(outputPath);
        });
        expectSave(context, word.get(), outputPath);
        const int pagesPlaced = placePages(context, word.get(), i, tiffPath);
        if (m_stop.stop_requested())
            return;
        saveDocument(context, word.get(), outputPath, pagesPlaced);
    }
}

} // namespace kestrune
