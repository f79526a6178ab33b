#pragma once

#include "convert/conversionrun.h"
#include "convert/finalmessage.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

namespace kestrune {

// The window as the conversion run sees it: options and list set by the caller, and a record of
// everything the run showed.
struct FakeRunControls : RunControls
{
    QStringList items;
    bool combine = true, autosize = false, toFolder = true, besideOriginal = false;
    QString folder;
    QList<double> progress;
    QStringList progressTexts;
    QList<bool> busyStates;
    QStringList messages;
    BilevelFormat bilevel = BilevelFormat::Jpeg;
    QString language; // of each page's recognised text; "" for pictures only
    int converters = 0;
    // The outcome of every file the run finished, in the order it told them.
    std::vector<FileOutcome> finished;
    // Called on every progress update, so a caller can act in the middle of a run.
    std::function<void()> duringProgress;
    // The answer to the question about existing documents, and the lists it was asked with.
    ExistingDocuments existingAnswer = ExistingDocuments::Replace;
    QList<QStringList> existingAsked;
    // What a save does with a name taken during a run that asked nothing.
    ExistingDocuments nameTakenDuringRun = ExistingDocuments::KeepBoth;

    int itemCount() const override { return int(items.size()); }
    QString itemText(int i) const override { return items.value(i - 1); }
    bool combineSelected() const override { return combine; }
    bool autosizeSelected() const override { return autosize; }
    bool saveToFolderSelected() const override { return toFolder; }
    bool saveBesideOriginalSelected() const override { return besideOriginal; }
    QString outputFolderText() const override { return folder; }
    void setProgress(double percent, const QString &text) override
    {
        progress << percent;
        progressTexts << text;
        if (duringProgress)
            duringProgress();
    }
    void setBusy(bool busy) override { busyStates << busy; }
    void showMessage(const QString &text) override { messages << text; }
    // The closing box as the window shows it, among the other messages.
    void runEnded(const RunSummary &summary) override
    {
        if (!summary.stopped)
            messages << finalMessage(summary);
    }
    BilevelFormat bilevelPages() const override { return bilevel; }
    QString recognitionLanguage() const override { return language; }
    int converterLimit() const override { return converters; }
    void fileFinished(const FileOutcome &outcome) override { finished.push_back(outcome); }
    ExistingDocuments askAboutExistingDocuments(const QStringList &paths) override
    {
        existingAsked << paths;
        return existingAnswer;
    }
    ExistingDocuments whenNameTakenDuringRun() const override { return nameTakenDuringRun; }
};

} // namespace kestrune
