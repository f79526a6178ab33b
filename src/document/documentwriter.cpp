#include "document/documentwriter.h"

#include "core/apperror.h"
#include "core/nativepath.h"
#include "document/documentproperties.h"
#include "document/documenttime.h"
#include "document/packagefile.h"
#include "document/pictureinfo.h"
#include "util/filecopy.h"
#include "util/paths.h"
#include "util/privatefolder.h"
#include "util/volumeinfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrune {

namespace {

// A path in a message: as people read it.
QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(shownPath(path));
}

// The size Word gives a newly inserted picture: its physical size from its density, scaled down
// with its proportions kept where it would not fit between the margins.
void applyInsertedSize(const PictureInfo &info, const PageSetup &page, DocumentItem &picture)
{
    const double width = info.width * double(ooxml::EmuPerInch) / info.dpiX;
    const double height = info.height * double(ooxml::EmuPerInch) / info.dpiY;
    const double fitWidth = double(page.textWidthTwips()) * ooxml::EmuPerTwip;
    const double fitHeight = double(page.textHeightTwips()) * ooxml::EmuPerTwip;
    const double scale = std::min({1.0, fitWidth / width, fitHeight / height});
    // The bound keeps a picture scaled to the text area inside it despite rounding.
    picture.widthEmu = qBound<qint64>(1, qRound64(width * scale), qint64(fitWidth));
    picture.heightEmu = qBound<qint64>(1, qRound64(height * scale), qint64(fitHeight));
}

// Keeps the picture under the document's own name, since the caller deletes its file next.
// A hard link costs nothing; a copy serves where a link is not possible (another file system),
// unless copying is not wanted.
bool stagePictureFile(const QString &source, const QString &staged, bool copyIfNeeded, QString *error)
{
#ifdef Q_OS_UNIX
    if (::linkat(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD, QFile::encodeName(staged).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
        return true;
#endif
    if (!copyIfNeeded) {
        *error = QStringLiteral("no link could be made");
        return false;
    }
    return copyWorkFile(source, staged, error);
}

// Free space a folder keeps before a streamed picture's second name may hold its blocks there.
constexpr qint64 StagingReserveBytes = qint64(64) << 20;

bool hasRoomToKeep(const QString &folder)
{
    const qint64 free = freeBytes(folder);
    return free < 0 || free >= StagingReserveBytes;
}

// One entry at a time: a list of a long document's staged pictures would cost memory per page.
void removeFolderContent(const QString &folder)
{
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext())
        QFile::remove(entries.next());
}

} // namespace

DocumentWriter::DocumentWriter(const PageSetup &page) : m_page(page) {}

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::start()
{
    // A new start is a new, empty instance: whatever the previous one held is dropped.
    discardDocument();
    dropStaging();
    m_workFolder.clear();
    m_started = true;
}

void DocumentWriter::addDocument()
{
    if (!m_started)
        throw AppError(ErrorNumber::InvalidCall,
                       QStringLiteral("Cannot add a document: the document writer has not been started"));
    // The new document takes the insertion point; the previous one is dropped unsaved.
    discardDocument();
    m_documentOpen = true;
}

void DocumentWriter::addPicture(const QString &fileName)
{
    const QString action = QStringLiteral("insert the picture %1").arg(nativePath(fileName));
    requireDocument(action);

    const PictureInfo info = readPictureInfo(fileName);
    DocumentItem picture;
    picture.kind = DocumentItem::Kind::Picture;
    picture.pictureNumber = m_pictureCount + 1;
    picture.format = info.format;
    applyInsertedSize(info, m_page, picture);

    requireStaging(action);
    const bool streamed = streamPicture(picture, fileName);
    const QString staged = stagedPicturePath(picture);
    QString error;
    // A streamed picture is staged only where that costs no copy and its second name does not keep
    // space that the run's pages need: it is needed only to save again.
    const bool staging = !streamed || hasRoomToKeep(m_stagingPath);
    if (!staging || !stagePictureFile(fileName, staged, !streamed, &error)) {
        QFile::remove(staged);
        if (!streamed)
            throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot %1: %2").arg(action, error));
        m_allStaged = false;
    }
    items(action).append(picture);
    m_pictureCount = picture.pictureNumber;
    m_anyPng = m_anyPng || picture.format == PictureFormat::Png;
}

void DocumentWriter::setPictureDescription(const QString &text)
{
    lastPicture(QStringLiteral("set the picture's alt text")).description = text;
}

void DocumentWriter::setPictureWords(const PageWords &words, const QString &language)
{
    const QString action = QStringLiteral("lay the recognised words under the picture");
    DocumentItem &picture = lastPicture(action);
    if (words.isEmpty())
        return;
    if (words.width <= 0 || words.height <= 0)
        throw AppError(ErrorNumber::InvalidCall, QStringLiteral("Cannot %1: the words name no picture size").arg(action));
    items(action).attachText(picture, pageWordsLines(words));
    m_anyWords = true;
    if (!language.isEmpty())
        m_textLanguage = language;
}

void DocumentWriter::setPictureHeight(qint16 points)
{
    setPictureExtent(QStringLiteral("height"), points, &DocumentItem::heightEmu);
}

void DocumentWriter::setPictureWidth(qint16 points)
{
    setPictureExtent(QStringLiteral("width"), points, &DocumentItem::widthEmu);
}

void DocumentWriter::setPictureExtent(const QString &dimension, qint16 points, qint64 DocumentItem::*extentEmu)
{
    const QString action = QStringLiteral("set the picture %1 to %2 points").arg(dimension).arg(points);
    DocumentItem &picture = lastPicture(action);
    if (points <= 0)
        throw AppError(ErrorNumber::InvalidCall, QStringLiteral("Cannot %1: the value is out of range").arg(action));
    picture.*extentEmu = points * ooxml::EmuPerPoint;
}

void DocumentWriter::insertPageBreak()
{
    const QString action = QStringLiteral("insert a page break");
    requireDocument(action);
    DocumentItem item;
    item.kind = DocumentItem::Kind::PageBreak;
    items(action).append(item);
}

void DocumentWriter::addText(const QStringList &paragraphs, const QString &language)
{
    const QString action = QStringLiteral("insert text");
    requireDocument(action);
    DocumentItem item;
    item.kind = DocumentItem::Kind::Text;
    item.textLines = ooxml::textLines(paragraphs, m_page);
    items(action).append(item, paragraphs);
    if (!language.isEmpty())
        m_textLanguage = language;
}

void DocumentWriter::saveAs(const QString &fileName)
{
    save(fileName, {});
}

QString DocumentWriter::saveAsFreeName(const QString &fileName, const NameChooser &nextName)
{
    return save(fileName, nextName ? nextName : [](const QString &) { return QString(); });
}

QString DocumentWriter::save(const QString &fileName, const NameChooser &nextName)
{
    const QString action = QStringLiteral("save %1").arg(nativePath(fileName));
    requireDocument(action);
    if (fileName.isEmpty())
        throw AppError(ErrorNumber::PathNotFound, QStringLiteral("Cannot save the document: no file name was given"));
    // A name without its folder would land wherever the program happens to run.
    if (QFileInfo(fileName).isRelative())
        throw AppError(ErrorNumber::PathNotFound,
                       QStringLiteral("Cannot %1: the name does not say in which folder to save").arg(action));
    const QString target = QDir::cleanPath(fileName);

    const QFileInfo targetInfo(target);
    if (folderExists(target))
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot %1: a folder of that name exists").arg(action));
    // The read-only attribute protects a file from being saved over, as Word respects it.
    const std::optional<int> attributes = fileAttributes(target);
    if (!nextName && fileExistsOnDisk(target) && attributes && (*attributes & Attribute::ReadOnly))
        throw AppError(ErrorNumber::PermissionDenied, QStringLiteral("Cannot %1: the file is read-only").arg(action));
    const QString folder = targetInfo.absolutePath();
    if (!folderExists(folder))
        throw AppError(ErrorNumber::PathNotFound,
                       QStringLiteral("Cannot %1: %2 %3").arg(action, nativePath(folder),
                                                              fileExists(folder) ? QStringLiteral("is not a folder")
                                                                                  : QStringLiteral("does not exist")));
    return writePackage(target, nextName);
}

void DocumentWriter::expectSaveAs(const QString &fileName)
{
    // Only a document that has no picture yet, and a name that says its folder: anything else is
    // left to the save.
    if (!m_documentOpen || m_pictureCount > 0 || m_stream || QFileInfo(fileName).isRelative())
        return;
    m_expectedPath = QDir::cleanPath(fileName);
}

bool DocumentWriter::streamPicture(const DocumentItem &picture, const QString &fileName)
{
    if (!m_stream && !m_expectedPath.isEmpty()) {
        try {
            m_stream = std::make_unique<PackageFile>(m_expectedPath);
            if (m_syncSaves)
                m_stream->syncBeforeNaming();
        } catch (const AppError &) {
            // The folder cannot take the package now; the save says why, if it still cannot.
            m_expectedPath.clear();
        }
    }
    if (!m_stream)
        return false;
    try {
        m_stream->addFile(ooxml::mediaPartName(picture), fileName, true);
    } catch (const AppError &) {
        // The package there is broken (a full disk, say); the pictures staged so far still make
        // the document, and this one is staged as without a package.
        m_stream.reset();
        m_expectedPath.clear();
        return false;
    }
    return true;
}

void DocumentWriter::quit()
{
    if (!m_started)
        throw AppError(ErrorNumber::InvalidCall,
                       QStringLiteral("Cannot quit: the document writer has not been started"));
    discardDocument();
    dropStaging();
    m_started = false;
}

void DocumentWriter::discardDocument()
{
    m_stream.reset();
    m_items.reset();
    m_expectedPath.clear();
    m_allStaged = true;
    // The staged pictures go; the folder stays for the next document.
    if (m_privateStaging)
        m_privateStaging->clear();
    else if (m_staging)
        removeFolderContent(m_stagingPath);
    m_documentOpen = false;
    m_pictureCount = 0;
    m_anyPng = false;
    m_anyWords = false;
}

void DocumentWriter::requireDocument(const QString &action) const
{
    if (!m_started)
        throw AppError(ErrorNumber::InvalidCall,
                       QStringLiteral("Cannot %1: the document writer has not been started").arg(action));
    if (!m_documentOpen)
        throw AppError(ErrorNumber::InvalidCall, QStringLiteral("Cannot %1: no document is open").arg(action));
}

void DocumentWriter::keepWorkFilesIn(const QString &folder)
{
    // Pictures staged so far stay where they are until the writer starts again.
    if (!m_staging && !m_privateStaging)
        m_workFolder = folder;
}

void DocumentWriter::requireStaging(const QString &action)
{
    if (m_staging || m_privateStaging)
        return;
    if (!m_workFolder.isEmpty()) {
        // The run's working folder is private and claimed already: a plain folder inside it is enough.
        auto staging = std::make_unique<QTemporaryDir>(m_workFolder + QStringLiteral("/document-XXXXXX"));
        if (!staging->isValid())
            throw AppError(ErrorNumber::PathFileAccess,
                           QStringLiteral("Cannot %1: cannot create a folder in %2: %3")
                               .arg(action, nativePath(m_workFolder), staging->errorString()));
        m_stagingPath = staging->path();
        m_staging = std::move(staging);
        return;
    }
    auto staging = std::make_unique<PrivateFolder>(temporaryFolderCandidates(QString()), QStringLiteral("document"));
    if (!staging->isValid())
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot %1: cannot create a folder %2").arg(action, staging->errorString()));
    m_stagingPath = staging->path();
    m_privateStaging = std::move(staging);
}

void DocumentWriter::dropStaging()
{
    m_staging.reset();
    m_privateStaging.reset();
    m_stagingPath.clear();
}

DocumentItem &DocumentWriter::lastPicture(const QString &action)
{
    requireDocument(action);
    DocumentItem *picture = m_items ? m_items->lastPicture() : nullptr;
    if (!picture)
        throw AppError(ErrorNumber::InvalidCall,
                       QStringLiteral("Cannot %1: no picture has been inserted").arg(action));
    return *picture;
}

DocumentItemFile &DocumentWriter::items(const QString &action)
{
    if (!m_items) {
        requireStaging(action);
        m_items = std::make_unique<DocumentItemFile>(m_stagingPath);
    }
    return *m_items;
}

void DocumentWriter::forEachItem(DocumentItemFile::AltTexts altTexts, const ooxml::ItemVisitor &visit)
{
    // A document that never got an item has no item file: nothing to give.
    if (m_items)
        m_items->forEach(visit, altTexts);
}

QString DocumentWriter::stagedPicturePath(const DocumentItem &picture) const
{
    return m_stagingPath + u'/' + QFileInfo(ooxml::mediaPartName(picture)).fileName();
}

QString DocumentWriter::writePackage(const QString &target, const NameChooser &nextName)
{
    if (m_stream) {
        // Written while the pictures arrived: only the document's own parts are left.
        const std::unique_ptr<PackageFile> stream = std::move(m_stream);
        m_expectedPath.clear();
        writeParts(*stream, target);
        return stream->commit(target, nextName);
    }
    if (!m_allStaged)
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot save %1: the pictures of this document were written into its first "
                                      "package only, and that package is gone")
                           .arg(nativePath(target)));
    // Pictures first, as a package written while they arrived holds them, so a document's bytes
    // never depend on the way it was written.
    PackageFile package(target);
    if (m_syncSaves)
        package.syncBeforeNaming();
    forEachItem(DocumentItemFile::AltTexts::Skipped, [&](const DocumentItem &item) {
        if (item.kind == DocumentItem::Kind::Picture)
            package.addFile(ooxml::mediaPartName(item), stagedPicturePath(item), true);
    });
    writeParts(package, target);
    return package.commit(target, nextName);
}

void DocumentWriter::writeParts(PackageFile &package, const QString &target)
{
    const auto source = [this](DocumentItemFile::AltTexts altTexts) -> ooxml::ItemSource {
        return [this, altTexts](const ooxml::ItemVisitor &visit) { forEachItem(altTexts, visit); };
    };
    const ooxml::ItemSource itemsWithAltTexts = source(DocumentItemFile::AltTexts::Read);
    const ooxml::ItemSource itemsWithoutAltTexts = source(DocumentItemFile::AltTexts::Skipped);
    DocumentProperties properties;
    properties.title = shownPath(QFileInfo(target).completeBaseName());
    properties.savedAt = documentTime();
    properties.pages = ooxml::pageCount(itemsWithoutAltTexts, m_page);

    package.abandonOn(m_saveStop);
    package.addData(QStringLiteral("[Content_Types].xml"), ooxml::contentTypes(m_anyPng));
    package.addData(QStringLiteral("_rels/.rels"), ooxml::packageRelationships());
    package.addData(QStringLiteral("docProps/core.xml"), ooxml::coreProperties(properties));
    package.addData(QStringLiteral("docProps/app.xml"), ooxml::appProperties(properties));
    // The two parts that grow with the pictures are written straight into the package.
    package.addStream(QStringLiteral("word/document.xml"), [&](QIODevice *device) {
        return ooxml::writeDocument(
            device, itemsWithAltTexts, m_page, [this](const DocumentItem &text) { return m_items->textOf(text); },
            m_anyWords, m_textLanguage);
    });
    package.addStream(QStringLiteral("word/_rels/document.xml.rels"), [&](QIODevice *device) {
        return ooxml::writeDocumentRelationships(device, itemsWithoutAltTexts);
    });
}

} // namespace kestrune
