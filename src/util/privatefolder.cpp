/*
 * Picks a private work folder. temporaryFolderCandidates lists where to try. PrivateFolder walks
 * that list: it clears abandoned work, asks the judge, then makes a WorkFolderClaim in the first
 * folder that allows one. The claim owns the folder, and dropping it through remove or the
 * destructor deletes the folder.
 */
#include "util/privatefolder.h"

#include <QDir>
#include <QFileInfo>


namespace kestrune {

namespace {

// The system's own temporary folder, for when the environment names none that works.
QString systemTemporaryFolder()
{
#ifdef Q_OS_UNIX
    return QStringLiteral("/tmp");
#else
    return QString(); // the platform's folder already is the system's own
#endif
}

} // namespace

QStringList temporaryFolderCandidates(const QString &preferred)
{
    QStringList candidates;
    for (const QString &folder : {preferred, QDir::tempPath(), systemTemporaryFolder()}) {
        if (folder.isEmpty())
            continue;
        // Candidates are compared after being made absolute and cleaned, so "/tmp" and "/tmp/"
        // give one entry.
        const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (!candidates.contains(absolute))
            candidates.append(absolute);
    }
    return candidates;
}

PrivateFolder::PrivateFolder(const QStringList &candidates, const QString &purpose, const Judge &judge)
{
    QStringList failures;
    const auto passOver = [&](const QString &folder, const QString &reason) {
        failures.append(QStringLiteral("in %1: %2").arg(QDir::toNativeSeparators(folder), reason));
        m_passedOver.append(QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(folder), reason));
    };
    for (const QString &candidate : candidates) {
        const QString folder = QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
        const QFileInfo info(folder);
        if (!info.isDir()) {
            passOver(folder, info.exists() ? QStringLiteral("not a folder") : QStringLiteral("no such folder"));
            continue;
        }
        // Old work is cleared before the judge is asked, so a folder's leftover files are removed
        // even when that folder is then passed over.
        removeAbandonedWork(folder);
        if (judge) {
            if (const QString against = judge(folder); !against.isEmpty()) {
                passOver(folder, against);
                continue;
            }
        }
        QString error;
        m_claim = WorkFolderClaim::make(folder, purpose, &error);
        // On success, m_passedOver keeps the reasons given for earlier candidates and m_error
        // stays empty.
        if (m_claim)
            return;
        passOver(folder, error);
    }
    // On failure nothing counts as passed over; every reason goes into m_error instead, or the
    // fixed text when no candidate was given.
    m_passedOver.clear();
    m_error = failures.isEmpty() ? QStringLiteral("in a temporary folder: none is named") : failures.join(QStringLiteral("; "));
}

PrivateFolder::~PrivateFolder()
{
    remove();
}

QString PrivateFolder::path() const
{
    return m_claim ? m_claim->path() : QString();
}

QString PrivateFolder::filePath(const QString &name) const
{
    return path() + u'/' + name;
}

void PrivateFolder::clear()
{
    if (m_claim)
        m_claim->removeContent();
}

void PrivateFolder::recordPartialFilesIn(const QString &folder)
{
    if (m_claim)
        m_claim->recordPartialFilesIn(folder);
}

void PrivateFolder::remove()
{
    // Resetting the claim runs its destructor, which deletes the folder; path() is then empty and
    // later calls do nothing.
    m_claim.reset();
}

} // namespace kestrune
