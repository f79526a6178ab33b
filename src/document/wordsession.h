#pragma once

#include "document/pagewords.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <stop_token>

namespace kestrune {

// The seven document operations the conversion run uses, so the run can also be driven against a
// recording double. Every operation may throw AppError; the run reports each failure and goes on.
class WordSession
{
public:
    virtual ~WordSession() = default;

    virtual void start() = 0;
    virtual void addDocument() = 0;
    // Inserts the picture at the insertion point, saved with the document; the caller may delete
    // the file right after.
    virtual void addPicture(const QString &fileName) = 0;
    // Alt text of the picture inserted last, which screen readers announce.
    virtual void setPictureDescription(const QString &text) = 0;
    // Lays the page's recognised words under the picture inserted last, each at its place on the
    // picture, hidden by it: the page then looks like the picture alone, and its words can be
    // found, selected and read. The picture keeps its size and place, and takes its page alone.
    // The words are marked as written in `language`, as addText marks its text.
    virtual void setPictureWords(const PageWords &words, const QString &language) = 0;
    // Size of the picture inserted last, in points.
    virtual void setPictureHeight(qint16 points) = 0;
    virtual void setPictureWidth(qint16 points) = 0;
    // Inserts a page break at the insertion point.
    virtual void insertPageBreak() = 0;
    // Inserts text as paragraphs of the document's normal style at the insertion point, which then
    // stands at the end of the last of them. A paragraph holds no line break. The text is marked
    // as written in `language` (a BCP 47 tag such as "de-DE"; "" leaves it unmarked), so spelling
    // and reading aloud follow the page's language rather than the reader's.
    virtual void addText(const QStringList &paragraphs, const QString &language) = 0;
    // Saves the document under fileName, a full path.
    virtual void saveAs(const QString &fileName) = 0;
    // Gives the next name to try when a file holds taken; "" to try no other.
    using NameChooser = std::function<QString(const QString &taken)>;
    // Saves as saveAs does, but never over a file that holds the name when the document gets it:
    // then under the first free one of the names nextName gives in turn, and not at all when it
    // gives "". Returns the name the document was saved under, "" when none. A session that
    // cannot tell saves as saveAs does.
    virtual QString saveAsFreeName(const QString &fileName, const NameChooser &nextName)
    {
        Q_UNUSED(nextName);
        saveAs(fileName);
        return fileName;
    }
    // Says where the open document is going to be saved, before its first picture: a writer may
    // then write the document there, under a hidden name, while its pictures arrive, so the save
    // itself has little left to do. saveAs still decides; nothing is reported here.
    virtual void expectSaveAs(const QString &fileName) { Q_UNUSED(fileName); }
    // The folder where the session may keep its own working files (the run's working folder), so
    // that everything a run writes goes where the user's temporary folder is. Told after start().
    virtual void keepWorkFilesIn(const QString &folder) { Q_UNUSED(folder); }
    virtual void quit() = 0;

    // A save in progress when stop is requested is abandoned: saveAs throws and leaves neither a
    // partial file nor a changed earlier document. Sessions without long saves ignore it.
    virtual void abandonSavesOn(std::stop_token stop) { Q_UNUSED(stop); }
    // Each save reaches the disk before the document takes its name: a machine that fails at any
    // moment leaves a document whole or absent, never an empty file under its name that a report
    // calls converted or a rerun skips. Sessions without files of their own ignore it.
    virtual void syncSavesToDisk() {}
};

} // namespace kestrune
