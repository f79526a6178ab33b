#include "convert/finalmessage.h"

#include <QDir>

namespace kestrune {

namespace {

QString section(const QString &heading, const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    QString text = QStringLiteral("\n\n") + heading;
    for (qsizetype i = 0; i < lines.size() && i < FinalMessageNameLimit; ++i)
        text += QLatin1Char('\n') + lines.at(i);
    if (lines.size() > FinalMessageNameLimit)
        text += QStringLiteral("\nand %1 more").arg(lines.size() - FinalMessageNameLimit);
    return text;
}

} // namespace

QString finalMessage(const RunSummary &summary)
{
    QStringList withoutPages;
    QStringList withFewerPages;
    for (const FileOutcome &file : summary.files) {
        const QString name = QDir::toNativeSeparators(file.path);
        if (file.pagesPlaced == 0)
            withoutPages << name;
        else if (file.pagesPlaced < file.pagesInFile)
            withFewerPages << QStringLiteral("%1 (%2 of %3 pages)").arg(name).arg(file.pagesPlaced).arg(file.pagesInFile);
    }
    return QStringLiteral("Done.") + section(QStringLiteral("These files gave no pages:"), withoutPages)
        + section(QStringLiteral("These files gave fewer pages than they hold:"), withFewerPages);
}

} // namespace kestrune
