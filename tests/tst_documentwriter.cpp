/*
 * Drives DocumentWriter through its calls (start, addDocument, addPicture with its description,
 * size, words and text, insertPageBreak, expectSaveAs, saveAs, saveAsFreeName, quit) and reads
 * each saved package back with libzip and QXmlStreamReader. The checks cover the flow of pictures,
 * breaks and text, picture sizes, the page setup, properties, zip dates and end records, and what
 * is left on disk. Errors arrive as AppError exceptions whose number and description the tests
 * compare. initTestCase points TMPDIR at the private folder m_temp; each row gets fresh out and
 * pictures folders there, and cleanup fails the row if anything else remains. opensInLibreOffice
 * renders the documents to count their pages and pictures.
 */
#include "fixtures/jpegwriter.h"
#include "fixtures/libreofficecheck.h"
#include "fixtures/smallmount.h"

#include "core/apperror.h"
#include "document/documentwriter.h"
#include "document/packagefile.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QHash>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <zip.h>

#include <ctime>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace kestrune;

namespace {

// Alt text with the characters XML must escape, as a file's name may hold them.
QString altText(int picture)
{
    // %1 is the picture's number from 1 in the order placed, so each shape's descr can be matched
    // to its place in the flow.
    return QStringLiteral("Page %1 of 3 from Q&A <draft> \"1\"").arg(picture);
}

// parseDocument matches elements by these namespace URIs, so whatever prefixes the document uses
// do not matter.
const QString WordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString DrawingNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString DrawingMainNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString PictureNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString RelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// EMU per point: 914400 EMU per inch over 72 points per inch gives 12700.
constexpr qint64 EmuPerPoint = 12700;

// stored is true when the member is kept without compression.
struct PackageEntry
{
    QByteArray data;
    bool stored = false;
};

// Every member of a zip package, read with libzip and checked for consistency.
QMap<QString, PackageEntry> readPackage(const QString &path)
{
    QMap<QString, PackageEntry> entries;
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open. An archive it refuses
    // yields an empty map, so every part then looks missing to the test.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        PackageEntry entry;
        entry.stored = stat.comp_method == ZIP_CM_STORE;
        // The buffer takes the stated uncompressed size; a short read then clears it, so a member
        // is either whole or empty.
        entry.data.resize(qsizetype(stat.size));
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (file) {
            if (zip_fread(file, entry.data.data(), stat.size) != zip_int64_t(stat.size))
                entry.data.clear();
            zip_fclose(file);
        }
        // Keyed by member name, so a repeated name would keep only the last member.
        entries.insert(QString::fromUtf8(stat.name), entry);
    }
    zip_close(archive);
    return entries;
}

// One drawing as parseDocument fills it: the ids of wp:docPr and pic:cNvPr, the alt text, the
// relationship id of the picture, and its size from wp:extent and a:ext. A value of -1 marks a
// size that was not found.
struct Shape
{
    QString docPrId;
    QString cNvPrId;
    QString descr;
    QString embed;
    qint64 extentCx = -1;
    qint64 extentCy = -1;
    qint64 extCx = -1;
    qint64 extCy = -1;
};

// The paragraphs of a page's text, with characters XML escapes.
const QStringList PageText{QStringLiteral("Minutes of the meeting"), QStringLiteral("Tea & <biscuits> were served.")};

// What a reader of word/document.xml sees: the running flow and the page.
struct ParsedDocument
{
    QStringList flow; // "picture", "break:page", "text:A paragraph's text", ...
    QList<Shape> shapes;
    // Counts every w:p start element, whether it holds a picture, text or nothing.
    int paragraphs = 0;
    // The page size and margins are kept as the attribute text, in twentieths of a point.
    QString pageWidth;
    QString pageHeight;
    QStringList margins; // top, right, bottom, left
    QString error;
};

ParsedDocument parseDocument(const QByteArray &xml)
{
    ParsedDocument parsed;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // Only start elements matter; end elements, text and comments are skipped.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView ns = reader.namespaceUri();
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        const auto number = [&attributes](const QString &attribute) {
            return attributes.value(attribute).toLongLong();
        };
        if (ns == WordNs && name == u"p") {
            ++parsed.paragraphs;
        } else if (ns == DrawingNs && name == u"inline") {
            parsed.flow.append(QStringLiteral("picture"));
            // Each wp:inline opens a new Shape, and the drawing elements after it fill that shape
            // until the next inline opens another.
            parsed.shapes.append(Shape{});
        } else if (ns == WordNs && name == u"t") {
            // readElementText consumes the text up to w:t's end element, so one entry per text
            // run.
            parsed.flow.append(QStringLiteral("text:") + reader.readElementText());
        } else if (ns == WordNs && name == u"br") {
            const QString type = attributes.value(WordNs, QStringLiteral("type")).toString();
            // A w:br without a type is recorded as break:line, so a plain line break cannot pass
            // for a page break.
            parsed.flow.append(QStringLiteral("break:") + (type.isEmpty() ? QStringLiteral("line") : type));
        } else if (ns == WordNs && name == u"pgSz") {
            parsed.pageWidth = attributes.value(WordNs, QStringLiteral("w")).toString();
            parsed.pageHeight = attributes.value(WordNs, QStringLiteral("h")).toString();
        } else if (ns == WordNs && name == u"pgMar") {
            for (const char *side : {"top", "right", "bottom", "left"})
                parsed.margins.append(attributes.value(WordNs, QLatin1String(side)).toString());
        } else if (!parsed.shapes.isEmpty()) {
            Shape &shape = parsed.shapes.last();
            if (ns == DrawingNs && name == u"extent") {
                shape.extentCx = number(QStringLiteral("cx"));
                shape.extentCy = number(QStringLiteral("cy"));
            } else if (ns == DrawingNs && name == u"docPr") {
                shape.docPrId = attributes.value(QStringLiteral("id")).toString();
                shape.descr = attributes.value(QStringLiteral("descr")).toString();
            } else if (ns == PictureNs && name == u"cNvPr") {
                shape.cNvPrId = attributes.value(QStringLiteral("id")).toString();
            } else if (ns == DrawingMainNs && name == u"blip") {
                shape.embed = attributes.value(RelationshipsNs, QStringLiteral("embed")).toString();
            } else if (ns == DrawingMainNs && name == u"ext") {
                shape.extCx = number(QStringLiteral("cx"));
                shape.extCy = number(QStringLiteral("cy"));
            }
        }
    }
    // An XML error is kept in error rather than failing here; the flow test checks it.
    if (reader.hasError())
        parsed.error = reader.errorString();
    return parsed;
}

// Relationship id -> package part name, for the relationships of word/document.xml.
QHash<QString, QString> parseDocumentRelationships(const QByteArray &xml)
{
    QHash<QString, QString> targets;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // Targets are relative to word/, so the prefix gives the package member name:
        // media/image1.jpg becomes word/media/image1.jpg. Id and Target are unqualified
        // attributes.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"Relationship")
            targets.insert(reader.attributes().value(QStringLiteral("Id")).toString(),
                           QStringLiteral("word/") + reader.attributes().value(QStringLiteral("Target")).toString());
    }
    return targets;
}

struct SavedDocument
{
    QMap<QString, PackageEntry> entries;
    ParsedDocument document;
    QHash<QString, QString> relationships;
};

// Missing parts come back from QMap::value as empty arrays, so a package libzip refuses still
// parses, to an empty result.
SavedDocument openSaved(const QString &path)
{
    SavedDocument saved;
    saved.entries = readPackage(path);
    saved.document = parseDocument(saved.entries.value(QStringLiteral("word/document.xml")).data);
    saved.relationships =
        parseDocumentRelationships(saved.entries.value(QStringLiteral("word/_rels/document.xml.rels")).data);
    return saved;
}

QStringList folderEntries(const QString &path)
{
    // Hidden and system entries are included, so a dot-named partial package or a staging folder
    // shows up. Sorting by name lets tests compare with sorted lists.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every element of a properties part as "prefix:name" -> text, and each element's xsi:type.
struct Properties
{
    QMap<QString, QString> values;
    QMap<QString, QString> types;
    QString error;
};

Properties parseProperties(const QByteArray &xml)
{
    // Elements of any other namespace get the prefix "?", so an element in an unexpected namespace
    // does not match a test's key.
    static const QMap<QString, QString> prefixes{
        {QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"), QStringLiteral("cp")},
        {QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc")},
        {QStringLiteral("http://purl.org/dc/terms/"), QStringLiteral("dcterms")},
        {QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"), QStringLiteral("ep")},
    };
    Properties properties;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // The root elements hold the properties and are skipped, so only their children are
        // recorded.
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() == u"coreProperties"
            || reader.name() == u"Properties")
            continue;
        const QString name = prefixes.value(reader.namespaceUri().toString(), QStringLiteral("?")) + u':'
                             + reader.name().toString();
        const QString type = reader.attributes()
                                 .value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("type"))
                                 .toString();
        if (!type.isEmpty())
            properties.types.insert(name, type);
        // A repeated element keeps the last text seen under its prefixed name.
        properties.values.insert(name, reader.readElementText());
    }
    if (reader.hasError())
        properties.error = reader.errorString();
    return properties;
}

// Attribute values of every element of one name in a package part, such as each Override's PartName.
QStringList attributeValues(const QByteArray &xml, const QString &element, const QString &attribute)
{
    QStringList values;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // Only the local name is compared, whatever the element's namespace.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element)
            values.append(reader.attributes().value(attribute).toString());
    }
    return values;
}

quint16 littleEndian16(const QByteArray &data, qsizetype at)
{
    // Each char is cast to quint8 first, so a byte of 0x80 or more does not sign-extend into the
    // high bits.
    return quint16(quint8(data[at]) | quint8(data[at + 1]) << 8);
}

quint32 littleEndian32(const QByteArray &data, qsizetype at)
{
    return quint32(littleEndian16(data, at)) | quint32(littleEndian16(data, at + 2)) << 16;
}

// The date and time (MS-DOS form) of every entry, read from the package's central directory and
// from each entry's local header, as "yyyy-MM-dd hh:mm:ss".
QStringList zipEntryTimes(const QByteArray &zip)
{
    // A DOS date holds the years since 1980 in bits 9 to 15, the month in 5 to 8 and the day in 0
    // to 4. A DOS time holds the hour in bits 11 to 15, the minute in 5 to 10 and half the seconds
    // in 0 to 4. E.g. date 0x0021 and time 0 give 1980-01-01 00:00:00.
    const auto dosTime = [](quint16 time, quint16 date) {
        return QStringLiteral("%1-%2-%3 %4:%5:%6")
            .arg(1980 + (date >> 9))
            .arg((date >> 5) & 15, 2, 10, QLatin1Char('0'))
            .arg(date & 31, 2, 10, QLatin1Char('0'))
            .arg(time >> 11, 2, 10, QLatin1Char('0'))
            .arg((time >> 5) & 63, 2, 10, QLatin1Char('0'))
            .arg((time & 31) * 2, 2, 10, QLatin1Char('0'));
    };
    QStringList times;
    const qsizetype end = zip.size() - 22; // the end record, without a comment
    // The end of central directory record must open with signature 0x06054b50 exactly 22 bytes
    // from the end, so a package with a comment, or one shorter than the record, gives "no end
    // record".
    if (end < 0 || littleEndian32(zip, end) != 0x06054b50)
        return {QStringLiteral("no end record")};
    // The central directory's start offset is at 16 in the end record and its 16-bit total count
    // of entries at 10.
    qsizetype at = littleEndian32(zip, end + 16);
    for (int i = 0; i < littleEndian16(zip, end + 10); ++i) {
        // Each central directory header opens with signature 0x02014b50; anything else ends the
        // list with a marker entry that fails the comparison.
        if (littleEndian32(zip, at) != 0x02014b50)
            return times << QStringLiteral("damaged central directory");
        // The central header holds the time at 12 and the date at 14; the local header, found
        // through the offset at 42, holds them at 10 and 12. So each member adds two times.
        times << dosTime(littleEndian16(zip, at + 12), littleEndian16(zip, at + 14));
        const qsizetype local = littleEndian32(zip, at + 42);
        times << dosTime(littleEndian16(zip, local + 10), littleEndian16(zip, local + 12));
        // A central header is 46 fixed bytes followed by the name, the extra field and the
        // comment, whose lengths are at 28, 30 and 32.
        at += 46 + littleEndian16(zip, at + 28) + littleEndian16(zip, at + 30) + littleEndian16(zip, at + 32);
    }
    return times;
}

} // namespace

class DocumentWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void flowOfPicturesAndBreaks_data();
    void flowOfPicturesAndBreaks();
    void pictureSize_data();
    void pictureSize();
    void pageOfTheDocument_data();
    void pageOfTheDocument();
    void operationsOutOfOrderFail_data();
    void operationsOutOfOrderFail();
    void saveReplacesAndRepeats();
    void saveUnderAFreeNameNeverReplaces_data();
    void saveUnderAFreeNameNeverReplaces();
    void packageEndRecordsCountEveryMember_data();
    void packageEndRecordsCountEveryMember();
    void failedSaveKeepsEarlierFile_data();
    void failedSaveKeepsEarlierFile();
    void stagingFolderIsRemoved();
    void stagingGoesIntoTheGivenWorkFolder();
    void expectedSaveLeavesOnlyTheDocument();
    void documentProperties();
    void sourceDateEpochMakesDocumentsReproducible_data();
    void sourceDateEpochMakesDocumentsReproducible();
    void pngPictures_data();
    void pngPictures();
    void nameWithoutFolderWritesNothing_data();
    void nameWithoutFolderWritesNothing();
    void wordsLieUnderTheirPicture();
    void opensInLibreOffice();

private:
    QString jpeg(int width, int height, double dpiX, double dpiY, bool noise = false);
    // A 1-bit PNG of the given size and density, as the converter writes a black-and-white page.
    QString png(int width, int height, double dpi);
    // Inserts a fresh picture per "picture" and a page break per "break", deleting each picture
    // file right after it is inserted, as the conversion run does; returns the pictures' bytes.
    QList<QByteArray> place(DocumentWriter &writer, const QStringList &flow);
    QString out(const QString &name) const { return m_out->filePath(name); }

    // m_out and m_pictures are recreated inside m_temp for each row by init and dropped by
    // cleanup.
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<QTemporaryDir> m_pictures;
    QTemporaryDir m_temp; // the system temporary folder while testing
    // Counts every picture made by this test object across rows, so each picture file gets its own
    // name; png also shifts its dot pattern by it.
    int m_shade = 0;
};

void DocumentWriterTest::initTestCase()
{
    // The writer stages pictures in the temporary folder; a private one shows what it leaves.
    QVERIFY(m_temp.isValid());
    // QDir::tempPath follows TMPDIR on Unix. The comparison fails the run if it does not, since
    // every later check of leftovers looks in m_temp.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
}

void DocumentWriterTest::init()
{
    // Both folders live inside m_temp, so cleanup's emptiness check also proves that resetting
    // them removed them.
    m_out = std::make_unique<QTemporaryDir>(m_temp.filePath(QStringLiteral("out-XXXXXX")));
    m_pictures = std::make_unique<QTemporaryDir>(m_temp.filePath(QStringLiteral("pictures-XXXXXX")));
    QVERIFY(m_out->isValid());
    QVERIFY(m_pictures->isValid());
}

void DocumentWriterTest::cleanup()
{
    // Once both folders are gone, anything still in m_temp was left by the writer, e.g. a staging
    // folder of a writer that was not quit.
    m_out.reset();
    m_pictures.reset();
    QCOMPARE(folderEntries(m_temp.path()), QStringList());
}

QString DocumentWriterTest::jpeg(int width, int height, double dpiX, double dpiY, bool noise)
{
    ++m_shade;
    const QString path = m_pictures->filePath(QStringLiteral("image%1.jpg").arg(m_shade));
    // An empty path is returned when the fixture cannot write the picture.
    if (!fixture::writeJpeg(path, width, height, dpiX, dpiY, m_shade, noise))
        return {};
    return path;
}

// With SOURCE_DATE_EPOCH two saves of the same pictures are the same bytes, dated by it in the
// document's properties and in every zip entry, in UTC whatever the machine's time zone.
void DocumentWriterTest::sourceDateEpochMakesDocumentsReproducible_data()
{
    QTest::addColumn<QByteArray>("epoch");
    QTest::addColumn<QString>("propertiesDate");
    QTest::addColumn<QString>("entryTime");
    // 1700000000 seconds is 2023-11-14 22:13:20 UTC; in Berlin, which the test sets as the zone,
    // that is 23:13:20, so a writer using local time would show the wrong hour.
    QTest::newRow("2023") << QByteArray("1700000000") << "2023-11-14T22:13:20Z" << "2023-11-14 22:13:20";
    QTest::newRow("summer time where the test runs") << QByteArray("1720000000") << "2024-07-03T09:46:40Z"
                                                     << "2024-07-03 09:46:40";
    // A zip entry cannot be dated before 1980.
    QTest::newRow("1970") << QByteArray("0") << "1970-01-01T00:00:00Z" << "1980-01-01 00:00:00";
}

void DocumentWriterTest::sourceDateEpochMakesDocumentsReproducible()
{
    QFETCH(QByteArray, epoch);
    QFETCH(QString, propertiesDate);
    QFETCH(QString, entryTime);
    const QByteArray zone = qgetenv("TZ");
    // The guard puts SOURCE_DATE_EPOCH and TZ back, or unsets them, even when a check returns
    // early; tzset makes the C library read TZ again.
    const auto restore = qScopeGuard([&] {
        qunsetenv("SOURCE_DATE_EPOCH");
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    qputenv("SOURCE_DATE_EPOCH", epoch);
    // Berlin is ahead of UTC all year, so any use of local time shows in the dates.
    qputenv("TZ", "Europe/Berlin");
    tzset();

    // Pictures of both formats and different densities are made once and placed in both saves.
    const QStringList pictures{jpeg(40, 30, 96, 96), png(64, 48, 200), jpeg(30, 40, 300, 300)};
    QList<QByteArray> saved;
    for (const QString &folder : {QStringLiteral("first"), QStringLiteral("second")}) {
        QVERIFY(QDir(m_out->path()).mkdir(folder));
        DocumentWriter writer(PageSetup::letter());
        writer.start();
        writer.addDocument();
        for (const QString &picture : pictures) {
            writer.addPicture(picture);
            writer.setPictureDescription(QStringLiteral("Page 1 of 1 from scan"));
        }
        // Both saves use the name scan.doc, in separate folders, so anything derived from the
        // name, such as the title, is the same in both.
        const QString target = out(folder + QStringLiteral("/scan.doc"));
        writer.saveAs(target);
        writer.quit();
        saved.append(fixture::readFile(target));
        // Three pictures give a package of nine members.
        QCOMPARE(readPackage(target).size(), 9);
    }
    QVERIFY(saved.at(0) == saved.at(1));

    const Properties core = parseProperties(readPackage(out(QStringLiteral("first/scan.doc")))
                                                .value(QStringLiteral("docProps/core.xml")).data);
    QCOMPARE(core.values.value(QStringLiteral("dcterms:created")), propertiesDate);
    QCOMPARE(core.values.value(QStringLiteral("dcterms:modified")), propertiesDate);
    // Nine members, each dated in its central header and in its local header, give 18 times, all
    // equal to the expected one.
    QCOMPARE(zipEntryTimes(saved.at(0)), QStringList(2 * 9, entryTime));
}

QString DocumentWriterTest::png(int width, int height, double dpi)
{
    ++m_shade;
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    // Every seventh row gets a dot in every fifth column, starting at a column offset that depends
    // on the row and m_shade, so no two pictures made in a run have the same bytes.
    for (int y = 0; y < height; y += 7)
        for (int x = (y + m_shade) % 5; x < width; x += 5)
            image.setPixel(x, y, 0);
    // QImage stores density in dots per metre, so dpi is divided by the metres in an inch and
    // rounded.
    image.setDotsPerMeterX(qRound(dpi / fixture::MetresPerInch));
    image.setDotsPerMeterY(qRound(dpi / fixture::MetresPerInch));
    const QString path = m_pictures->filePath(QStringLiteral("image%1.png").arg(m_shade));
    return image.save(path, "PNG") ? path : QString();
}

QList<QByteArray> DocumentWriterTest::place(DocumentWriter &writer, const QStringList &flow)
{
    QList<QByteArray> pictures;
    for (const QString &step : flow) {
        // Any step other than "break" and "text" places a picture.
        if (step == u"break") {
            writer.insertPageBreak();
            continue;
        }
        if (step == u"text") {
            // The text goes in with an empty second argument; every text step adds the same two
            // paragraphs of PageText.
            writer.addText(PageText, QString());
            continue;
        }
        // Every picture is a 40 x 30 JPEG at 96 dpi; its bytes are kept before the file is
        // deleted, so the test can compare the saved media byte for byte.
        const QString path = jpeg(40, 30, 96, 96);
        pictures.append(fixture::readFile(path));
        writer.addPicture(path);
        // Numbers pictures from 1 in the order placed, matching altText(i + 1) in
        // flowOfPicturesAndBreaks.
        writer.setPictureDescription(altText(int(pictures.size())));
        QFile::remove(path);
    }
    return pictures;
}

void DocumentWriterTest::flowOfPicturesAndBreaks_data()
{
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("flow");

    const QString picture = QStringLiteral("picture");
    const QString pageBreak = QStringLiteral("break:page");
    // The same document whether it is written as its pictures arrive (the place of the save is
    // known before) or all at once when saved.
    for (const bool expected : {false, true}) {
        const auto row = [expected](const char *name) {
            // newRow returns a reference to the new row; taking its address after streaming
            // expected into it lets each call site go on streaming through *row(...).
            return &(QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(expected ? "expected save: " : "", name)))
                     << expected);
        };
        *row("three pages of one file") << QStringList{picture, "break", picture, "break", picture}
                                         << QStringList{picture, pageBreak, picture, pageBreak, picture};
        *row("two one-page files combined") << QStringList{picture, picture} << QStringList{picture, picture};
        *row("one page") << QStringList{picture} << QStringList{picture};
        *row("no page") << QStringList() << QStringList();
        // Text stands in paragraphs of its own, on the page after its picture, none of them empty.
        *row("a page's text between pictures")
            << QStringList{picture, "break", "text", "break", picture}
            << QStringList{picture, pageBreak, "text:" + PageText[0], "text:" + PageText[1], pageBreak, picture};
        *row("text at the end") << QStringList{picture, "break", "text"}
                                << QStringList{picture, pageBreak, "text:" + PageText[0], "text:" + PageText[1]};
        // More items than the writer reads back from its item file at once.
        QStringList longSteps{picture};
        QStringList longFlow{picture};
        // Pages 2 to 700 add 699 breaks and 699 pictures, for 700 pictures in all.
        for (int page = 2; page <= 700; ++page) {
            longSteps << "break" << picture;
            longFlow << pageBreak << picture;
        }
        *row("seven hundred pages") << longSteps << longFlow;
    }
}

void DocumentWriterTest::flowOfPicturesAndBreaks()
{
    QFETCH(bool, expected);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, flow);

    DocumentWriter writer(PageSetup::letter());
    writer.start();
    writer.addDocument();
    const QString target = out(QStringLiteral("result.doc"));
    if (expected)
        writer.expectSaveAs(target);
    const QList<QByteArray> pictures = place(writer, steps);
    writer.saveAs(target);
    writer.quit();
    // Only the finished document may remain in the folder, not a partial package or a copy.
    QCOMPARE(folderEntries(m_out->path()), QStringList{QStringLiteral("result.doc")});

    const SavedDocument saved = openSaved(target);
    QVERIFY(saved.entries.contains(QStringLiteral("[Content_Types].xml")));
    QVERIFY(saved.entries.contains(QStringLiteral("_rels/.rels")));
    QVERIFY2(saved.document.error.isEmpty(), qPrintable(saved.document.error));
    QCOMPARE(saved.document.flow, flow);
    // A page break ends its paragraph; everything else stays in the paragraph of the insertion
    // point, but for text: a paragraph each, the first one after its break.
    const qsizetype textParagraphs = flow.filter(QRegularExpression(QStringLiteral("^text:"))).size();
    // E.g. the row with a page's text between pictures has two page breaks and two text
    // paragraphs: 1 + 2 + 2 - 1 = 4 paragraphs. The first text paragraph takes the place of the
    // paragraph that follows a break.
    QCOMPARE(saved.document.paragraphs,
             1 + flow.count(QStringLiteral("break:page")) + textParagraphs - (textParagraphs > 0 ? 1 : 0));

    // Every drawing object's id differs from every other one in the package.
    QSet<QString> ids;
    QStringList media;
    for (qsizetype i = 0; i < saved.document.shapes.size(); ++i) {
        const Shape &shape = saved.document.shapes[i];
        // Both ids of every shape go into one set, so a repeat in either kind or across kinds
        // shrinks it below twice the number of pictures.
        ids << shape.docPrId << shape.cNvPrId;
        QCOMPARE(shape.descr, altText(int(i) + 1));
        QVERIFY(shape.extentCx > 0 && shape.extentCy > 0);
        // The graphic's own size must equal the size the drawing takes in the text.
        QCOMPARE(shape.extCx, shape.extentCx);
        QCOMPARE(shape.extCy, shape.extentCy);
        const QString part = saved.relationships.value(shape.embed);
        QVERIFY2(part.startsWith(QStringLiteral("word/media/")), qPrintable(part));
        media.append(part);
        // The picture itself, byte for byte, although its file was deleted after inserting it.
        QCOMPARE(saved.entries.value(part).data, pictures[i]);
        // Pictures must be stored without compression.
        QVERIFY2(saved.entries.value(part).stored, qPrintable(part));
    }
    QCOMPARE(ids.size(), 2 * pictures.size());
    QVERIFY(!ids.contains(QString()));
    // Each picture has a media part of its own; a shared part would leave fewer distinct names.
    QCOMPARE(QSet<QString>(media.cbegin(), media.cend()).size(), pictures.size());
    qsizetype mediaEntries = 0;
    for (auto it = saved.entries.cbegin(); it != saved.entries.cend(); ++it)
        mediaEntries += it.key().startsWith(QStringLiteral("word/media/")) ? 1 : 0;
    // The package holds no media beyond the pictures placed.
    QCOMPARE(mediaEntries, pictures.size());
}

void DocumentWriterTest::pictureSize_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("dpiX");
    QTest::addColumn<double>("dpiY");
    QTest::addColumn<bool>("a4");
    QTest::addColumn<int>("heightPoints"); // set when > 0, then the width
    QTest::addColumn<int>("widthPoints");
    QTest::addColumn<qint64>("cx");
    QTest::addColumn<qint64>("cy");

    // The physical size from the density (EMU: 914400 per inch), whole when it fits.
    QTest::newRow("96 dpi") << QSize(200, 100) << 96.0 << 96.0 << false << 0 << 0 << qint64(1905000)
                            << qint64(952500);
    // 408 / 204 and 196 / 98 are both 2 inches, 1828800 EMU, so the unequal densities still give a
    // square.
    QTest::newRow("fax 204 x 98 dpi keeps its proportions")
        << QSize(408, 196) << 204.0 << 98.0 << false << 0 << 0 << qint64(1828800) << qint64(1828800);
    // Too large for the text area (6.5 x 9 inch on Letter): scaled down with the aspect kept.
    QTest::newRow("full fax page on Letter") << QSize(1728, 2200) << 204.0 << 196.0 << false << 0 << 0
                                             << qint64(5943600) << qint64(7875944);
    QTest::newRow("full fax page on A4") << QSize(1728, 2200) << 204.0 << 196.0 << true << 0 << 0
                                         << qint64(5731510) << qint64(7594901);
    // 800 x 2000 at 100 dpi is 8 x 20 inches; the height limit of 9 inches (8229600 EMU) scales by
    // 0.45, giving 3.6 inches (3291840 EMU) wide.
    QTest::newRow("tall page limited by height") << QSize(800, 2000) << 100.0 << 100.0 << false << 0 << 0
                                                 << qint64(3291840) << qint64(8229600);
    // A fixed size is taken as given, whatever the picture's own proportions.
    QTest::newRow("fixed 630 x 430 points") << QSize(1728, 2200) << 204.0 << 196.0 << false << 630 << 430
                                            << qint64(430 * EmuPerPoint) << qint64(630 * EmuPerPoint);
    QTest::newRow("fixed size on a wide picture") << QSize(300, 100) << 96.0 << 96.0 << true << 630 << 430
                                                  << qint64(430 * EmuPerPoint) << qint64(630 * EmuPerPoint);
}

void DocumentWriterTest::pictureSize()
{
    QFETCH(QSize, pixels);
    QFETCH(double, dpiX);
    QFETCH(double, dpiY);
    QFETCH(bool, a4);
    QFETCH(int, heightPoints);
    QFETCH(int, widthPoints);
    QFETCH(qint64, cx);
    QFETCH(qint64, cy);

    DocumentWriter writer(a4 ? PageSetup::a4() : PageSetup::letter());
    writer.start();
    writer.addDocument();
    // A picture before the one measured shows that the size goes to the last one only.
    writer.addPicture(jpeg(96, 96, 96, 96));
    writer.addPicture(jpeg(pixels.width(), pixels.height(), dpiX, dpiY));
    if (heightPoints > 0) {
        // The sizes are set right after the picture they apply to, height first, then width.
        writer.setPictureHeight(qint16(heightPoints));
        writer.setPictureWidth(qint16(widthPoints));
    }
    const QString target = out(QStringLiteral("sized.doc"));
    writer.saveAs(target);

    const ParsedDocument document = openSaved(target).document;
    QCOMPARE(document.shapes.size(), 2);
    // The first picture, 96 pixels at 96 dpi, stays one inch square, 914400 EMU, despite the size
    // given later.
    QCOMPARE(document.shapes[0].extentCx, qint64(914400));
    QCOMPARE(document.shapes[0].extentCy, qint64(914400));
    const Shape &shape = document.shapes[1];
    QCOMPARE(shape.extentCx, cx);
    QCOMPARE(shape.extentCy, cy);
    QCOMPARE(shape.extCx, cx);
    QCOMPARE(shape.extCy, cy);
}

void DocumentWriterTest::pageOfTheDocument_data()
{
    QTest::addColumn<PageSetup>("page");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");

    // Letter is 8.5 x 11 inches: 8.5 x 1440 = 12240 and 11 x 1440 = 15840 twentieths of a point;
    // A4 is 210 x 297 mm, 11906 x 16838.
    QTest::newRow("Letter") << PageSetup::letter() << QStringLiteral("12240") << QStringLiteral("15840");
    QTest::newRow("A4") << PageSetup::a4() << QStringLiteral("11906") << QStringLiteral("16838");
}

void DocumentWriterTest::pageOfTheDocument()
{
    QFETCH(PageSetup, page);
    QFETCH(QString, width);
    QFETCH(QString, height);

    DocumentWriter writer(page);
    writer.start();
    writer.addDocument();
    const QString target = out(QStringLiteral("page.doc"));
    writer.saveAs(target);

    const ParsedDocument document = openSaved(target).document;
    QCOMPARE(document.pageWidth, width);
    QCOMPARE(document.pageHeight, height);
    // Margins of 1440 are one inch on every side, which leaves Letter's text area of 6.5 x 9
    // inches.
    QCOMPARE(document.margins, QStringList(4, QStringLiteral("1440")));
}

void DocumentWriterTest::operationsOutOfOrderFail_data()
{
    QTest::addColumn<QStringList>("steps"); // the last one must fail
    QTest::addColumn<QString>("description");

    QTest::newRow("document before start") << QStringList{"addDocument"}
                                           << QStringLiteral("Cannot add a document: the document writer has not been started");
    QTest::newRow("picture before start") << QStringList{"picture"} << QStringLiteral("has not been started");
    QTest::newRow("picture without document") << QStringList{"start", "picture"}
                                              << QStringLiteral("no document is open");
    // The full description, including the 630 points asked for, is compared for this row.
    QTest::newRow("height without picture") << QStringList{"start", "addDocument", "height"}
                                            << QStringLiteral("Cannot set the picture height to 630 points: no picture has been inserted");
    QTest::newRow("width without picture") << QStringList{"start", "addDocument", "break", "width"}
                                           << QStringLiteral("no picture has been inserted");
    QTest::newRow("break before start") << QStringList{"break"} << QStringLiteral("has not been started");
    // After quit the writer counts as not started again, so a save fails as it would before start.
    QTest::newRow("save after quit") << QStringList{"start", "addDocument", "picture", "quit", "save"}
                                     << QStringLiteral("has not been started");
    QTest::newRow("save without document") << QStringList{"start", "save"} << QStringLiteral("no document is open");
    QTest::newRow("quit before start") << QStringList{"quit"}
                                       << QStringLiteral("Cannot quit: the document writer has not been started");
    QTest::newRow("quit twice") << QStringList{"start", "quit", "quit"} << QStringLiteral("has not been started");
    // The steps that name a missing file or a text file test addPicture's checks of the file
    // itself.
    QTest::newRow("missing picture") << QStringList{"start", "addDocument", "missingPicture"}
                                     << QStringLiteral("Cannot read the picture");
    QTest::newRow("picture that is no JPEG") << QStringList{"start", "addDocument", "textPicture"}
                                             << QStringLiteral("not a JPEG image");
    QTest::newRow("zero height") << QStringList{"start", "addDocument", "picture", "zeroHeight"}
                                 << QStringLiteral("out of range");
    QTest::newRow("save without name") << QStringList{"start", "addDocument", "namelessSave"}
                                       << QStringLiteral("no file name was given");
}

void DocumentWriterTest::operationsOutOfOrderFail()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, description);

    // A text file under a .jpg name: the writer must judge the content, not the extension.
    const QString textFile = m_pictures->filePath(QStringLiteral("notes.jpg"));
    QVERIFY(fixture::rewriteFile(textFile, "plain text"));
    const QString target = out(QStringLiteral("never.doc"));

    DocumentWriter writer(PageSetup::a4());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        // Each step has its own try, so a throw can be pinned to the step that raised it.
        try {
            if (step == u"start")
                writer.start();
            else if (step == u"addDocument")
                writer.addDocument();
            else if (step == u"picture")
                writer.addPicture(jpeg(20, 20, 96, 96));
            else if (step == u"missingPicture")
                writer.addPicture(m_pictures->filePath(QStringLiteral("gone.jpg")));
            else if (step == u"textPicture")
                writer.addPicture(textFile);
            else if (step == u"height")
                writer.setPictureHeight(630);
            else if (step == u"width")
                writer.setPictureWidth(430);
            else if (step == u"zeroHeight")
                writer.setPictureHeight(0);
            else if (step == u"break")
                writer.insertPageBreak();
            else if (step == u"save")
                writer.saveAs(target);
            else if (step == u"namelessSave")
                writer.saveAs(QString());
            else if (step == u"quit")
                writer.quit();
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            // A step that is not the last one must not throw, and the last one must.
            QVERIFY2(i + 1 < steps.size(), qPrintable(QStringLiteral("no error from ") + step));
        } catch (const AppError &error) {
            // An AppError from any step before the last one fails the row with that step's
            // description.
            QVERIFY2(i + 1 == steps.size(), qPrintable(step + QStringLiteral(": ") + error.description()));
            QVERIFY2(error.description().contains(description), qPrintable(error.description()));
            // Every such error carries a non-zero error number.
            QVERIFY(error.number() != 0);
        }
    }
    // No failing sequence may leave never.doc behind.
    QVERIFY(!QFileInfo::exists(target));
}

void DocumentWriterTest::saveReplacesAndRepeats()
{
    const QString target = out(QStringLiteral("result.doc"));
    // An existing file at the target is replaced by the save.
    QVERIFY(fixture::rewriteFile(target, "an older document"));

    DocumentWriter writer(PageSetup::letter());
    writer.start();
    writer.addDocument();
    place(writer, {QStringLiteral("picture")});
    writer.saveAs(target);
    QCOMPARE(openSaved(target).document.flow, QStringList{QStringLiteral("picture")});
    // The document stays open after a save: it can go on and be saved again, under another name.
    place(writer, {QStringLiteral("break"), QStringLiteral("picture")});
    const QString second = out(QStringLiteral("second.doc"));
    writer.saveAs(second);
    writer.quit();

    // The second save leaves the first file as it was: one picture, no break.
    QCOMPARE(openSaved(target).document.flow, QStringList{QStringLiteral("picture")});
    QCOMPARE(openSaved(second).document.flow,
             (QStringList{QStringLiteral("picture"), QStringLiteral("break:page"), QStringLiteral("picture")}));
    QCOMPARE(folderEntries(m_out->path()), (QStringList{QStringLiteral("result.doc"), QStringLiteral("second.doc")}));
    // A new file gets the permissions of any newly created file, not those of a private temporary file.
    QFile reference(out(QStringLiteral("reference")));
    QVERIFY(reference.open(QIODevice::WriteOnly));
    // QFile creates reference with the permissions the process's umask gives any new file.
    QCOMPARE(QFileInfo(second).permissions(), reference.permissions());
    reference.remove();
}

// A save under a free name gives the document the first name that no file holds at the moment
// of the rename, and replaces nothing: not another program's document, not a read-only one.
void DocumentWriterTest::saveUnderAFreeNameNeverReplaces_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QStringList>("taken");   // files holding names before the save
    QTest::addColumn<QStringList>("offered"); // what the chooser gives in turn, then ""
    QTest::addColumn<QString>("saved");       // "" when the document was not saved

    for (const bool streamed : {true, false}) {
        const char *how = streamed ? "written while placed" : "written at the save";
        // When result.doc is free the chooser's offer is never taken.
        QTest::addRow("%s: a free name", how) << streamed << QStringList() << QStringList{"result (2).doc"} << "result.doc";
        QTest::addRow("%s: taken, the next is free", how)
            << streamed << QStringList{"result.doc"} << QStringList{"result (2).doc"} << "result (2).doc";
        QTest::addRow("%s: taken twice", how) << streamed << QStringList{"result.doc", "result (2).doc"}
                                              << QStringList{"result (2).doc", "result (3).doc"} << "result (3).doc";
        // An empty offer list makes the chooser return an empty string at once, which ends the
        // search with nothing saved.
        QTest::addRow("%s: taken, no other name", how) << streamed << QStringList{"result.doc"} << QStringList() << "";
        // A trailing "!" marks a name whose file the test makes read-only; the mark is removed
        // before use.
        QTest::addRow("%s: taken by a read-only file", how)
            << streamed << QStringList{"result.doc!"} << QStringList{"result (2).doc"} << "result (2).doc";
    }
}

void DocumentWriterTest::saveUnderAFreeNameNeverReplaces()
{
    QFETCH(bool, streamed);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, offered);
    QFETCH(QString, saved);
    QStringList takenNames;
    for (QString name : taken) {
        // The "!" is removed before the name is used for the file and for the expected listing.
        const bool readOnly = name.endsWith(u'!');
        name.remove(u'!');
        takenNames << name;
        QVERIFY(fixture::rewriteFile(out(name), "another program's " + name.toUtf8()));
        if (readOnly)
            QVERIFY(QFile::setPermissions(out(name), QFileDevice::ReadOwner));
    }

    DocumentWriter writer(PageSetup::letter());
    writer.start();
    writer.addDocument();
    if (streamed)
        writer.expectSaveAs(out(QStringLiteral("result.doc")));
    place(writer, {QStringLiteral("picture")});
    // The chooser ignores the name it is given and returns the next offered name in the output
    // folder, or an empty string when none is left.
    const QString got = writer.saveAsFreeName(out(QStringLiteral("result.doc")), [&](const QString &) {
        return offered.isEmpty() ? QString() : out(offered.takeFirst());
    });
    writer.quit();

    // saveAsFreeName returns the path it saved under, or an empty string when every offered name
    // was taken.
    QCOMPARE(got, saved.isEmpty() ? QString() : out(saved));
    // Every file that held a name before the save keeps its content, read-only or not.
    for (const QString &name : std::as_const(takenNames)) {
        QFile file(out(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), "another program's " + name.toUtf8());
    }
    QStringList expected = takenNames;
    if (!saved.isEmpty()) {
        expected << saved;
        QCOMPARE(openSaved(out(saved)).document.flow, QStringList{QStringLiteral("picture")});
        // A new name gets the permissions of any newly created file.
        QFile reference(out(QStringLiteral("reference")));
        QVERIFY(reference.open(QIODevice::WriteOnly));
        QCOMPARE(QFileInfo(out(saved)).permissions(), reference.permissions());
        reference.remove();
    }
    expected.sort();
    // The folder holds exactly the taken files and the saved one, if any: no partial package is
    // left.
    QCOMPARE(folderEntries(m_out->path()), expected);
    for (const QString &name : std::as_const(takenNames))
        QFile::setPermissions(out(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The end records count every member: from 65,535 members on, the classic record's count says
// 0xFFFF and readers take the number from the Zip64 end record, which must then be there; a
// smaller package has none, as every reader knows it.
void DocumentWriterTest::packageEndRecordsCountEveryMember_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<bool>("zip64");
    QTest::newRow("a few") << 3 << false;
    QTest::newRow("past 65,535") << 70000 << true;
}

void DocumentWriterTest::packageEndRecordsCountEveryMember()
{
    QFETCH(int, members);
    QFETCH(bool, zip64);
    const QString path = out(QStringLiteral("many.doc"));
    // One tiny picture stored many times, as pictures are stored: quick to write and to read.
    const QString picture = jpeg(1, 1, 96, 96);
    {
        // PackageFile is used directly, without DocumentWriter: the same one-pixel JPEG is added
        // under 3 or 70000 names, the third argument true for each.
        PackageFile package(path);
        for (int i = 0; i < members; ++i)
            package.addFile(QStringLiteral("word/media/image%1.jpg").arg(i + 1), picture, true);
        package.commit(path);
    }
    const QByteArray bytes = fixture::readFile(path);
    // The Zip64 end record, its locator, then the classic end record of 22 bytes.
    const QByteArray endRecords = bytes.right(22 + 20 + 56);
    // The Zip64 end record's signature starts those 98 bytes only when the package needs one.
    QCOMPARE(endRecords.startsWith(QByteArray("PK\x06\x06", 4)), zip64);
    // The classic end record ends the package in both rows.
    QCOMPARE(bytes.right(22).startsWith(QByteArray("PK\x05\x06", 4)), true);

    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    QVERIFY2(archive, qPrintable(QStringLiteral("libzip error %1").arg(code)));
    const zip_int64_t counted = zip_get_num_entries(archive, 0);
    zip_close(archive);
    // libzip must count every member, which for 70000 needs the Zip64 record.
    QCOMPARE(counted, zip_int64_t(members));

    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // unzip -tqq tests every member quietly; its exit code tells the result. Each outside reader
    // is skipped when absent, with a single warning at the end.
    if (!unzip.isEmpty()) {
        QProcess test;
        test.start(unzip, {QStringLiteral("-tqq"), path});
        // Reading 70000 members may take a while, so each outside reader gets two minutes.
        QVERIFY(test.waitForFinished(120000));
        QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0,
                 test.readAllStandardOutput() + test.readAllStandardError());
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!python.isEmpty()) {
        QProcess read;
        // Python's zipfile must find no damaged member and count every member, the count printed
        // to stdout.
        read.start(python, {QStringLiteral("-c"),
                            QStringLiteral("import sys, zipfile\n"
                                           "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                           "    assert z.testzip() is None\n"
                                           "    print(len(z.infolist()))\n"),
                            path});
        QVERIFY(read.waitForFinished(120000));
        QVERIFY2(read.exitStatus() == QProcess::NormalExit && read.exitCode() == 0, read.readAllStandardError());
        QCOMPARE(read.readAllStandardOutput().trimmed(), QByteArray::number(members));
    }
    if (unzip.isEmpty() || python.isEmpty())
        qWarning("unzip or python3 is missing: the package was read with libzip only");
}

void DocumentWriterTest::failedSaveKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("target"); // relative to the output folder
    // prepare names the setup the test makes before the save: an empty string for none.
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing folder") << QStringLiteral("missing/result.doc") << QString()
                                    << ErrorNumber::PathNotFound << QStringLiteral("missing does not exist");
    QTest::newRow("folder is a file") << QStringLiteral("plain/result.doc") << QStringLiteral("plain")
                                      << ErrorNumber::PathNotFound << QStringLiteral("plain is not a folder");
    // "result.doc/" makes a folder named result.doc in place of the earlier file.
    QTest::newRow("name of a folder") << QStringLiteral("result.doc") << QStringLiteral("result.doc/")
                                      << ErrorNumber::PathFileAccess << QStringLiteral("a folder of that name exists");
    QTest::newRow("read-only earlier file") << QStringLiteral("result.doc") << QStringLiteral("read-only")
                                            << ErrorNumber::PermissionDenied << QStringLiteral("the file is read-only");
#ifdef Q_OS_UNIX
    // A file size limit makes the write fail part way, as a full disk does.
    QTest::newRow("write fails part way") << QStringLiteral("result.doc") << QStringLiteral("limit")
                                          << ErrorNumber::PathFileAccess << QStringLiteral("File too large");
#endif
#ifdef Q_OS_LINUX
    // The system's own words, not "Unknown error" for a write cut short or "Permission denied".
    QTest::newRow("full disk") << QStringLiteral("small/result.doc") << QStringLiteral("full disk")
                               << ErrorNumber::PathFileAccess << QStringLiteral("No space left on device");
    QTest::newRow("read-only disk") << QStringLiteral("small/result.doc") << QStringLiteral("read-only disk")
                                    << ErrorNumber::PathFileAccess << QStringLiteral("Read-only file system");
#endif
    // A window that closes during a save abandons it.
    QTest::newRow("save stopped") << QStringLiteral("result.doc") << QStringLiteral("stop")
                                  << ErrorNumber::PathFileAccess << QStringLiteral("the save was stopped");
}

void DocumentWriterTest::failedSaveKeepsEarlierFile()
{
    QFETCH(QString, target);
    QFETCH(QString, prepare);
    QFETCH(qint32, number);
    QFETCH(QString, reason);

    const QString earlier = out(QStringLiteral("result.doc"));
    // In every row but the folder one, the earlier document exists at result.doc with known
    // content.
    if (prepare == u"result.doc/")
        QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("result.doc")));
    else
        QVERIFY(fixture::rewriteFile(earlier, "an earlier document"));
    if (prepare == u"plain")
        QVERIFY(fixture::rewriteFile(out(prepare), "a file, not a folder"));
    if (prepare == u"read-only")
        QVERIFY(QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    std::optional<SmallMount> small;
    if (prepare.endsWith(u" disk")) {
        QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("small")));
        // A 64 KiB file system mounted on out/small, writable or read-only; the row is skipped
        // when it cannot be mounted.
        small.emplace(out(QStringLiteral("small")), 64 * 1024,
                      prepare == u"read-only disk" ? SmallMount::ReadOnly : SmallMount::Writable);
        if (!small->isMounted())
            QSKIP(small->why());
    }
    // The folder's entries before the save: a failed save must leave them exactly so.
    const QStringList before = folderEntries(m_out->path());

    DocumentWriter writer(PageSetup::letter());
    writer.start();
    writer.addDocument();
    // A 600 x 600 picture with noise; the limit and small-disk rows need the package to grow past
    // 64 KiB.
    writer.addPicture(jpeg(600, 600, 96, 96, true));
    const QString path = out(target);
    std::stop_source stop;
    if (prepare == u"stop") {
        // The stop is requested before the save begins, so the save sees a stopped token from its
        // start.
        stop.request_stop();
        writer.abandonSavesOn(stop.get_token());
    }
    try {
#ifdef Q_OS_UNIX
        rlimit oldLimit{};
        void (*oldHandler)(int) = SIG_DFL;
        if (prepare == u"limit") {
            // The file size limit is lowered to 64 KiB for this row only, the old limit and
            // handler kept for the guard.
            getrlimit(RLIMIT_FSIZE, &oldLimit);
            oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
            rlimit small = oldLimit;
            small.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        // The guard puts the old limit and SIGXFSZ handler back when the try block is left, by the
        // thrown error or by QFAIL.
        const auto restore = qScopeGuard([&] {
            if (prepare == u"limit") {
                setrlimit(RLIMIT_FSIZE, &oldLimit);
                std::signal(SIGXFSZ, oldHandler);
            }
        });
#endif
        writer.saveAs(path);
        QFAIL("the save did not fail");
    } catch (const AppError &error) {
        QCOMPARE(error.number(), number);
        // Each failure message starts with "Cannot save" and the path in native separators,
        // followed by the reason.
        const QString expected = QStringLiteral("Cannot save %1: ").arg(QDir::toNativeSeparators(path));
        QVERIFY2(error.description().startsWith(expected), qPrintable(error.description()));
        QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
    }
    // Nothing was added or removed in the output folder: no partial package or temporary name is
    // left.
    QCOMPARE(folderEntries(m_out->path()), before);
    // Where an earlier file exists, its content is unchanged.
    if (QFileInfo(earlier).isFile())
        QCOMPARE(fixture::readFile(earlier), QByteArray("an earlier document"));

    // The document is still whole: a save to a good place works afterwards.
    writer.abandonSavesOn({});
    const QString good = out(QStringLiteral("good.doc"));
    writer.saveAs(good);
    QCOMPARE(openSaved(good).document.flow, QStringList{QStringLiteral("picture")});
}

void DocumentWriterTest::stagingFolderIsRemoved()
{
    {
        DocumentWriter writer(PageSetup::letter());
        writer.start();
        writer.addDocument();
        // Nothing is staged before a picture needs it: a run without a temporary folder and
        // without pages reports that once, at its working folder.
        QCOMPARE(folderEntries(m_temp.path()).size(), 2);
        place(writer, {QStringLiteral("picture"), QStringLiteral("picture")});
        // Placing pictures creates one staging folder in the temporary folder.
        QCOMPARE(folderEntries(m_temp.path()).size(), 3); // out, pictures and the staging folder
        writer.quit();
        // quit removes the staging folder.
        QCOMPARE(folderEntries(m_temp.path()).size(), 2);

        // A second document of the same start drops the first; a new start drops everything.
        writer.start();
        writer.addDocument();
        place(writer, {QStringLiteral("picture")});
        writer.addDocument();
        // Still three entries after the second addDocument: one staging folder, not one per
        // document.
        QCOMPARE(folderEntries(m_temp.path()).size(), 3);
        writer.start();
        // start removes the staging folder before any picture of the new start.
        QCOMPARE(folderEntries(m_temp.path()).size(), 2);
        writer.addDocument();
        place(writer, {QStringLiteral("picture")});
    }
    // Destroyed without quit.
    QCOMPARE(folderEntries(m_temp.path()).size(), 2);
}

void DocumentWriterTest::stagingGoesIntoTheGivenWorkFolder()
{
    // A run's working folder, where the user's TEMP says: nothing goes to the system's folder.
    QTemporaryDir work(m_temp.filePath(QStringLiteral("work-XXXXXX")));
    const QStringList systemFolder = folderEntries(m_temp.path());
    DocumentWriter writer(PageSetup::letter());
    writer.start();
    // Called after start and before the document is added; the pictures are then staged in the
    // given folder.
    writer.keepWorkFilesIn(work.path());
    writer.addDocument();
    place(writer, {QStringLiteral("picture"), QStringLiteral("break"), QStringLiteral("picture")});
    // The system temporary folder must not change while pictures are placed.
    QCOMPARE(folderEntries(m_temp.path()), systemFolder);
    const QStringList staging = folderEntries(work.path());
    // A single staging folder inside the work folder.
    QCOMPARE(staging.size(), 1);
    // The two pictures, and the document's items with their texts.
    QCOMPARE(folderEntries(work.filePath(staging.first())).size(), 4);

    // Saved from the staged pictures, which go when the writer quits.
    const QString target = out(QStringLiteral("result.doc"));
    writer.saveAs(target);
    QCOMPARE(openSaved(target).document.flow,
             (QStringList{QStringLiteral("picture"), QStringLiteral("break:page"), QStringLiteral("picture")}));
    writer.quit();
    // quit empties the work folder; the folder itself is left for its owner.
    QCOMPARE(folderEntries(work.path()), QStringList());
}

void DocumentWriterTest::expectedSaveLeavesOnlyTheDocument()
{
    const QString target = out(QStringLiteral("result.doc"));
    DocumentWriter writer(PageSetup::letter());
    writer.start();
    writer.addDocument();
    writer.expectSaveAs(target);
    place(writer, {QStringLiteral("picture"), QStringLiteral("break"), QStringLiteral("picture")});
    // The package grows beside its target under a hidden name, claimed by this process.
    const QStringList partial = folderEntries(m_out->path());
    // Two entries while pictures arrive, the first of them by name the hidden partial package.
    QCOMPARE(partial.size(), 2);
    QVERIFY2(partial.first().startsWith(QStringLiteral(".result.doc.kestrune-")), qPrintable(partial.first()));
    // A document dropped unsaved leaves nothing there.
    writer.addDocument();
    // addDocument drops the unsaved document with its partial package.
    QCOMPARE(folderEntries(m_out->path()), QStringList());

    // Saved under another name in another folder than expected, it moves there whole; saved once
    // more, it is written anew from the pictures kept for that.
    writer.expectSaveAs(target);
    place(writer, {QStringLiteral("picture"), QStringLiteral("break"), QStringLiteral("picture")});
    QTemporaryDir elsewhere(m_temp.filePath(QStringLiteral("elsewhere-XXXXXX")));
    const QString moved = elsewhere.filePath(QStringLiteral("moved.doc"));
    // Saved under a name in another folder than expected: nothing is left in the expected folder,
    // and the package lies whole at the new name.
    writer.saveAs(moved);
    QCOMPARE(folderEntries(m_out->path()), QStringList());
    QCOMPARE(folderEntries(elsewhere.path()), QStringList{QStringLiteral("moved.doc")});
    // A second save of the same document, now at the expected name, is written from the kept
    // pictures.
    writer.saveAs(target);
    writer.quit();
    const QStringList flow{QStringLiteral("picture"), QStringLiteral("break:page"), QStringLiteral("picture")};
    QCOMPARE(openSaved(moved).document.flow, flow);
    QCOMPARE(openSaved(target).document.flow, flow);
    // After quit only the document saved under the expected name remains in the output folder.
    QCOMPARE(folderEntries(m_out->path()), QStringList{QStringLiteral("result.doc")});
}

void DocumentWriterTest::documentProperties()
{
    DocumentWriter writer(PageSetup::letter());
    writer.start();
    writer.addDocument();
    place(writer, {QStringLiteral("picture"), QStringLiteral("break"), QStringLiteral("picture"), QStringLiteral("break"),
                   QStringLiteral("picture")});
    // The title is the name without its last extension; the name's other dots stay.
    const QString target = out(QStringLiteral("Scan 2024.v2 & <more>.doc"));
    // A second is added on each side of the save because the dates are in whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    writer.saveAs(target);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    const QMap<QString, PackageEntry> entries = readPackage(target);
    const Properties core = parseProperties(entries.value(QStringLiteral("docProps/core.xml")).data);
    QVERIFY2(core.error.isEmpty(), qPrintable(core.error));
    QCOMPARE(core.values.value(QStringLiteral("dc:title")), QStringLiteral("Scan 2024.v2 & <more>"));
    QCOMPARE(core.values.value(QStringLiteral("dc:creator")), QStringLiteral("Kestrune"));
    QCOMPARE(core.values.value(QStringLiteral("cp:lastModifiedBy")), QStringLiteral("Kestrune"));
    for (const QString &date : {QStringLiteral("dcterms:created"), QStringLiteral("dcterms:modified")}) {
        const QString text = core.values.value(date);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(text).hasMatch(),
                 qPrintable(date + u'=' + text));
        const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
        QVERIFY2(time >= before && time <= after, qPrintable(text));
        // Both dates carry xsi:type dcterms:W3CDTF.
        QCOMPARE(core.types.value(date), QStringLiteral("dcterms:W3CDTF"));
    }

    const Properties app = parseProperties(entries.value(QStringLiteral("docProps/app.xml")).data);
    QVERIFY2(app.error.isEmpty(), qPrintable(app.error));
    QCOMPARE(app.values.value(QStringLiteral("ep:Application")), QStringLiteral("Kestrune"));
    // Three pictures separated by two page breaks give three pages.
    QCOMPARE(app.values.value(QStringLiteral("ep:Pages")), QStringLiteral("3"));
    // Office reads the version only in its own form: one or two digits, a dot, four digits.
    const QString version = app.values.value(QStringLiteral("ep:AppVersion"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,2}\\.\\d{4}$")).match(version).hasMatch(), qPrintable(version));
    // E.g. major 1 and minor 2 give "1.0002": the minor number padded to four digits.
    QCOMPARE(version, QStringLiteral("%1.%2").arg(KESTRUNE_VERSION_MAJOR).arg(KESTRUNE_VERSION_MINOR, 4, 10, QLatin1Char('0')));

    // Both parts are typed and reached from the package's relationships.
    const QByteArray types = entries.value(QStringLiteral("[Content_Types].xml")).data;
    const QStringList overrides = attributeValues(types, QStringLiteral("Override"), QStringLiteral("PartName"));
    QVERIFY(overrides.contains(QStringLiteral("/docProps/core.xml")));
    QVERIFY(overrides.contains(QStringLiteral("/docProps/app.xml")));
    QVERIFY(types.contains("PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\""));
    QVERIFY(types.contains("PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\""));
    const QByteArray rels = entries.value(QStringLiteral("_rels/.rels")).data;
    const QStringList relTypes = attributeValues(rels, QStringLiteral("Relationship"), QStringLiteral("Type"));
    const QStringList relTargets = attributeValues(rels, QStringLiteral("Relationship"), QStringLiteral("Target"));
    // Exactly three relationships in the package's root relationships part.
    QCOMPARE(relTargets.size(), 3);
    QCOMPARE(relTypes.at(relTargets.indexOf(QStringLiteral("docProps/core.xml"))),
             QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"));
    QCOMPARE(relTypes.at(relTargets.indexOf(QStringLiteral("docProps/app.xml"))),
             QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties"));
}

void DocumentWriterTest::pngPictures_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSize>("pixels");
    // Sized as the same page would be as a JPEG: from its density, fitted between the margins.
    QTest::newRow("300 dpi, whole") << 300.0 << QSize(600, 300);
    QTest::newRow("300 dpi Letter page, fitted") << 300.0 << QSize(2550, 3300);
    QTest::newRow("204 dpi fax") << 204.0 << QSize(1728, 1100);
    // No density at all: the PNG must be sized as the 96 dpi JPEG beside it.
    QTest::newRow("no density") << 0.0 << QSize(200, 100);
}

void DocumentWriterTest::pngPictures()
{
    QFETCH(double, dpi);
    QFETCH(QSize, pixels);

    // The density-less PNG is written at 96 dpi first, then its pHYs chunk is removed.
    QString pngPath = png(pixels.width(), pixels.height(), dpi > 0 ? dpi : 96);
    if (dpi == 0) {
        // Without a pHYs chunk: written by hand from Qt's file, dropping that chunk.
        QByteArray data = fixture::readFile(pngPath);
        const qsizetype at = data.indexOf("pHYs");
        QVERIFY(at > 4);
        // The chunk's 4-byte length before its type, the 4-byte type, 9 bytes of data and a 4-byte
        // CRC: 21 bytes.
        data.remove(at - 4, 4 + 4 + 9 + 4);
        QVERIFY(fixture::rewriteFile(pngPath, data));
    }
    const QByteArray pngBytes = fixture::readFile(pngPath);
    // A JPEG of the same pixels and density is the reference for the PNG's size.
    const QString jpegPath = jpeg(pixels.width(), pixels.height(), dpi > 0 ? dpi : 96, dpi > 0 ? dpi : 96);

    DocumentWriter writer(PageSetup::letter());
    writer.start();
    writer.addDocument();
    writer.addPicture(jpegPath);
    writer.insertPageBreak();
    writer.addPicture(pngPath);
    // The PNG's file is deleted at once; the saved copy must still be its exact bytes.
    QFile::remove(pngPath);
    const QString target = out(QStringLiteral("mixed.doc"));
    writer.saveAs(target);

    const SavedDocument saved = openSaved(target);
    QCOMPARE(saved.document.shapes.size(), 2);
    const Shape &asJpeg = saved.document.shapes[0];
    const Shape &asPng = saved.document.shapes[1];
    // Media parts are numbered in the order placed and keep the picture's extension.
    QCOMPARE(saved.relationships.value(asJpeg.embed), QStringLiteral("word/media/image1.jpg"));
    QCOMPARE(saved.relationships.value(asPng.embed), QStringLiteral("word/media/image2.png"));
    QCOMPARE(saved.entries.value(QStringLiteral("word/media/image2.png")).data, pngBytes);
    QVERIFY(saved.entries.value(QStringLiteral("word/media/image2.png")).stored);
    QCOMPARE(asPng.extentCx, asJpeg.extentCx);
    QCOMPARE(asPng.extentCy, asJpeg.extentCy);
    QCOMPARE(asPng.extCx, asPng.extentCx);

    const QByteArray types = saved.entries.value(QStringLiteral("[Content_Types].xml")).data;
    QVERIFY2(types.contains("<Default Extension=\"png\" ContentType=\"image/png\"/>"), types.constData());
    QVERIFY2(types.contains("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"), types.constData());
    // The name image2.png appears in the package's raw bytes, as zip headers store member names
    // uncompressed.
    QVERIFY(fixture::readFile(target).contains("image2.png"));
}

void DocumentWriterTest::nameWithoutFolderWritesNothing_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QString() << QStringLiteral("Cannot save the document: no file name was given");
    QTest::newRow("name only") << QStringLiteral("convert_result.doc")
                               << QStringLiteral("Cannot save convert_result.doc: the name does not say in which folder to save");
    // A relative path is refused even when it resolves to a folder that exists.
    QTest::newRow("relative path") << QStringLiteral("sub/../scan.doc")
                                   << QStringLiteral("Cannot save %1: the name does not say in which folder to save")
                                          .arg(QDir::toNativeSeparators(QStringLiteral("sub/../scan.doc")));
}

void DocumentWriterTest::nameWithoutFolderWritesNothing()
{
    QFETCH(QString, fileName);
    QFETCH(QString, reason);

    // The program's current folder is where such a name would land.
    const QString previous = QDir::currentPath();
    // The current folder becomes the output folder, so a name wrongly accepted would show up
    // there.
    QVERIFY(QDir::setCurrent(m_out->path()));
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    QVERIFY(QDir().mkdir(QStringLiteral("sub")));

    DocumentWriter writer(PageSetup::letter());
    writer.start();
    writer.addDocument();
    place(writer, {QStringLiteral("picture")});
    try {
        writer.saveAs(fileName);
        QFAIL("the save did not fail");
    } catch (const AppError &error) {
        QCOMPARE(error.number(), ErrorNumber::PathNotFound);
        QCOMPARE(error.description(), reason);
    }
    QCOMPARE(folderEntries(m_out->path()), QStringList{QStringLiteral("sub")});
    // The sub folder made by the test stays empty: nothing was written through the relative path
    // either.
    QVERIFY(QDir(m_out->filePath(QStringLiteral("sub"))).isEmpty());
}

// A picture given words is anchored in front of text where an inline picture stands, above the
// text boxes of its lines (one per line, no fill, no outline, no insets, no wrapping, each with the
// same words as a fallback for older readers), the words in the size their line has on the page
// and marked with their language; a picture without words stays inline, and a document without
// words names no text box namespace.
void DocumentWriterTest::wordsLieUnderTheirPicture()
{
    PageWords words;
    // The words' page size in pixels, the same as the picture's 400 x 300.
    words.width = 400;
    words.height = 300;
    // A line 30 pixels high on a 100-dpi picture shown at its own size: 0.3 inch, 21.6 points.
    words.lines.append({{20, 40, 220, 70}, 64, 64, 30, {{{20, 40, 90, 70}, "Harbour"}, {{110, 40, 220, 70}, "walls"}}});
    words.lines.append({{20, 100, 120, 130}, 124, 124, 30, {{{20, 100, 120, 130}, "tide"}}});
    const QString target = out(QStringLiteral("under.doc"));
    const QString plain = out(QStringLiteral("plain.doc"));
    // The same document is saved with words and without them, so the two can be compared.
    for (const QString &document : {target, plain}) {
        DocumentWriter writer(PageSetup::a4());
        writer.start();
        writer.addDocument();
        writer.addPicture(jpeg(400, 300, 100, 100));
        if (document == target)
            writer.setPictureWords(words, QStringLiteral("nl-NL"));
        writer.insertPageBreak();
        writer.addPicture(jpeg(400, 300, 100, 100));
        writer.saveAs(document);
        writer.quit();
    }
    // The document without words must not name the wordprocessingShape namespace.
    QVERIFY(!readPackage(plain).value(QStringLiteral("word/document.xml")).data.contains("wordprocessingShape"));

    QXmlStreamReader xml(readPackage(target).value(QStringLiteral("word/document.xml")).data);
    QList<qint64> textBoxHeights;
    qint64 pictureHeight = -1;
    int inlinePictures = 0, insets = 0, fills = 0;
    QStringList choiceWords, fallbackWords, sizes, languages, offsets;
    bool inFallback = false, inAnchor = false, pictureAnchor = false;
    qint64 anchorHeight = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const auto name = xml.name();
        if (token == QXmlStreamReader::EndElement) {
            if (name == u"Fallback")
                inFallback = false;
            if (name == u"anchor") {
                (pictureAnchor ? pictureHeight : textBoxHeights.emplace_back()) = anchorHeight;
                inAnchor = pictureAnchor = false;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == u"Fallback") {
            inFallback = true;
        } else if (name == u"anchor") {
            inAnchor = true;
            anchorHeight = attributes.value("relativeHeight").toLongLong();
            QCOMPARE(attributes.value("behindDoc"), u"0");
        } else if (name == u"inline") {
            ++inlinePictures;
        } else if (name == u"pic" && inAnchor) {
            pictureAnchor = true;
        } else if (name == u"posOffset" && inAnchor && textBoxHeights.isEmpty() && pictureHeight < 0) {
            offsets << xml.readElementText();
        } else if (name == u"bodyPr") {
            QCOMPARE(attributes.value("wrap"), u"none");
            for (const char *inset : {"lIns", "tIns", "rIns", "bIns"})
                insets += attributes.value(QLatin1String(inset)) == u"0";
        } else if (name == u"noFill") {
            ++fills;
        } else if (name == u"sz" && !inFallback) {
            // Font sizes and languages are counted outside the fallback only, so the words are not
            // counted twice.
            sizes << attributes.value(WordNs, "val").toString();
        } else if (name == u"lang" && !inFallback) {
            languages << attributes.value(WordNs, "val").toString();
        } else if (name == u"t") {
            const QString text = xml.readElementText();
            // Blank runs are left out, so only the words themselves are compared.
            if (!text.trimmed().isEmpty())
                (inFallback ? fallbackWords : choiceWords) << text;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Only the second picture, which has no words, stays inline.
    QCOMPARE(inlinePictures, 1);
    QCOMPARE(offsets, (QStringList{"914400", "914400"})); // the margins' corner, one inch in
    QCOMPARE(textBoxHeights.size(), 2);
    for (qint64 height : textBoxHeights)
        QVERIFY(height < pictureHeight);
    QCOMPARE(insets, 8);
    // Two text boxes with no fill and no outline: two noFill each.
    QCOMPARE(fills, 4);
    QCOMPARE(choiceWords, (QStringList{"Harbour", "walls", "tide"}));
    QCOMPARE(fallbackWords, choiceWords);
    // 21.6 points from descenders to ascenders make a font of 23 points: 46 half points, for
    // each word, blank and paragraph mark.
    QCOMPARE(sizes, QStringList(sizes.size(), QStringLiteral("46")));
    // Three words, one blank between the words of the first line and two paragraph marks make six
    // sizes. 30 pixels at 100 dpi are 0.3 inch, 21.6 points.
    QCOMPARE(sizes.size(), 3 + 1 + 2);
    QCOMPARE(languages, QStringList(sizes.size(), QStringLiteral("nl-NL")));
}

void DocumentWriterTest::opensInLibreOffice()
{
    const QString missing = test::missingLibreOfficeTools();
    // Missing LibreOffice tools fail the test rather than skip it.
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not installed: ") + missing));

    struct Case
    {
        QString name;
        PageSetup page;
        QStringList flow;
        bool tall; // a picture exactly as high as the text area, instead of a fax page
        bool fixedSize;
        int pages;
        // pages and images are the counts the rendering must show; the empty document lays out as
        // one page with no picture.
        int images;
        QString kind = QStringLiteral("jpeg"); // "png" pages, or "small" pictures side by side
    };
    const QString picture = QStringLiteral("picture");
    const QString pageBreak = QStringLiteral("break");
    // Pictures that fill the text area: a break after each must not add an empty page.
    const QList<Case> cases{
        {QStringLiteral("three-pages"), PageSetup::letter(), {picture, pageBreak, picture, pageBreak, picture}, false, false, 3, 3},
        {QStringLiteral("three-tall-pages"), PageSetup::letter(), {picture, pageBreak, picture, pageBreak, picture}, true, false, 3, 3},
        {QStringLiteral("three-pages-a4"), PageSetup::a4(), {picture, pageBreak, picture, pageBreak, picture}, false, false, 3, 3},
        {QStringLiteral("autosized"), PageSetup::letter(), {picture, pageBreak, picture, pageBreak, picture}, false, true, 3, 3},
        {QStringLiteral("one-page"), PageSetup::a4(), {picture}, true, false, 1, 1},
        {QStringLiteral("two-files"), PageSetup::letter(), {picture, picture}, false, false, 2, 2},
        {QStringLiteral("empty"), PageSetup::a4(), {}, false, false, 1, 0},
        {QStringLiteral("png-pages"), PageSetup::letter(), {picture, pageBreak, picture, pageBreak, picture}, false, false, 3, 3, QStringLiteral("png")},
        {QStringLiteral("small-pictures"), PageSetup::a4(), {picture, picture, picture, picture}, false, false, 1, 4, QStringLiteral("small")},
        // Small pictures would share a page if the break did not end their paragraph.
        {QStringLiteral("small-pages"), PageSetup::a4(), {picture, pageBreak, picture, pageBreak, picture}, false, false, 3, 3, QStringLiteral("small")},
        // Text on the page between two pictures that fill theirs: neither picture moves on.
        {QStringLiteral("text-pages"), PageSetup::a4(), {picture, pageBreak, QStringLiteral("text"), pageBreak, picture}, true, false, 3, 2},
    };

    QStringList documents;
    for (const Case &c : cases) {
        DocumentWriter writer(c.page);
        writer.start();
        writer.addDocument();
        for (const QString &step : c.flow) {
            if (step == pageBreak) {
                writer.insertPageBreak();
                continue;
            }
            if (step == u"text") {
                writer.addText(PageText, QString());
                continue;
            }
            QString path;
            if (c.kind == u"png")
                path = png(2550, 3300, 300); // a black-and-white Letter page at 300 dpi
            else if (c.kind == u"small")
                path = jpeg(96, 96, 96, 96); // one inch square: four fit on one line
            else
                path = c.tall ? jpeg(800, 2000, 100, 100) : jpeg(1728, 2200, 204, 196);
            writer.addPicture(path);
            // Each picture file is deleted as soon as it is inserted, as the conversion run does.
            QFile::remove(path);
            if (c.fixedSize) {
                writer.setPictureHeight(630);
                writer.setPictureWidth(430);
            }
        }
        documents.append(out(c.name + QStringLiteral(".doc")));
        writer.saveAs(documents.last());
        writer.quit();
    }

    QTemporaryDir work(m_temp.filePath(QStringLiteral("office-XXXXXX")));
    // Every document is rendered in one call, with LibreOffice's work files in a folder of its own
    // inside m_temp.
    const QList<test::RenderedDocument> rendered = test::renderWithLibreOffice(documents, work.path());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // The case name leads the message, so a failure says which document it was.
        const QString what = cases[i].name + QStringLiteral(": ") + rendered[i].error;
        QVERIFY2(rendered[i].error.isEmpty(), qPrintable(what));
        QCOMPARE(rendered[i].images, cases[i].images);
        QCOMPARE(rendered[i].pages, cases[i].pages);
        // The page count the document states is the one a word processor lays out.
        const Properties app = parseProperties(readPackage(documents[i]).value(QStringLiteral("docProps/app.xml")).data);
        QCOMPARE(app.values.value(QStringLiteral("ep:Pages")), QString::number(rendered[i].pages));
    }
}

QTEST_GUILESS_MAIN(DocumentWriterTest)
#include "tst_documentwriter.moc"
