#pragma once

#include "document/documentitemfile.h"
#include "document/ooxmlparts.h"
#include "document/pagesetup.h"
#include "document/wordsession.h"

#include <QTemporaryDir>

#include <memory>

namespace kestrune {

class PackageFile;
class PrivateFolder;

// Writes the Word document itself (Office Open XML) behind the session's operations.
// When the place of the save is known before the first picture (expectSaveAs), each picture
// (JPEG or PNG) goes into the package there as it is inserted, and the save adds only the
// document's own parts and renames the package into place. Each picture is also kept in a private
// staging folder (a second name of its file, no copy) from addPicture until the document is
// discarded, so a document can be saved again, or after a failed save, from the staged pictures;
// without an expected place every save is written that way. The document's items and text go to
// files in the staging folder until the save, so memory does not grow with pages or their text.
// The staging folder is made when the first item or save needs it and kept for the next document
// of the same start, so a run without one reports that once, not once more for each document.
// It is made inside the folder given by keepWorkFilesIn, else as a private folder of its own in
// the system's temporary folder.
class DocumentWriter : public WordSession
{
public:
    explicit DocumentWriter(const PageSetup &page = PageSetup::forSystemLocale());
    ~DocumentWriter() override;

    void start() override;
    void addDocument() override;
    void addPicture(const QString &fileName) override;
    void setPictureDescription(const QString &text) override;
    void setPictureWords(const PageWords &words, const QString &language) override;
    void setPictureHeight(qint16 points) override;
    void setPictureWidth(qint16 points) override;
    void insertPageBreak() override;
    void addText(const QStringList &paragraphs, const QString &language) override;
    void saveAs(const QString &fileName) override;
    QString saveAsFreeName(const QString &fileName, const NameChooser &nextName) override;
    void expectSaveAs(const QString &fileName) override;
    void keepWorkFilesIn(const QString &folder) override;
    void quit() override;
    void abandonSavesOn(std::stop_token stop) override { m_saveStop = std::move(stop); }
    void syncSavesToDisk() override { m_syncSaves = true; }

private:
    void discardDocument();
    void requireDocument(const QString &action) const;
    // Makes the staging folder when there is none yet; throws AppError saying why it cannot.
    void requireStaging(const QString &action);
    void dropStaging();
    DocumentItem &lastPicture(const QString &action);
    // The open document's items, made in the staging folder on first need; throws AppError.
    DocumentItemFile &items(const QString &action);
    // Gives the open document's items in order (none before the first); throws AppError.
    void forEachItem(DocumentItemFile::AltTexts altTexts, const ooxml::ItemVisitor &visit);
    // Sets the last picture's height or width (extentEmu names which) from points.
    void setPictureExtent(const QString &dimension, qint16 points, qint64 DocumentItem::*extentEmu);
    QString stagedPicturePath(const DocumentItem &picture) const;
    // Both saves; nextName as saveAsFreeName takes it, none to replace what holds the name.
    QString save(const QString &fileName, const NameChooser &nextName);
    QString writePackage(const QString &target, const NameChooser &nextName);
    void writeParts(PackageFile &package, const QString &target);
    // Adds the picture to the package being written where the document is expected to go; false
    // when there is none.
    bool streamPicture(const DocumentItem &picture, const QString &fileName);

    PageSetup m_page;
    QString m_textLanguage; // of every text run; one run recognises in one language
    bool m_started = false;
    bool m_documentOpen = false;
    QString m_workFolder;                     // where staging goes; "" for a private folder of its own
    // Made on first need, dropped by start() and quit(): inside m_workFolder, or a private folder.
    std::unique_ptr<QTemporaryDir> m_staging;
    std::unique_ptr<PrivateFolder> m_privateStaging;
    QString m_stagingPath;
    QString m_expectedPath;                   // where the document is expected to be saved
    std::unique_ptr<PackageFile> m_stream;    // the package being written there
    bool m_allStaged = true;                  // every picture has its staged file
    std::unique_ptr<DocumentItemFile> m_items; // in the staging folder
    qint32 m_pictureCount = 0;
    bool m_anyPng = false;
    bool m_anyWords = false; // some picture has words laid under it
    std::stop_token m_saveStop;
    bool m_syncSaves = false;
};

} // namespace kestrune
