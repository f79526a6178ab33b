#pragma once

#include "convert/bilevelformat.h"
#include "convert/runchoices.h"
#include "convert/textplacement.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

// What a run does with documents that would be saved over files that existed before it started.
enum class ExistingDocuments {
    Replace,  // save over them
    KeepBoth, // give each new document the next free name: "convert_result (2).doc"
    Cancel,   // convert nothing
    Skip,     // leave each of them, and convert nothing for it (the command line's reruns)
};

// Everything a run is asked to do, built once by the window or the command line before the run.
struct ConversionRequest
{
    // The files, the mode, autosize and where documents go: what a person may still change while
    // the run goes on, read by the run at its moments.
    std::shared_ptr<const RunChoices> choices = std::make_shared<RunChoices>();
    BilevelFormat bilevelPages = BilevelFormat::Jpeg;
    // The language of the text recognised on each page (Tesseract's "eng", "deu+eng"); "" for
    // pictures only.
    QString recognitionLanguage;
    // Where the recognised text goes: after each page's picture, or under it.
    TextPlacement textPlacement = TextPlacement::AfterPage;
    // How many converters may work at once; 0 lets the run use one per core.
    int converterLimit = 0;
    // What to do with documents that exist already; unset: the observer is asked once before the run.
    std::optional<ExistingDocuments> existingDocuments;
    // Each document on the disk before it takes its name, for runs whose report or rerun trusts
    // every document it finds named: a failing machine then leaves none empty under its name.
    bool syncDocuments = false;
    // The file name of the combined document.
    QString combinedDocumentName = QStringLiteral("convert_result.doc");
    // The folder of one file's own document when documents go to the chosen folder; unset: that
    // folder itself. The command line's --mirror keeps each input's place below it.
    std::function<QString(const QString &outputFolder, const QString &tiffPath)> separateDocumentFolder;
};

} // namespace kestrune
