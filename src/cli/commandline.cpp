/*
 * Turns the program's argument list into a CommandLine that names the action to take and, for a
 * conversion or a listing, fills its BatchOptions. describeOptions registers every option on a
 * QCommandLineParser, and both parseCommandLine and commandLineHelp build a fresh parser through
 * it, so the options accepted and the help printed come from one list. parseCommandLine checks in
 * a fixed order: the parse itself, help, version, the positional inputs, then each batch option,
 * and returns a UsageError CommandLine at the first problem. Relative paths are resolved against
 * the caller's current folder through absoluteNativePath.
 */
#include "cli/commandline.h"

#include "convert/recognitionlanguages.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace kestrune {

namespace {

// Option names without their leading dashes. Each is used both to register the option and to ask
// the parser about it, so renaming one changes the command line itself.
const QString ConvertOption = QStringLiteral("convert");
const QString ListInputsOption = QStringLiteral("list-inputs");
const QString SeparateOption = QStringLiteral("separate");
const QString AutosizeOption = QStringLiteral("autosize");
const QString OutputOption = QStringLiteral("output");
const QString BesideOption = QStringLiteral("beside");
const QString ExtensionOption = QStringLiteral("extension");
const QString QuietOption = QStringLiteral("quiet");
const QString BilevelOption = QStringLiteral("bilevel");
const QString FilesFromOption = QStringLiteral("files-from");
const QString NullOption = QStringLiteral("null");
const QString ShardOption = QStringLiteral("shard");
const QString JobsOption = QStringLiteral("jobs");
const QString ExistingOption = QStringLiteral("existing");
const QString MirrorOption = QStringLiteral("mirror");
const QString NameOption = QStringLiteral("name");
const QString ReportOption = QStringLiteral("report");
const QString OcrOption = QStringLiteral("ocr");
const QString OcrPlacementOption = QStringLiteral("ocr-placement");
const QString HelpOption = QStringLiteral("help");
const QString VersionOption = QStringLiteral("version");

// The options that only mean something to a conversion without a window.
const QStringList BatchOnlyOptions{SeparateOption, AutosizeOption, OutputOption, BesideOption, ExtensionOption,
                                   QuietOption, BilevelOption, FilesFromOption, NullOption, ShardOption, JobsOption,
                                   ExistingOption, MirrorOption, NameOption, ReportOption, OcrOption,
                                   OcrPlacementOption};

// Options given a third string (a value name such as "DIR") take a value, and the others are
// flags. The texts here are exactly what --help prints.
void describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Turns TIFF files, single-page or multi-page, into Word documents, one picture per page.\n"
        "Without --convert the window opens with the files and folders added to its list."));
    parser.addOptions({
        {{QStringLiteral("h"), HelpOption}, QStringLiteral("Show this help and exit.")},
        {{QStringLiteral("v"), VersionOption}, QStringLiteral("Show the version and exit.")},
        {ConvertOption, QStringLiteral("Convert without a window; the window's settings are not used.")},
        {ListInputsOption,
         QStringLiteral("Print the files a conversion with these options would convert, one a line (with --null each "
                        "ended by a NUL byte), and convert nothing.")},
        {SeparateOption, QStringLiteral("One document per file (default: one combined document, convert_result.doc).")},
        {AutosizeOption, QStringLiteral("Give every picture the fixed size 430 x 630 points.")},
        {{QStringLiteral("o"), OutputOption}, QStringLiteral("Save the documents into DIR (default: the current folder)."),
         QStringLiteral("DIR")},
        {BesideOption, QStringLiteral("Save each document beside its original (combined: beside the first file).")},
        {ExtensionOption,
         QStringLiteral("Take files with this extension from folders (default: tif; three letters also take longer extensions that begin with them, so tif takes .tiff; * for all)."),
         QStringLiteral("EXT")},
        {{QStringLiteral("q"), QuietOption}, QStringLiteral("Print no progress and no list of documents; only failures.")},
        {BilevelOption,
         QStringLiteral("How black-and-white pages are stored: jpeg (default, as every page) or png (lossless 1-bit)."),
         QStringLiteral("png|jpeg")},
        {FilesFromOption,
         QStringLiteral("Also convert the files and folders named in FILE, one a line (- reads standard input)."),
         QStringLiteral("FILE")},
        {NullOption, QStringLiteral("The names in --files-from end with a NUL byte, as find -print0 writes them, as "
                                    "do the names --list-inputs prints.")},
        {ShardOption,
         QStringLiteral("Convert only every N-th file of the complete list, starting at the K-th (1 to N), so N runs "
                        "on N machines share the list exactly once."),
         QStringLiteral("K/N")},
        {JobsOption, QStringLiteral("Run at most N converters at once (default: one per usable core)."),
         QStringLiteral("N")},
        {ExistingOption,
         QStringLiteral("What to do with a document that exists already, or comes to exist while the run works: "
                        "replace it (default), skip its file (so a rerun goes on where a stopped one ended), or "
                        "number the new one \"NAME (2).doc\"."),
         QStringLiteral("replace|skip|number")},
        {MirrorOption,
         QStringLiteral("With --separate: keep each document at its file's place below the output folder, "
                        "relative to the folder it was found in (or to the common folder of the files named)."),
        },
        {NameOption, QStringLiteral("The combined document's name (default: convert_result.doc)."),
         QStringLiteral("NAME")},
        {ReportOption,
         QStringLiteral("Add one JSON line per file to FILE (- for standard output) as it is done: input, "
                        "document, pages, placed, status (ok, partial, failed, skipped; not converted for each file "
                        "a stopped run did not finish), reason. An existing FILE is added to, so the last line of an "
                        "input tells its state."),
         QStringLiteral("FILE")},
        {OcrOption,
         QStringLiteral("Recognise each page's text in LANG (eng, or several such as deu+eng) and put it after the "
                        "page's picture, on a page of its own."),
         QStringLiteral("LANG")},
        {OcrPlacementOption,
         QStringLiteral("Where --ocr puts each page's text: after (default) the page's picture, on a page of its own, "
                        "or under it, each word hidden at its place, so the page looks like the scan and its words "
                        "can be found."),
         QStringLiteral("after|under")},
    });
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("TIFF files and folders (folders are searched with all folders below them)."),
                                 QStringLiteral("FILE|FOLDER..."));
}

// Only action and error are set; inputs and batch keep their defaults, so a caller of a UsageError
// result reads only error.
CommandLine usageError(const QString &message)
{
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::UsageError;
    commandLine.error = message;
    return commandLine;
}

} // namespace

// An absolute path is kept and a relative one is taken from currentFolder. cleanPath then drops
// "." and ".." parts and doubled separators. For example, "scans/../a.tif" from "/home/x" gives
// "/home/x/a.tif" on Unix.
QString absoluteNativePath(const QString &path, const QString &currentFolder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(currentFolder).absoluteFilePath(path)));
}

CommandLine parseCommandLine(const QStringList &arguments, const QString &currentFolder)
{
    // A fresh parser per call, so nothing from an earlier parse carries over.
    QCommandLineParser parser;
    describeOptions(parser);
    // parse fails on an unknown option or on an option that needs a value and got none; the
    // parser's own text becomes the error.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help and version are answered before any other check, so option combinations refused further
    // down still show them. Help wins when both are given.
    if (parser.isSet(HelpOption))
        return CommandLine{CommandLine::Action::ShowHelp, {}, {}, {}};
    if (parser.isSet(VersionOption))
        return CommandLine{CommandLine::Action::ShowVersion, {}, {}, {}};

    CommandLine commandLine;
    for (const QString &input : parser.positionalArguments()) {
        // An empty argument is refused outright instead of being resolved against currentFolder.
        if (input.isEmpty())
            return usageError(QStringLiteral("An empty file name was given."));
        commandLine.inputs.append(absoluteNativePath(input, currentFolder));
    }

    const bool listing = parser.isSet(ListInputsOption);
    // With neither --convert nor --list-inputs the window opens. If a batch-only option is set,
    // the error names the first one in BatchOnlyOptions' order, not the first on the command line.
    if (!parser.isSet(ConvertOption) && !listing) {
        for (const QString &option : BatchOnlyOptions) {
            if (parser.isSet(option))
                return usageError(QStringLiteral("--%1 works only with --convert.").arg(option));
        }
        commandLine.action = CommandLine::Action::OpenWindow;
        return commandLine;
    }

    // The list takes the conversion's options as they are, so a conversion's command line with
    // --list-inputs added shows what it would convert.
    commandLine.action = listing ? CommandLine::Action::ListInputs : CommandLine::Action::Convert;
    // A reference, so every assignment below lands in the returned commandLine.
    BatchOptions &batch = commandLine.batch;
    if (parser.isSet(FilesFromOption)) {
        const QString list = parser.value(FilesFromOption);
        if (list.isEmpty())
            return usageError(QStringLiteral("--files-from needs a file, or - for standard input."));
        // "-" stays as it is and means standard input; any other name is resolved against
        // currentFolder here.
        batch.filesFrom = list == QLatin1String("-") ? list : absoluteNativePath(list, currentFolder);
    }
    batch.nullSeparated = parser.isSet(NullOption);
    // --null without --files-from is still accepted with --list-inputs, because there it shapes
    // the names printed.
    if (batch.nullSeparated && batch.filesFrom.isEmpty() && !listing)
        return usageError(QStringLiteral("--null works only with --files-from or --list-inputs."));
    // The inputs may come from --files-from alone. The message names whichever of --convert or
    // --list-inputs started the run.
    if (commandLine.inputs.isEmpty() && batch.filesFrom.isEmpty())
        return usageError(QStringLiteral("--%1 needs at least one file or folder.")
                              .arg(listing ? ListInputsOption : ConvertOption));
    if (parser.isSet(ShardOption)) {
        // "2/8" splits into "2" and "8", giving index 2 and count 8. Both "3" and "2/8/1" give a
        // part count other than 2, so both Ok flags stay false and the value is refused. "0/4" and
        // "5/4" pass the number check but fail the range check.
        const QStringList parts = parser.value(ShardOption).split(QLatin1Char('/'));
        bool indexOk = false;
        bool countOk = false;
        const int index = parts.size() == 2 ? parts.at(0).toInt(&indexOk) : 0;
        const int count = parts.size() == 2 ? parts.at(1).toInt(&countOk) : 0;
        if (!indexOk || !countOk || count < 1 || index < 1 || index > count)
            return usageError(QStringLiteral("--shard takes K/N with 1 <= K <= N, such as 2/8."));
        batch.shardIndex = index;
        batch.shardCount = count;
    }
    if (parser.isSet(JobsOption)) {
        bool ok = false;
        // toInt gives ok false for text that is not a number. 0 and negatives are refused, so jobs
        // stays 0 (one per core) only when the option is absent.
        const int jobs = parser.value(JobsOption).toInt(&ok);
        if (!ok || jobs < 1)
            return usageError(QStringLiteral("--jobs takes a number of converters, 1 or more."));
        batch.jobs = jobs;
    }
    batch.separate = parser.isSet(SeparateOption);
    batch.autosize = parser.isSet(AutosizeOption);
    batch.beside = parser.isSet(BesideOption);
    batch.quiet = parser.isSet(QuietOption);
    if (batch.beside && parser.isSet(OutputOption))
        return usageError(QStringLiteral("--output and --beside cannot be used together."));
    // With --beside, outputFolder stays empty. Otherwise it is --output's value, or currentFolder
    // when --output is absent.
    if (!batch.beside) {
        const QString output = parser.isSet(OutputOption) ? parser.value(OutputOption) : currentFolder;
        // An explicitly empty --output value is refused here.
        if (output.isEmpty())
            return usageError(QStringLiteral("--output needs a folder."));
        batch.outputFolder = absoluteNativePath(output, currentFolder);
        const QFileInfo folder(batch.outputFolder);
        // A listing writes no documents, so it accepts an output folder that is missing. A
        // conversion is refused at once, and the message tells a missing path from one that is not
        // a folder.
        if (!folder.isDir() && !listing)
            return usageError(QStringLiteral("The output folder %1 %2.")
                                  .arg(batch.outputFolder, folder.exists() ? QStringLiteral("is not a folder")
                                                                           : QStringLiteral("does not exist")));
    }
    if (parser.isSet(ExtensionOption)) {
        QString extension = parser.value(ExtensionOption);
        // ".tif" is what many people type for "tif".
        if (extension.startsWith(QLatin1Char('.')))
            extension.remove(0, 1);
        if (extension.isEmpty())
            return usageError(QStringLiteral("--extension needs an extension such as tif, or * for every file."));
        batch.extension = extension;
    }
    if (parser.isSet(BilevelOption)) {
        // An empty optional means the text was neither png nor jpeg.
        const std::optional<BilevelFormat> bilevel = parseBilevelFormat(parser.value(BilevelOption));
        if (!bilevel)
            return usageError(QStringLiteral("--bilevel takes png or jpeg."));
        batch.bilevelPages = *bilevel;
    }
    if (parser.isSet(ExistingOption)) {
        // Compared in lower case, so "SKIP" is accepted. The user-facing word "number" maps to
        // KeepBoth.
        const QString existing = parser.value(ExistingOption).toLower();
        if (existing == QLatin1String("replace"))
            batch.existing = ExistingDocuments::Replace;
        else if (existing == QLatin1String("skip"))
            batch.existing = ExistingDocuments::Skip;
        else if (existing == QLatin1String("number"))
            batch.existing = ExistingDocuments::KeepBoth;
        else
            return usageError(QStringLiteral("--existing takes replace, skip or number."));
    }
    if (parser.isSet(OcrOption)) {
        // Refused now: no page could have its text without the language's data.
        const QString problem = languageProblem(parser.value(OcrOption));
        if (!problem.isEmpty())
            return usageError(problem);
        batch.ocrLanguage = parser.value(OcrOption);
    }
    if (parser.isSet(OcrPlacementOption)) {
        const std::optional<TextPlacement> placement = parseTextPlacement(parser.value(OcrPlacementOption));
        if (!placement)
            return usageError(QStringLiteral("--ocr-placement takes after or under."));
        // Every value is read from the parser after the whole parse, so --ocr satisfies this check
        // wherever it stands on the command line.
        if (batch.ocrLanguage.isEmpty())
            return usageError(QStringLiteral("--ocr-placement places recognised text: give --ocr LANG as well."));
        batch.ocrPlacement = *placement;
    }
    batch.mirror = parser.isSet(MirrorOption);
    // Both mirror checks rely on separate and beside having been read above.
    if (batch.mirror && !batch.separate)
        return usageError(QStringLiteral("--mirror works only with --separate."));
    if (batch.mirror && batch.beside)
        return usageError(QStringLiteral("--mirror and --beside cannot be used together."));
    if (parser.isSet(NameOption)) {
        QString name = parser.value(NameOption);
        // --name with --separate is refused before the name itself is looked at.
        if (batch.separate)
            return usageError(QStringLiteral("--name names the combined document; --separate names each after its file."));
        // Refuses any folder part, checking '/' and also the native separator, so "a\b.doc" is
        // refused on Windows. It also refuses the names "." and "..".
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QDir::separator())
            || name == QLatin1String(".") || name == QLatin1String(".."))
            return usageError(QStringLiteral("--name takes a file name without a folder, such as scans.doc."));
        // The suffix check ignores case: "scans" becomes "scans.doc", "Scans.DOC" is kept as it
        // is, and "scans.docx" becomes "scans.docx.doc".
        if (!name.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive))
            name += QStringLiteral(".doc");
        batch.documentName = name;
    }
    if (parser.isSet(ReportOption)) {
        const QString report = parser.value(ReportOption);
        if (report.isEmpty())
            return usageError(QStringLiteral("--report needs a file, or - for standard output."));
        // As with --files-from, "-" is kept to mean standard output and any other name is resolved
        // against currentFolder.
        batch.report = report == QLatin1String("-") ? report : absoluteNativePath(report, currentFolder);
    }
    return commandLine;
}

QString commandLineHelp()
{
    // Uses the same describeOptions as parseCommandLine, so the help lists exactly the options
    // that parsing accepts.
    QCommandLineParser parser;
    describeOptions(parser);
    return parser.helpText();
}

} // namespace kestrune
