/*
 * Turns a RunSummary into the text shown when a run ends, and judges whether the run fully
 * succeeded. finalMessage opens with a headline chosen through runSucceeded. It then says where
 * the saved documents went, followed by one section for each kind of problem; an empty section is
 * left out and a long one is cut to FinalMessageNameLimit lines. finalMessageFolder gives the
 * folder of the first saved document, or "" when nothing was saved.
 */
#include "convert/finalmessage.h"

#include "core/nativepath.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace kestrune {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(shownPath(path));
}

QString withReason(const QString &line, const QString &reason)
{
    return reason.isEmpty() ? line : line + QStringLiteral(": ") + reason;
}

// Each section starts with a blank line so it stands apart from the text before it, and an empty
// list adds nothing at all.
QString section(const QString &heading, const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    QString text = QStringLiteral("\n\n") + heading;
    for (qsizetype i = 0; i < lines.size() && i < FinalMessageNameLimit; ++i)
        text += QLatin1Char('\n') + lines.at(i);
    // Lines past the limit are only counted: with a limit of 5 and 8 lines, five are shown and
    // "and 3 more" ends the section.
    if (lines.size() > FinalMessageNameLimit)
        text += QStringLiteral("\nand %1 more").arg(lines.size() - FinalMessageNameLimit);
    return text;
}

// A file holding zero pages never counts as giving all its pages, so a single empty file keeps the
// run from counting as a success.
bool gaveAllPages(const FileOutcome &file)
{
    return file.pagesInFile > 0 && file.pagesPlaced >= file.pagesInFile && file.textProblems.isEmpty()
        && file.textShortfalls.isEmpty();
}

// Where the documents went: the one document's path, or how many in which folder.
QString whereDocumentsWent(const QStringList &saved)
{
    if (saved.isEmpty())
        return QStringLiteral("No document was saved.");
    if (saved.size() == 1)
        return QStringLiteral("Saved: ") + native(saved.first());
    // Folders are kept in the order first seen, with repeats dropped, so "the first" is always the
    // folder of the first saved document.
    QStringList folders;
    for (const QString &document : saved) {
        const QString folder = native(QFileInfo(document).absolutePath());
        if (!folders.contains(folder))
            folders << folder;
    }
    if (folders.size() == 1)
        return QStringLiteral("Saved: %1 documents in %2").arg(saved.size()).arg(folders.first());
    return QStringLiteral("Saved: %1 documents in %2 folders, the first in %3")
        .arg(saved.size())
        .arg(folders.size())
        .arg(folders.first());
}

} // namespace

bool runSucceeded(const RunSummary &summary)
{
    // A summary with fewer file outcomes than files listed means some listed file has no outcome,
    // which fails the run even if every outcome is perfect.
    return !summary.stopped && summary.documentsFailed.empty() && !summary.documentsSaved.isEmpty()
        && summary.files.size() >= std::size_t(summary.filesListed)
        && std::all_of(summary.files.cbegin(), summary.files.cend(), gaveAllPages);
}

QString finalMessage(const RunSummary &summary)
{
    QStringList notSaved;
    for (const DocumentFailure &document : summary.documentsFailed) {
        // A document no page reached is explained by its files below.
        if (!document.forLackOfPages)
            notSaved << withReason(native(document.path), document.reason);
    }
    QStringList withoutPages;
    QStringList withFewerPages;
    QStringList withoutText;
    QStringList withLittleText;
    QStringList warnings;
    for (const FileOutcome &file : summary.files) {
        const QString name = native(file.path);
        for (const QString &problem : file.textProblems)
            withoutText << name + QStringLiteral(", ") + problem;
        for (const QString &shortfall : file.textShortfalls)
            withLittleText << name + QStringLiteral(", ") + shortfall;
        for (const QString &warning : file.warnings)
            warnings << name + QStringLiteral(", ") + warning;
        // A file with no placed page goes under "gave no pages" with its problem; one with only
        // some placed goes under "fewer pages", as "scan.tif (3 of 5 pages)". A fully placed file
        // shows up only through its text problems, shortfalls or warnings.
        if (file.pagesPlaced == 0)
            withoutPages << withReason(name, file.problem);
        else if (file.pagesPlaced < file.pagesInFile)
            withFewerPages << withReason(
                QStringLiteral("%1 (%2 of %3 pages)").arg(name).arg(file.pagesPlaced).arg(file.pagesInFile),
                file.problem);
    }
    // A stop wins over every other outcome; otherwise a run that saved nothing, or lost any page
    // or text, is "Finished with problems".
    const QString headline = summary.stopped        ? QStringLiteral("Stopped.")
                             : runSucceeded(summary) ? QStringLiteral("Done.")
                                                     : QStringLiteral("Finished with problems.");
    return headline + QStringLiteral("\n\n") + whereDocumentsWent(summary.documentsSaved)
        + section(QStringLiteral("These documents could not be saved:"), notSaved)
        + section(QStringLiteral("These files gave no pages:"), withoutPages)
        + section(QStringLiteral("These files gave fewer pages than they hold:"), withFewerPages)
        + section(QStringLiteral("These pages have their picture but no recognised text:"), withoutText)
        + section(QStringLiteral("These pages have their picture but not all of their text:"), withLittleText)
        + section(QStringLiteral("Warnings (the pages were converted):"), warnings)
        + (summary.notes.isEmpty() ? QString() : QStringLiteral("\n\n") + summary.notes.join(QLatin1Char('\n')));
}

QString finalMessageFolder(const RunSummary &summary)
{
    if (summary.documentsSaved.isEmpty())
        return {};
    return native(QFileInfo(summary.documentsSaved.first()).absolutePath());
}

QString folderNotOpenedMessage(const QString &folder)
{
    return QStringLiteral("The folder %1 could not be opened: no program to show folders was found.\r\r"
                          "Open it with your file manager.")
        .arg(QDir::toNativeSeparators(folder));
}

} // namespace kestrune
