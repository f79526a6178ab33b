#include "convert/conversionrun.h"

#include "convert/outputnames.h"
#include "convert/pagecount.h"
#include "convert/pagepipeline.h"
#include "convert/pagetext.h"
#include "convert/problemreasons.h"
#include "convert/recognitionlanguages.h"
#include "convert/runobserver.h"
#include "convert/runprogress.h"
#include "convert/toolpayloads.h"
#include "convert/workingfolder.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "core/nativepath.h"
#include "document/wordsession.h"
#include "platform/platform.h"
#include "util/outputfolder.h"
#include "util/paths.h"
#include "util/workclaim.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <filesystem>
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
    std::stop_token stop;
    std::optional<WorkingFolder> workingFolder;
    std::unique_ptr<PagePipeline> pipeline;
    OutputNames outputNames;
    QSet<QString> sweptOutputFolders; // partial documents of ended processes are removed once per run
    // The number of list items the run's loop goes through, taken when the loop starts.
    int listBound = 0;
    RunProgress progress{0};
    QElapsedTimer clock;
    // Why the run has no working folder or tools; "" when it has them.
    QString toolsFailure;
    // The documents that existed before the run and are to be left as they are, with their files.
    QSet<QString> keptDocuments;
    // The language of each page's text; "" for pictures only.
    QString language;
    // What a save does when its name has been taken since the run began.
    ExistingDocuments whenNameTaken = ExistingDocuments::KeepBoth;
    // The document's last page holds text, after its picture or under it: the next picture starts
    // a page of its own.
    bool textBefore = false;
};

ConversionRun::ConversionRun(Platform &platform, RunObserver &observer, WordSessionFactory wordFactory)
    : m_platform(platform), m_observer(observer), m_wordFactory(std::move(wordFactory))
{
}

const RunSummary &ConversionRun::run(const ConversionRequest &request, std::stop_token stop)
{
    if (m_converting)
        return m_summary;
    m_converting = true;
    m_summary = RunSummary();
    m_request = request;
    ReportingProcedure proc(m_platform, Location::StartConverting);

    bool proceed = true;
    proc.step(100, [&] {
        if (itemCount() == 0) {
            m_observer.refused(QStringLiteral("No files added."));
            proceed = false;
        }
    });
    if (proceed) {
        proc.step(102, [&] {
            const bool beside = m_request.choices->destination() == Destination::BesideOriginal;
            const QString folder = beside ? folderOfPath(itemText(1)) : outputFolder();
            if (!folderExists(folder) && !beside) {
                m_observer.refused(missingFolderMessage(folder));
                proceed = false;
                return;
            }
            // Converting every page to find at the end that nothing can be saved helps nobody: the
            // folder the first document goes to is tried now, with room for at least its file.
            const QString problem = folderExists(folder)
                ? outputFolderProblem(folder, QFileInfo(itemText(1)).size())
                : QString();
            if (!problem.isEmpty()) {
                m_observer.refused(unwritableFolderMessage(folder, problem));
                proceed = false;
            }
        });
    }
    // Text in a language whose data is missing could not be recognised on any page: said now,
    // with what to install, instead of on every page.
    QString language;
    if (proceed) {
        proc.step(102, [&] {
            language = m_request.recognitionLanguage;
            const QString problem = language.isEmpty() ? QString() : languageProblem(language);
            if (!problem.isEmpty()) {
                m_observer.refused(problem);
                proceed = false;
            }
        });
    }
    // Documents that existed before the run are only saved over when the user says so.
    bool keepExisting = false;
    QSet<QString> keptDocuments;
    ExistingDocuments whenNameTaken = ExistingDocuments::KeepBoth;
    if (proceed) {
        proc.step(102, [&] {
            const QStringList existing = existingDocuments();
            if (existing.isEmpty()) {
                // Nobody was asked: a name taken during the run gets the next free number, unless
                // the front end said in advance what to do (the command line's --existing).
                whenNameTaken = m_request.existingDocuments.value_or(ExistingDocuments::KeepBoth);
                return;
            }
            whenNameTaken = m_request.existingDocuments ? *m_request.existingDocuments
                                                        : m_observer.askAboutExistingDocuments(existing);
            switch (whenNameTaken) {
            case ExistingDocuments::Replace:
                break;
            case ExistingDocuments::KeepBoth:
                keepExisting = true;
                break;
            case ExistingDocuments::Cancel:
                proceed = false;
                break;
            case ExistingDocuments::Skip:
                keptDocuments = QSet<QString>(existing.cbegin(), existing.cend());
                break;
            }
        });
    }
    if (!proceed) {
        m_converting = false;
        return m_summary;
    }
    m_summary.accepted = true;

    const QStringList inputs = m_request.choices->files();
    Context context{proc, stop, std::nullopt, nullptr, OutputNames(inputs), {}, 0, RunProgress(0), {}, {}, {}, language};
    if (keepExisting)
        context.outputNames.keepExistingFiles();
    context.keptDocuments = std::move(keptDocuments);
    context.whenNameTaken = whenNameTaken;
    context.clock.start();

    proc.step(104, [&] { m_observer.busyChanged(true); });
    // Without a working converter no page can come out; that is reported once here instead of
    // leaving every page silently without a picture.
    proc.step(106, [&] {
        try {
            context.workingFolder.emplace(m_platform);
            if (const QStringList passed = context.workingFolder->passedOver(); !passed.isEmpty())
                m_summary.notes << QStringLiteral("Worked in the temporary folder %1, passing over %2.")
                                       .arg(context.workingFolder->temporaryFolder(), passed.join(QStringLiteral("; ")));
            writeToolFiles(context.workingFolder->path());
            const int limit = m_request.converterLimit;
            // Files further down the list are prepared while earlier pages are placed; the run
            // still reads each item again when it reaches it.
            auto upcoming = [this, &context](int position) {
                return position > context.listBound ? QString() : itemText(position);
            };
            auto pipeline = std::make_unique<PagePipeline>(
                context.workingFolder->path(), limit > 0 ? limit : PagePipeline::defaultConverters(),
                m_request.bilevelPages, upcoming);
            pipeline->setTextLanguage(context.language);
            pipeline->setSpareFolder([&folder = *context.workingFolder](qint64 bytes) { return folder.spareFolderFor(bytes); });
            pipeline->startConverter();
            context.pipeline = std::move(pipeline);
        } catch (...) {
            context.toolsFailure = describeFailure(std::current_exception());
            throw;
        }
    });

    bool combine = true;
    proc.step(110, [&] { combine = m_request.choices->combine(); });
    if (combine)
        runCombined(context);
    else
        runSeparate(context);

    proc.step(180, [&] { context.pipeline.reset(); });
    proc.step(182, [&] { context.workingFolder.reset(); });
    proc.step(184, [&] { m_observer.busyChanged(false); });
    proc.step(186, [&] { m_observer.progressChanged(0, QStringLiteral("Progress Bar")); });
    m_summary.stopped = stop.stop_requested();
    // Items removed during the run are no longer asked for; items added are for the next run.
    m_summary.filesListed = std::min(context.listBound, itemCount());
    proc.step(188, [&] { m_observer.runEnded(m_summary); });
    m_converting = false;
    return m_summary;
}

QStringList ConversionRun::existingDocuments() const
{
    const RunChoices::Values choices = m_request.choices->values();
    const QStringList &inputs = choices.files;
    // The names the run would give, so a listed input that a name would meet is not counted:
    // the run never writes over its own inputs anyway.
    OutputNames names(inputs);
    QStringList planned;
    const bool toFolder = choices.destination == Destination::ChosenFolder;
    const bool beside = choices.destination == Destination::BesideOriginal;
    if (choices.combine) {
        const QString name = m_request.combinedDocumentName;
        if (toFolder)
            planned << names.claim(combinedOutputPath(expandHomeFolder(choices.outputFolder), name));
        else if (beside && !inputs.isEmpty())
            planned << names.claim(combinedOutputPath(folderOfPath(inputs.first()), name));
    } else {
        for (const QString &input : std::as_const(inputs)) {
            if (toFolder)
                planned << names.claim(separateOutputPath(separateDocumentFolder(input), input));
            else if (beside)
                planned << names.claim(separateOutputPath(folderOfPath(input), input));
        }
    }
    QStringList existing;
    for (const QString &path : std::as_const(planned)) {
        if (fileExistsOnDisk(path))
            existing << path;
    }
    return existing;
}

int ConversionRun::itemCount() const
{
    return int(m_request.choices->files().size());
}

QString ConversionRun::itemText(int i) const
{
    return m_request.choices->files().value(i - 1);
}

QString ConversionRun::outputFolder() const
{
    return expandHomeFolder(m_request.choices->outputFolder());
}

QString ConversionRun::separateDocumentFolder(const QString &tiffPath) const
{
    const QString folder = m_request.choices->outputFolder();
    return expandHomeFolder(m_request.separateDocumentFolder ? m_request.separateDocumentFolder(folder, tiffPath) : folder);
}

void ConversionRun::showFileProgress(Context &context, int i, const QString &tiffPath, int firstLine)
{
    context.proc.step(firstLine, [&] {
        m_observer.progressChanged(context.progress.percent(),
                                   context.progress.text(fileNameOfPath(tiffPath), i, 0, 0, context.clock.elapsed()));
    });
    context.proc.step(firstLine + 4, [&] { m_observer.busyChanged(true); });
}

void ConversionRun::showPageProgress(Context &context, int i, const QString &tiffPath, int page, int pagesInFile)
{
    m_observer.progressChanged(context.progress.percent(), context.progress.text(fileNameOfPath(tiffPath), i, page,
                                                                                 pagesInFile, context.clock.elapsed()));
}

QString ConversionRun::fileProblem(const Context &context, const FileConversion *file, const FileOutcome &outcome) const
{
    if (outcome.pagesInFile > 0 && outcome.pagesPlaced >= outcome.pagesInFile)
        return {};
    if (!file)
        return context.toolsFailure.isEmpty() ? unreadableFileReason(outcome.path)
                                              : workingFolderReason(context.toolsFailure);
    if (file->copyFailed())
        return copyFailureReason(file->failures().isEmpty() ? QString() : file->failures().first().error.description(),
                                 outcome.path, context.workingFolder ? context.workingFolder->temporaryFolder()
                                                                     : folderOfPath(file->folder()));
    if (outcome.pagesInFile == 0)
        return unreadableFileReason(outcome.path);
    // The page the file names but does not hold is told as the file's own fault, not the converter's.
    const int pagesHeld = file->pagesInFile() - (file->missingPages().isEmpty() ? 0 : 1);
    QList<FailedPage> failed;
    for (int page = 1; page <= pagesHeld; ++page) {
        if (file->status(page) == FileConversion::PageStatus::Failed)
            failed.append({page, file->failureReason(page)});
    }
    QStringList reasons;
    if (!failed.isEmpty())
        reasons << pageFailureReason(failed, context.workingFolder ? context.workingFolder->temporaryFolder()
                                                                       : folderOfPath(file->folder()));
    if (!file->missingPages().isEmpty())
        reasons << file->missingPages();
    if (!reasons.isEmpty())
        return reasons.join(QStringLiteral("; "));
    // Pages that converted but could not be placed were reported as they failed.
    return QStringLiteral("pages could not be placed");
}

void ConversionRun::startDocument(Context &context, std::unique_ptr<WordSession> &word, int firstLine)
{
    context.textBefore = false;
    context.proc.step(firstLine, [&] {
        word = m_wordFactory();
        word->abandonSavesOn(context.stop);
        if (m_request.syncDocuments)
            word->syncSavesToDisk();
        word->start();
        if (context.workingFolder)
            word->keepWorkFilesIn(context.workingFolder->path());
    });
    context.proc.step(firstLine + 2, [&] {
        if (!word)
            throw AppError(ErrorNumber::CannotCreateObject, QStringLiteral("The document writer could not be started"));
        word->addDocument();
    });
}

void ConversionRun::skipFile(Context &context, int position, const QString &tiffPath, const QString &document)
{
    context.progress.setPagesInFile(position, 0);
    FileOutcome outcome;
    outcome.path = tiffPath;
    outcome.document = document;
    outcome.skipped = true;
    outcome.problem = keptDocumentReason(document);
    m_summary.files.push_back(outcome);
    m_observer.fileFinished(outcome);
}

int ConversionRun::placePages(Context &context, WordSession *word, int position, const QString &tiffPath,
                              const QString &document)
{
    ReportingProcedure &proc = context.proc;
    FileOutcome outcome;
    outcome.path = tiffPath;
    outcome.document = document;
    FileConversion *file = nullptr;
    proc.step(132, [&] {
        if (!context.pipeline) {
            outcome.pagesInFile = tiffPageCount(tiffPath);
            context.progress.setPagesInFile(position, 0);
            return;
        }
        file = &context.pipeline->reach(position, tiffPath);
        outcome.pagesInFile = file->pagesInFile();
        context.progress.setPagesInFile(position, outcome.pagesInFile);
        // What went wrong while the file was prepared ahead is reported now that the run is here.
        ReportingProcedure extraction(m_platform, Location::ConvertPages);
        for (const RecordedFailure &failure : file->failures())
            extraction.step(failure.line, [&] { throw failure.error; });
    });
    bool pictureBefore = false;
    for (int page = 1; file && page <= outcome.pagesInFile && !context.stop.stop_requested(); ++page) {
        bool ready = false;
        proc.step(134, [&] {
            // Files prepared ahead have their pages counted: the bar's measure grows with them.
            for (const auto &[ahead, pages] : context.pipeline->preparedPageCounts())
                context.progress.setPagesInFile(ahead, pages);
            showPageProgress(context, position, tiffPath, page, outcome.pagesInFile);
            ready = context.pipeline->waitForPage(*file, page, context.stop)
                && file->status(page) == FileConversion::PageStatus::Ready;
        });
        if (context.stop.stop_requested())
            break;
        context.progress.pageFinished();
        if (!ready)
            continue;
        const bool under = !context.language.isEmpty() && m_request.textPlacement == TextPlacement::UnderPicture;
        QStringList paragraphs;
        PageWords words;
        if (!context.language.isEmpty()) {
            QString failure = file->textFailure(page);
            if (failure.isEmpty() && !file->textFile(page).isEmpty()) {
                try {
                    paragraphs = readPageText(file->textFile(page));
                    if (under && !paragraphs.isEmpty())
                        words = readPageWords(file->wordsFile(page));
                } catch (const AppError &error) {
                    failure = error.description();
                    paragraphs.clear();
                }
            }
            if (!failure.isEmpty())
                outcome.textProblems.append(QStringLiteral("page %1: %2").arg(page).arg(failure));
            else if (file->littleText(page))
                outcome.textShortfalls.append(QStringLiteral("page %1: little text could be read").arg(page));
        }
        // A page that gave no picture leaves no break behind: breaks stand only between pictures,
        // and after a page of text, so text and pictures never share a page.
        if (pictureBefore || context.textBefore)
            proc.step(146, [&] { openDocument(word).insertPageBreak(); });
        pictureBefore = true;
        context.textBefore = false;
        PictureText pictureText = PictureText::None;
        if (under && !words.isEmpty())
            pictureText = PictureText::Under;
        else if (!under && !paragraphs.isEmpty())
            pictureText = PictureText::Follows;
        const bool placed = proc.step(136, [&] {
            WordSession &document = openDocument(word);
            document.addPicture(file->image(page));
            document.setPictureDescription(pictureDescription(page, outcome.pagesInFile, tiffPath, pictureText));
            if (under && !words.isEmpty())
                document.setPictureWords(words, languageTag(context.language));
        });
        if (placed)
            ++outcome.pagesPlaced;
        if (proc.condition(138, [&] { return m_request.choices->autosize(); })) {
            proc.step(140, [&] { openDocument(word).setPictureHeight(AutosizeHeight); });
            proc.step(142, [&] { openDocument(word).setPictureWidth(AutosizeWidth); });
        }
        // The page's text follows its picture on a page of its own; a page without text has none.
        // Text laid under its picture takes no room, yet the picture is placed on the page, not in
        // the line: every page then stands on a page of its own, so no two share one.
        if (placed && under) {
            context.textBefore = true;
        } else if (placed && !paragraphs.isEmpty()) {
            proc.step(136, [&] {
                WordSession &document = openDocument(word);
                document.insertPageBreak();
                document.addText(paragraphs, languageTag(context.language));
                context.textBefore = true;
            });
        }
        proc.step(144, [&] { file->removeImage(page); });
    }
    if (context.stop.stop_requested()) {
        if (file)
            context.pipeline->leave(*file);
        return outcome.pagesPlaced;
    }
    outcome.problem = fileProblem(context, file, outcome);
    if (file) {
        outcome.warnings = file->warnings();
        context.pipeline->leave(*file);
    }
    m_summary.files.push_back(outcome);
    m_observer.fileFinished(outcome);
    return outcome.pagesPlaced;
}

void ConversionRun::saveDocument(Context &context, WordSession *word, const QString &plannedPath,
                                 const QString &outputPath, int pagesPlaced)
{
    // A document without a single page is never written: it would pass for a result, and could
    // replace a good document of the same name.
    if (pagesPlaced == 0) {
        m_summary.documentsFailed.push_back({outputPath, QStringLiteral("no page to save"), true});
        m_observer.documentEnded({outputPath, QString(), false, m_summary.documentsFailed.back().reason});
    } else {
        QString failure;
        QString savedAs;
        bool abandoned = false;
        const bool saved = context.proc.step(160, [&] {
            // The folder was made, where it had to be, when the document was announced (statement 156).
            const QString folder = folderOfPath(outputPath);
            if (!folder.isEmpty() && !context.sweptOutputFolders.contains(folder)) {
                context.sweptOutputFolders.insert(folder);
                removeAbandonedWork(folder);
            }
            m_observer.progressChanged(context.progress.percent(),
                                       QStringLiteral("Saving %1...").arg(fileNameOfPath(outputPath)));
            try {
                savedAs = saveUnderFreeName(context, openDocument(word), plannedPath, outputPath);
            } catch (...) {
                // A save stopped on request is no failure to report: the user asked for it.
                if (context.stop.stop_requested()) {
                    abandoned = true;
                    return;
                }
                failure = describeFailure(std::current_exception());
                throw;
            }
        });
        const bool kept = saved && !abandoned && savedAs.isEmpty();
        const QString reason = saved ? QString() : saveFailureReason(outputPath, failure);
        if (saved && !abandoned && !kept)
            m_summary.documentsSaved << savedAs;
        else if (!saved)
            m_summary.documentsFailed.push_back({outputPath, reason, false});
        // The files of a document that found its name taken go with the name it got.
        for (FileOutcome &outcome : m_summary.files) {
            if (outcome.document != outputPath || outcome.skipped)
                continue;
            if (kept) {
                outcome.skipped = true;
                outcome.problem = keptDocumentReason(outputPath);
            } else if (!savedAs.isEmpty()) {
                outcome.document = savedAs;
            }
        }
        if (!abandoned)
            m_observer.documentEnded({outputPath, saved ? savedAs : QString(), kept, reason});
    }
    context.proc.step(162, [&] {
        if (word)
            word->quit();
    });
}

QString ConversionRun::saveUnderFreeName(Context &context, WordSession &word, const QString &plannedPath,
                                         const QString &outputPath)
{
    switch (context.whenNameTaken) {
    case ExistingDocuments::Replace:
        word.saveAs(outputPath);
        return outputPath;
    case ExistingDocuments::Skip:
    case ExistingDocuments::Cancel:
        return word.saveAsFreeName(outputPath, [](const QString &) { return QString(); });
    case ExistingDocuments::KeepBoth:
        break;
    }
    return word.saveAsFreeName(outputPath,
                               [&](const QString &) { return context.outputNames.claimNextFree(plannedPath); });
}

void ConversionRun::expectSave(Context &context, WordSession *word, const QString &outputPath)
{
    // The writer can then put each picture into the document where it is saved, as it is placed.
    context.proc.step(156, [&] {
        // A document kept at its input's place below the chosen folder may need its folder made,
        // so that it too is written where it is saved.
        const QString folder = folderOfPath(outputPath);
        if (!folder.isEmpty() && !folderExists(folder)) {
            std::error_code ignored; // a folder that cannot be made is reported by the save
            std::filesystem::create_directories(std::filesystem::path(pathBytes(folder).toStdString()), ignored);
        }
        if (!folder.isEmpty() && context.workingFolder)
            context.workingFolder->recordOutputFolder(folder);
        if (word)
            word->expectSaveAs(outputPath);
    });
}

void ConversionRun::runCombined(Context &context)
{
    ReportingProcedure &proc = context.proc;
    QString outputPath;
    QString plannedPath;
    proc.step(120, [&] {
        const Destination destination = m_request.choices->destination();
        if (destination == Destination::ChosenFolder)
            plannedPath = combinedOutputPath(outputFolder(), m_request.combinedDocumentName);
        else if (destination == Destination::BesideOriginal)
            plannedPath = combinedOutputPath(folderOfPath(itemText(1)), m_request.combinedDocumentName);
        outputPath = context.outputNames.claim(plannedPath);
    });
    const int n = itemCount();
    context.listBound = n;
    context.progress = RunProgress(n);
    if (context.keptDocuments.contains(outputPath)) {
        for (int i = 1; i <= n && i <= itemCount(); ++i)
            skipFile(context, i, itemText(i), outputPath);
        return;
    }
    std::unique_ptr<WordSession> word;
    startDocument(context, word, 122);
    expectSave(context, word.get(), outputPath);
    int pagesPlaced = 0;
    // Items may be removed while the run goes on; a position the list no longer has ends the run's loop.
    for (int i = 1; i <= n && !context.stop.stop_requested() && i <= itemCount(); ++i) {
        const QString tiffPath = itemText(i);
        showFileProgress(context, i, tiffPath, 126);
        pagesPlaced += placePages(context, word.get(), i, tiffPath, outputPath);
    }
    if (context.stop.stop_requested())
        return;
    saveDocument(context, word.get(), plannedPath, outputPath, pagesPlaced);
}

void ConversionRun::runSeparate(Context &context)
{
    ReportingProcedure &proc = context.proc;
    const int n = itemCount();
    context.listBound = n;
    context.progress = RunProgress(n);
    // Items may be removed while the run goes on; a position the list no longer has ends the run's loop.
    for (int i = 1; i <= n && !context.stop.stop_requested() && i <= itemCount(); ++i) {
        const QString tiffPath = itemText(i);
        showFileProgress(context, i, tiffPath, 126);
        std::unique_ptr<WordSession> word;
        startDocument(context, word, 150);
        QString plannedPath;
        QString outputPath;
        proc.step(154, [&] {
            const Destination destination = m_request.choices->destination();
            if (destination == Destination::ChosenFolder)
                plannedPath = separateOutputPath(separateDocumentFolder(tiffPath), tiffPath);
            else if (destination == Destination::BesideOriginal)
                plannedPath = separateOutputPath(folderOfPath(tiffPath), tiffPath);
            outputPath = context.outputNames.claim(plannedPath);
        });
        if (context.keptDocuments.contains(outputPath)) {
            skipFile(context, i, tiffPath, outputPath);
            continue;
        }
        expectSave(context, word.get(), outputPath);
        const int pagesPlaced = placePages(context, word.get(), i, tiffPath, outputPath);
        if (context.stop.stop_requested())
            return;
        saveDocument(context, word.get(), plannedPath, outputPath, pagesPlaced);
    }
}

} // namespace kestrune
