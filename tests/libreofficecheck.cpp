/*
 * Converts test documents to PDF with headless LibreOffice, then counts each PDF's pages with
 * pdfinfo and its images with pdfimages. runTool is the one path for every external program: it
 * starts the program, waits up to the limit, kills it when hung, and turns a failed start, a hang
 * or a non-zero exit into an error text. renderWithLibreOffice converts all documents in one
 * soffice start, then looks up each expected PDF by base name and fills that document's result on
 * its own. missingLibreOfficeTools lets a test skip when any of the three programs is not found.
 */
#include "libreofficecheck.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace kestrune::test {

namespace {

// A guard against a hung office process, not a measure of speed.
constexpr int ProcessLimitMs = 300000;

// ok is true only after a normal exit with code 0; error is set whenever ok is false.
struct ProcessResult
{
    bool ok = false;
    QString output;
    QString error;
};

ProcessResult runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ProcessResult result;
    // A program that cannot start, such as one not found, returns at once with Qt's reason and no
    // output.
    if (!process.waitForStarted()) {
        result.error = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    // After the kill, the second wait lets the process end before the QProcess is destroyed.
    if (!process.waitForFinished(ProcessLimitMs)) {
        process.kill();
        process.waitForFinished();
        result.error = program + QStringLiteral(" did not finish");
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stderrText = QString::fromLocal8Bit(process.readAllStandardError());
    // A crash counts as a failure whatever exit code is read.
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!result.ok)
        result.error = QStringLiteral("%1 failed (%2): %3").arg(program).arg(process.exitCode()).arg(stderrText);
    return result;
}

int countPages(const QString &pdf, QString *error)
{
    const ProcessResult info = runTool(QStringLiteral("pdfinfo"), {pdf});
    // MultilineOption lets ^ and $ match at each line, so "Pages:          12" among pdfinfo's
    // other lines gives 12.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)\\s*$"), QRegularExpression::MultilineOption)
            .match(info.output);
    if (!info.ok || !match.hasMatch()) {
        *error = info.ok ? QStringLiteral("pdfinfo shows no page count for ") + pdf : info.error;
        return -1;
    }
    return match.captured(1).toInt();
}

int countImages(const QString &pdf, QString *error)
{
    const ProcessResult list = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!list.ok) {
        *error = list.error;
        return -1;
    }
    // Two heading lines ("page num type ..." and a rule), then one line per image.
    const QStringList lines = list.output.split(u'\n', Qt::SkipEmptyParts);
    // A heading, a rule and three image lines give five lines, so 3; qMax keeps the count at 0
    // when there are fewer than two lines.
    return int(qMax<qsizetype>(0, lines.size() - 2));
}

} // namespace

QString missingLibreOfficeTools()
{
    QStringList missing;
    for (const char *tool : {"soffice", "pdfinfo", "pdfimages"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            missing.append(QLatin1String(tool));
    }
    return missing.join(QStringLiteral(", "));
}

QList<RenderedDocument> renderWithLibreOffice(const QStringList &documents, const QString &workFolder)
{
    QList<RenderedDocument> results(documents.size());
    QSet<QString> baseNames;
    for (const QString &document : documents)
        baseNames.insert(QFileInfo(document).completeBaseName());
    // soffice names each PDF after its document's base name in one output folder, so a/x.docx and
    // b/x.odt would share x.pdf; then every result gets the error.
    if (baseNames.size() != documents.size()) {
        for (RenderedDocument &result : results)
            result.error = QStringLiteral("the documents' base names must differ");
        return results;
    }

    const QDir work(workFolder);
    // The private profile, passed as a file URL, keeps the run apart from the user's own
    // LibreOffice settings.
    const QString profile = work.filePath(QStringLiteral("lo-profile"));
    const QString outFolder = work.filePath(QStringLiteral("lo-pdf"));
    work.mkpath(outFolder);
    QStringList arguments{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"),
                          QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                          QStringLiteral("--outdir"), outFolder};
    arguments += documents;
    const ProcessResult office = runTool(QStringLiteral("soffice"), arguments);

    // soffice's exit status is not used per document: a document counts as converted when its PDF
    // exists, and otherwise its error carries soffice's error and output.
    for (qsizetype i = 0; i < documents.size(); ++i) {
        RenderedDocument &result = results[i];
        const QString pdf = QDir(outFolder).filePath(QFileInfo(documents[i]).completeBaseName() + QStringLiteral(".pdf"));
        if (!QFileInfo::exists(pdf)) {
            result.error = QStringLiteral("LibreOffice did not convert %1: %2 %3")
                               .arg(documents[i], office.error, office.output.trimmed());
            continue;
        }
        // Both counts write the same error text, so a failure in countImages replaces one from
        // countPages; a failed count stays -1.
        result.pages = countPages(pdf, &result.error);
        result.images = countImages(pdf, &result.error);
    }
    return results;
}

} // namespace kestrune::test
