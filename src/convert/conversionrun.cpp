#include "convert/conversionrun.h"

#include "convert/outputnames.h"
#include "convert/pageextraction.h"
#include "convert/pageorder.h"
#include "convert/toolpayloads.h"
#include "convert/workingfolder.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "document/wordsession.h"
#include "platform/platform.h"
#include "util/paths.h"
#include "util/workclaim.h"

#include <QCoreApplication>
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
        throw AppError(91, QStringLiteral("No document is open: the document writer did not start"));
    return *word;
}

} // namespace

struct ConversionRun::Context
{
    ReportingProcedure &proc;
    std::optional<WorkingFolder> workingFolder;
    std::optional<PageExtraction> extraction;
    OutputNames outputNames;
    QSet<QString> sweptOutputFolders; // partial documents of ended processes are removed once per run
};

ConversionRun::ConversionRun(Platform &platform, RunControls &controls, WordSessionFactory wordFactory)
    : m_platform(platform), m_controls(controls), m_wordFactory(std::move(wordFactory))
{
}

void ConversionRun::PushButton2_Click()
{
    if (m_converting)
        return;
    m_converting = true;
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
        return;
    }

    QStringList inputs;
    for (int i = 1; i <= m_controls.itemCount(); ++i)
        inputs.append(m_controls.itemText(i));
    Context context{proc, std::nullopt, std::nullopt, OutputNames(inputs), {}};

    proc.step(104, [&] { m_controls.setBusy(true); });
    // Without working tools no page can come out; that is reported once here instead of
    // leaving every page silently without a picture.
    bool toolsReady = false;
    proc.step(106, [&] {
        context.workingFolder.emplace(m_platform);
        writeToolFiles(context.workingFolder->path());
        verifyToolsStart(context.workingFolder->path());
        toolsReady = true;
    });
    proc.step(108, [&] {
        if (toolsReady)
            context.extraction.emplace(m_platform, context.workingFolder->path());
    });

    bool combine = true;
    proc.step(110, [&] { combine = m_controls.combineSelected(); });
    if (combine)
        runCombined(context);
    else
        runSeparate(context);

    proc.step(180, [&] { context.extraction.reset(); });
    proc.step(182, [&] { context.workingFolder.reset(); });
    proc.step(184, [&] { m_controls.setBusy(false); });
    proc.step(186, [&] { m_controls.setProgress(0, QStringLiteral("Progress Bar")); });
    if (!m_stop.stop_requested())
        proc.step(188, [&] { m_controls.showMessage(QStringLiteral("Done.")); });
    m_converting = false;
}

void ConversionRun::showFileProgress(Context &context, int i, const QString &tiffPath, int firstLine)
{
    context.proc.step(firstLine, [&] {
        const int n = m_controls.itemCount();
        const double percent = n > 0 ? static_cast<double>(i) / n * 100.0 : 100.0;
        m_controls.setProgress(percent, QStringLiteral("Processing: ") + FileNameOfPath(tiffPath));
    });
    context.proc.step(firstLine + 2, [&] { QCoreApplication::processEvents(); });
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
            throw AppError(429, QStringLiteral("The document writer could not be started"));
        word->addDocument();
    });
}

void ConversionRun::placePages(Context &context, WordSession *word, const QString &tiffPath, int firstLine)
{
    ReportingProcedure &proc = context.proc;
    QStringList pages;
    proc.step(firstLine, [&] {
        if (!context.extraction)
            return;
        context.extraction->ImageCounter = 1;
        context.extraction->ConvertTIFFtoJPG(tiffPath);
    });
    proc.step(firstLine + 2, [&] {
        if (context.workingFolder)
            pages = pagesInNumberOrder(ListMatchingFiles(context.workingFolder->path(), QStringLiteral("image*.jpg")));
    });
    for (qsizetype j = 0; j < pages.size() && !m_stop.stop_requested(); ++j) {
        const QString pagePath = context.workingFolder->path() + pathSeparator() + pages.at(j);
        proc.step(firstLine + 4, [&] {
            openDocument(word).addPicture(pagePath, false, true);
        });
        if (proc.condition(firstLine + 6, [&] { return m_controls.autosizeSelected(); })) {
            proc.step(firstLine + 8, [&] {
                openDocument(word).setPictureHeight(AutosizeHeight);
                openDocument(word).setPictureWidth(AutosizeWidth);
            });
        }
        proc.step(firstLine + 10, [&] { DeleteFileQuietly(pagePath); });
        if (j + 1 < pages.size()) {
            proc.step(firstLine + 12, [&] {
                openDocument(word).insertBreak(BreakType::Page);
            });
        }
    }
    // Pages left behind by a stop are not carried into the next file.
    for (const QString &page : pages)
        DeleteFileQuietly(context.workingFolder->path() + pathSeparator() + page);
}

void ConversionRun::saveDocument(Context &context, WordSession *word, const QString &outputPath, int firstLine)
{
    context.proc.step(firstLine, [&] {
        const QString folder = FolderOfPath(outputPath);
        if (!folder.isEmpty() && !context.sweptOutputFolders.contains(folder)) {
            context.sweptOutputFolders.insert(folder);
            removeAbandonedWork(folder);
        }
        SaveAsArguments arguments;
        arguments.fileName = outputPath;
        openDocument(word).saveAs(arguments);
    });
    context.proc.step(firstLine + 2, [&] {
        if (word)
            word->quit();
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
    const int n = m_controls.itemCount();
    // Items may be removed while the run yields; a position the list no longer has ends the run's loop.
    for (int i = 1; i <= n && !m_stop.stop_requested() && i <= m_controls.itemCount(); ++i) {
        const QString tiffPath = m_controls.itemText(i);
        showFileProgress(context, i, tiffPath, 126);
        placePages(context, word.get(), tiffPath, 132);
    }
    if (m_stop.stop_requested())
        return;
    saveDocument(context, word.get(), outputPath, 160);
}

void ConversionRun::runSeparate(Context &context)
{
    ReportingProcedure &proc = context.proc;
    const int n = m_controls.itemCount();
    // Items may be removed while the run yields; a position the list no longer has ends the run's loop.
    for (int i = 1; i <= n && !m_stop.stop_requested() && i <= m_controls.itemCount(); ++i) {
        const QString tiffPath = m_controls.itemText(i);
        showFileProgress(context, i, tiffPath, 126);
        std::unique_ptr<WordSession> word;
        startDocument(context, word, 140);
        QString outputPath;
        proc.step(144, [&] {
            if (m_controls.saveToFolderSelected())
                outputPath = separateOutputPath(m_controls.outputFolderText(), tiffPath);
            else if (m_controls.saveBesideOriginalSelected())
                outputPath = separateOutputPath(FolderOfPath(tiffPath), tiffPath);
            outputPath = context.outputNames.claim(outputPath);
        });
        placePages(context, word.get(), tiffPath, 132);
        if (m_stop.stop_requested())
            return;
        saveDocument(context, word.get(), outputPath, 160);
    }
}

} // namespace kestrune
