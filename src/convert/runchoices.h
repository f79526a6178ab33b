#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace kestrune {

// Where a run saves its documents.
enum class Destination {
    ChosenFolder,   // the output folder
    BesideOriginal, // each input's own folder
    Nowhere,        // neither is chosen (a store edited by hand may clear both): no document has a place
};

// The choices a person may still change while a run goes on, as the run reads them at its
// moments: the list at each file, the mode at the start, where documents go at each document,
// autosize at each page. The window sets them as its controls change; the run reads them from its
// own thread without waiting for the window. Every read and change is whole under one lock.
class RunChoices
{
public:
    struct Values
    {
        QStringList files;
        bool combine = true; // one document for all files, else one per file
        bool autosize = false;
        Destination destination = Destination::ChosenFolder;
        QString outputFolder; // as typed: "~" stands for the home folder
    };

    RunChoices() = default;
    explicit RunChoices(Values values) : m_values(std::move(values)) {}
    RunChoices(const RunChoices &) = delete;
    RunChoices &operator=(const RunChoices &) = delete;

    Values values() const;
    QStringList files() const;
    bool combine() const;
    bool autosize() const;
    Destination destination() const;
    QString outputFolder() const;

    void setFiles(const QStringList &files);
    void setCombine(bool combine);
    void setAutosize(bool autosize);
    void setDestination(Destination destination);
    void setOutputFolder(const QString &folder);

private:
    mutable std::mutex m_mutex;
    Values m_values;
};

} // namespace kestrune
