#pragma once

#include "document/ooxmlparts.h"
#include "document/pagesetup.h"
#include "document/wordsession.h"

#include <QList>

#include <memory>

namespace kestrune {

class PrivateFolder;

// Writes the Word document itself (Office Open XML) behind the session's operations.
// Each picture (JPEG or PNG) is kept in a private staging folder from addPicture until the
// document is discarded, and only copied into the package while saving, so memory does not grow
// with pages. The staging folder is made when the first picture or save needs it and kept for
// the next document of the same start, so a document that never gets a picture needs no
// temporary folder, and a run without one reports that once, not once more for each document.
class DocumentWriter : public WordSession
{
public:
    explicit DocumentWriter(const PageSetup &page = PageSetup::forSystemLocale());
    ~DocumentWriter() override;

    void start() override;
    void addDocument() override;
    void addPicture(const QString &fileName, bool linkToFile, bool saveWithDocument) override;
    void setPictureDescription(const QString &text) override;
    void setPictureHeight(qint16 points) override;
    void setPictureWidth(qint16 points) override;
    void insertBreak(qint16 type) override;
    void saveAs(const QString &fileName) override;
    void quit() override;
    void abandonSavesOn(std::stop_token stop) override { m_saveStop = std::move(stop); }

private:
    void discardDocument();
    void requireDocument(const QString &action) const;
    PrivateFolder &staging(const QString &action);
    DocumentItem &lastPicture(const QString &action);
    // Sets the last picture's height or width (extentEmu names which) from points.
    void setPictureExtent(const QString &dimension, qint16 points, qint64 DocumentItem::*extentEmu);
    QString stagedPicturePath(const DocumentItem &picture) const;
    void writePackage(const QString &target);

    PageSetup m_page;
    bool m_started = false;
    bool m_documentOpen = false;
    std::unique_ptr<PrivateFolder> m_staging; // made on first need, dropped by start() and quit()
    QList<DocumentItem> m_items;
    qint32 m_pictureCount = 0;
    qsizetype m_lastPicture = -1;
    std::stop_token m_saveStop;
};

} // namespace kestrune
