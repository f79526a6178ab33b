/*
 * Checks readCursorFile against the pointer files the build writes and against small .cur and .ico
 * files built in memory. A good file must give a picture of the expected size, its hotspot and a
 * bitmap cursor with that hotspot. Each kind of damage must give a null picture whose error names
 * the file and the reason, and whose cursor is the plain arrow. The damaged files are mostly the
 * built HAND-M.CUR with one header field rewritten by with16 or with32, or cut short. initTestCase
 * stops the run when the build wrote no pointer files, and init gives each row a fresh folder for
 * writeFile.
 */
#include "app/cursorfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace kestrune;

namespace {

// The fingertip of the hand that makepointers draws.
const QPoint OurHandHotspot(5, 0);

// Reads a pointer file from the folder the build writes them into. An absent or unreadable file
// gives an empty array, which initTestCase turns into a failure naming the file.
QByteArray builtPointer(const QString &name)
{
    QFile file(QStringLiteral(KESTRUNE_POINTERS_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A one-entry .cur (type 2) or .ico (type 1) file carrying a PNG picture that is transparent
// except for one opaque pixel at MARK.
QByteArray pngEntryFile(quint16 type, QSize size, QPoint mark, QPoint hotspot)
{
    // ARGB32 so the PNG keeps an alpha channel: everything but MARK stays fully transparent.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(mark, Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    // A 6-byte header and one 16-byte directory entry, all little-endian: type at 2, count at 4,
    // then the entry's width and height bytes (only the low byte, so a size of 256 is written as
    // 0), the hotspot at 10 and 12 for a cursor or 1 plane and 32 bits per pixel for an icon, the
    // picture's length at 14 and its offset at 18. The offset is 22 because the PNG follows
    // straight after the entry.
    QByteArray file(6 + 16, '\0');
    char *d = file.data();
    qToLittleEndian<quint16>(type, d + 2);
    qToLittleEndian<quint16>(1, d + 4);
    d[6] = char(size.width() & 0xff);
    d[7] = char(size.height() & 0xff);
    qToLittleEndian<quint16>(type == 2 ? hotspot.x() : 1, d + 10);
    qToLittleEndian<quint16>(type == 2 ? hotspot.y() : 32, d + 12);
    qToLittleEndian<quint32>(png.size(), d + 14);
    qToLittleEndian<quint32>(file.size(), d + 18);
    return file + png;
}

// Takes DATA by value and returns the altered copy, so one built file yields many damaged variants
// without touching the original.
QByteArray with16(QByteArray data, int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, data.data() + offset);
    return data;
}

// Same as with16 for a 32-bit field such as the picture's length or offset.
QByteArray with32(QByteArray data, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, data.data() + offset);
    return data;
}

} // namespace

// Each row writes its file into m_dir, a fresh temporary folder that init creates before the row
// and drops with the next one.
class CursorFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void readsPictureAndHotspot_data();
    void readsPictureAndHotspot();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();

private:
    QString writeFile(const QByteArray &data);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void CursorFileTest::initTestCase()
{
    for (const char *name : {"HAND-M.CUR", "drag.ico"})
        QVERIFY2(!builtPointer(QLatin1String(name)).isEmpty(),
                 qPrintable(QStringLiteral("the build wrote no %1 into " KESTRUNE_POINTERS_DIR).arg(QLatin1String(name))));
}

void CursorFileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Writes DATA under the fixed name pointer.cur whatever its format, so the reader has to go by the
// bytes rather than the extension. A failed open or short write gives an empty path, which the
// caller checks. Empty DATA still gives an empty file.
QString CursorFileTest::writeFile(const QByteArray &data)
{
    const QString path = m_dir->filePath(QStringLiteral("pointer.cur"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

void CursorFileTest::readsPictureAndHotspot_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("hotspot");

    QTest::newRow("our HAND-M.CUR") << builtPointer(QStringLiteral("HAND-M.CUR")) << QSize(32, 32) << OurHandHotspot;
    // An icon has no hotspot of its own: the pointer takes the picture's centre.
    QTest::newRow("our drag.ico") << builtPointer(QStringLiteral("drag.ico")) << QSize(32, 32) << QPoint(16, 16);
    // The PNG's only opaque pixel sits at the hotspot, so the alpha check in
    // readsPictureAndHotspot finds the hotspot on the drawing.
    QTest::newRow("cursor holding a PNG picture")
        << pngEntryFile(2, QSize(48, 48), QPoint(20, 30), QPoint(20, 30)) << QSize(48, 48) << QPoint(20, 30);
    // An icon entry carries planes and bit depth where a cursor has its hotspot, so the expected
    // hotspot is the centre: 24 / 2 = 12 both ways.
    QTest::newRow("icon holding a PNG picture")
        << pngEntryFile(1, QSize(24, 24), QPoint(12, 12), QPoint()) << QSize(24, 24) << QPoint(12, 12);
}

void CursorFileTest::readsPictureAndHotspot()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, size);
    QFETCH(QPoint, hotspot);

    const QString path = writeFile(data);
    QVERIFY(!path.isEmpty());
    const CursorPicture picture = readCursorFile(path);
    QVERIFY2(!picture.isNull(), qPrintable(picture.errorString));
    QVERIFY(picture.errorString.isEmpty());
    QCOMPARE(picture.image.size(), size);
    QCOMPARE(picture.hotspot, hotspot);
    // The hotspot touches the drawing, and the picture's alpha keeps the rest see-through.
    QCOMPARE(picture.image.pixelColor(hotspot).alpha(), 255);
    // Every row's picture must be see-through at the bottom-right corner; for the PNG rows only
    // MARK is opaque.
    QCOMPARE(picture.image.pixelColor(size.width() - 1, size.height() - 1).alpha(), 0);

    const QCursor cursor = picture.cursor();
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), hotspot);
    QCOMPARE(cursor.pixmap().size(), size);
}

void CursorFileTest::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("data"); // a null array: no file at all
    QTest::addColumn<QString>("reason");

    const QByteArray hand = builtPointer(QStringLiteral("HAND-M.CUR"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_ARGB32).save(&buffer, "PNG");

    // QByteArray() is null while QByteArray("") is empty but not null. refusesDamagedFiles relies
    // on this difference: only the null one skips writing the file.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("does not exist");
    QTest::newRow("empty file") << QByteArray("") << QStringLiteral("too short");
    // Four bytes end inside the 6-byte header; twelve bytes hold the header but end inside the
    // 16-byte entry.
    QTest::newRow("truncated header") << hand.left(4) << QStringLiteral("too short");
    QTest::newRow("truncated list of pictures") << hand.left(12) << QStringLiteral("ends inside its list");
    // The type field at offset 2 is set to 3, which is neither a cursor (2) nor an icon (1).
    QTest::newRow("wrong type") << with16(hand, 2, 3) << QStringLiteral("not a cursor or icon (type 3)");
    QTest::newRow("PNG file") << png << QStringLiteral("not a cursor or icon");
    // The count at offset 4 is set to 0, so the header is whole but lists no picture.
    QTest::newRow("zero entries") << with16(hand, 4, 0) << QStringLiteral("holds no picture");
    // The picture's offset at 18 is rewritten: past the end, or 6, which lies inside the 22 bytes
    // of header and entry.
    QTest::newRow("offset past the end") << with32(hand, 18, hand.size() + 100) << QStringLiteral("outside the file");
    QTest::newRow("offset inside the header") << with32(hand, 18, 6) << QStringLiteral("outside the file");
    // The picture's length at 14 is set to the largest 32-bit value, so the offset plus the length
    // cannot fit in the file.
    QTest::newRow("picture size past the end") << with32(hand, 14, 0xffffffffu) << QStringLiteral("outside the file");
    QTest::newRow("truncated picture") << hand.left(hand.size() / 2) << QStringLiteral("outside the file");
    // The 22 bytes of header and entry are kept and every picture byte is zero, so the bounds
    // checks pass and only the decoder can fail.
    QTest::newRow("picture replaced by zeros")
        << hand.left(22) + QByteArray(hand.size() - 22, '\0') << QStringLiteral("cannot be decoded");
    // The hotspot x at offset 10 is set to 40, beyond the 32-pixel width of the hand.
    QTest::newRow("hotspot outside the picture")
        << with16(hand, 10, 40) << QStringLiteral("hotspot (40, 0) lies outside the 32 x 32 picture");
}

void CursorFileTest::refusesDamagedFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);

    // Null data names a file that is never written, for the missing-file row.
    const QString path = data.isNull() ? m_dir->filePath(QStringLiteral("absent.cur")) : writeFile(data);
    QVERIFY(!path.isEmpty());
    const CursorPicture picture = readCursorFile(path);
    QVERIFY(picture.isNull());
    // The message must carry the path in the platform's native separators.
    QVERIFY2(picture.errorString.contains(QDir::toNativeSeparators(path)), qPrintable(picture.errorString));
    QVERIFY2(picture.errorString.contains(reason), qPrintable(picture.errorString));
    // A null picture still yields a usable cursor: the standard arrow.
    QCOMPARE(picture.cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(CursorFileTest)
#include "tst_cursorfile.moc"
