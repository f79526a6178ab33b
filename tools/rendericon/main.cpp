// rendericon: renders an SVG icon into the fixed sizes of the hicolor icon theme.
//
//   rendericon SVG FOLDER SIZE...
//
// Writes FOLDER/<SIZE>x<SIZE>/apps/<name>.png for each SIZE, <name> being the SVG's base name,
// so FOLDER can be installed as it is into share/icons/hicolor.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

constexpr int LargestThemeSize = 1024;

int fail(const QString &message)
{
    std::fprintf(stderr, "rendericon: error: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: rendericon SVG FOLDER SIZE...\n");
        return 2;
    }
    const QString svgPath = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read the SVG picture %1").arg(svgPath));
    const QString name = QFileInfo(svgPath).completeBaseName();

    for (int i = 3; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&isNumber);
        if (!isNumber || size < 1 || size > LargestThemeSize)
            return fail(QStringLiteral("not an icon size: %1").arg(QString::fromLocal8Bit(argv[i])));

        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();

        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(sizeFolder))
            return fail(QStringLiteral("cannot create the folder %1").arg(sizeFolder));
        const QString pngPath = sizeFolder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!image.save(pngPath, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(pngPath));
    }
    return 0;
}
