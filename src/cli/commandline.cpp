#include "cli/commandline.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace kestrune {

namespace {

const QString ConvertOption = QStringLiteral("convert");
const QString SeparateOption = QStringLiteral("separate");
const QString AutosizeOption = QStringLiteral("autosize");
const QString OutputOption = QStringLiteral("output");
const QString BesideOption = QStringLiteral("beside");
const QString ExtensionOption = QStringLiteral("extension");
const QString QuietOption = QStringLiteral("quiet");
const QString BilevelOption = QStringLiteral("bilevel");
const QString HelpOption = QStringLiteral("help");
const QString VersionOption = QStringLiteral("version");

// The options that only mean something to a conversion without a window.
const QStringList BatchOnlyOptions{SeparateOption, AutosizeOption, OutputOption, BesideOption, ExtensionOption,
                                   QuietOption, BilevelOption};

void describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Turns TIFF files, single-page or multi-page, into Word documents, one picture per page.\n"
        "Without --convert the window opens with the files and folders added to its list."));
    parser.addOptions({
        {{QStringLiteral("h"), HelpOption}, QStringLiteral("Show this help and exit.")},
        {{QStringLiteral("v"), VersionOption}, QStringLiteral("Show the version and exit.")},
        {ConvertOption, QStringLiteral("Convert without a window; the window's settings are not used.")},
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
    });
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("TIFF files and folders (folders are searched with all folders below them)."),
                                 QStringLiteral("FILE|FOLDER..."));
}

CommandLine usageError(const QString &message)
{
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::UsageError;
    commandLine.error = message;
    return commandLine;
}

QString absoluteNativePath(const QString &path, const QString &currentFolder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(currentFolder).absoluteFilePath(path)));
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &currentFolder)
{
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(HelpOption))
        return CommandLine{CommandLine::Action::ShowHelp, {}, {}, {}};
    if (parser.isSet(VersionOption))
        return CommandLine{CommandLine::Action::ShowVersion, {}, {}, {}};

    CommandLine commandLine;
    for (const QString &input : parser.positionalArguments()) {
        if (input.isEmpty())
            return usageError(QStringLiteral("An empty file name was given."));
        commandLine.inputs.append(absoluteNativePath(input, currentFolder));
    }

    if (!parser.isSet(ConvertOption)) {
        for (const QString &option : BatchOnlyOptions) {
            if (parser.isSet(option))
                return usageError(QStringLiteral("--%1 works only with --convert.").arg(option));
        }
        commandLine.action = CommandLine::Action::OpenWindow;
        return commandLine;
    }

    commandLine.action = CommandLine::Action::Convert;
    if (commandLine.inputs.isEmpty())
        return usageError(QStringLiteral("--convert needs at least one file or folder."));
    BatchOptions &batch = commandLine.batch;
    batch.separate = parser.isSet(SeparateOption);
    batch.autosize = parser.isSet(AutosizeOption);
    batch.beside = parser.isSet(BesideOption);
    batch.quiet = parser.isSet(QuietOption);
    if (batch.beside && parser.isSet(OutputOption))
        return usageError(QStringLiteral("--output and --beside cannot be used together."));
    if (!batch.beside) {
        const QString output = parser.isSet(OutputOption) ? parser.value(OutputOption) : currentFolder;
        if (output.isEmpty())
            return usageError(QStringLiteral("--output needs a folder."));
        batch.outputFolder = absoluteNativePath(output, currentFolder);
        if (!QFileInfo(batch.outputFolder).isDir())
            return usageError(QStringLiteral("The output folder %1 does not exist.").arg(batch.outputFolder));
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
        const std::optional<BilevelFormat> bilevel = parseBilevelFormat(parser.value(BilevelOption));
        if (!bilevel)
            return usageError(QStringLiteral("--bilevel takes png or jpeg."));
        batch.bilevelPages = *bilevel;
    }
    return commandLine;
}

QString commandLineHelp()
{
    QCommandLineParser parser;
    describeOptions(parser);
    return parser.helpText();
}

} // namespace kestrune
