#pragma once

#include "convert/conversionrequest.h"
#include "convert/finalmessage.h"
#include "convert/runobserver.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kestrune {

// The window as the conversion run sees it: the list and options set by the caller, handed to the
// run as the window's request, and a record of everything the run told it.
struct FakeWindow : RunObserver
{
    QStringList items;
    bool combine = true, autosize = false, toFolder = true, besideOriginal = false;
    QString folder;
    BilevelFormat bilevel = BilevelFormat::Jpeg;
    QString language; // of each page's recognised text; "" for pictures only
    TextPlacement placement = TextPlacement::AfterPage;
    int converters = 0;
    QList<double> progress;
    QStringList progressTexts;
    QList<bool> busyStates;
    QStringList messages;
    // The outcome of every file the run finished, in the order it told them.
    std::vector<FileOutcome> finished;
    // Called on every progress update, so a caller can act in the middle of a run.
    std::function<void()> duringProgress;
    // The answer to the question about existing documents, and the lists it was asked with.
    ExistingDocuments existingAnswer = ExistingDocuments::Replace;
    QList<QStringList> existingAsked;
    // What the run reads of the list and options, as the window keeps it.
    std::shared_ptr<RunChoices> choices = std::make_shared<RunChoices>();

    // The request "Start Converting" gives a run now.
    ConversionRequest request()
    {
        choicesChanged();
        ConversionRequest request;
        request.choices = choices;
        request.bilevelPages = bilevel;
        request.recognitionLanguage = language;
        request.textPlacement = placement;
        request.converterLimit = converters;
        return request;
    }
    // What the window does when a control changes: the run reads the list and options as they
    // are now from its next read on.
    void choicesChanged()
    {
        choices->setFiles(items);
        choices->setCombine(combine);
        choices->setAutosize(autosize);
        choices->setDestination(toFolder         ? Destination::ChosenFolder
                                : besideOriginal ? Destination::BesideOriginal
                                                 : Destination::Nowhere);
        choices->setOutputFolder(folder);
    }

    void progressChanged(double percent, const QString &text) override
    {
        progress << percent;
        progressTexts << text;
        if (duringProgress)
            duringProgress();
    }
    void busyChanged(bool busy) override { busyStates << busy; }
    void showMessage(const QString &text) override { messages << text; }
    // The closing box as the window shows it, among the other messages.
    void runEnded(const RunSummary &summary) override
    {
        if (!summary.stopped)
            messages << finalMessage(summary);
    }
    void fileFinished(const FileOutcome &outcome) override { finished.push_back(outcome); }
    ExistingDocuments askAboutExistingDocuments(const QStringList &paths) override
    {
        existingAsked << paths;
        return existingAnswer;
    }
};

} // namespace kestrune
