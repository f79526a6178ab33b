#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A folder shown again at another place through FUSE (bindfs) while this lives: to the program
// its files lie on a disk served by another program, as files on a network share do. Where bindfs
// is missing or cannot mount, isMounted() is false and why() says so, and the test skips.
class RemoteMount
{
public:
    RemoteMount(const QString &folder, const QString &mountPoint) : m_mountPoint(mountPoint)
    {
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (bindfs.isEmpty()) {
            m_why = QStringLiteral("bindfs is not installed (scripts/install-deps.sh test installs it)");
            return;
        }
        QProcess mount;
        mount.start(bindfs, {folder, mountPoint});
        m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!m_mounted)
            m_why = QStringLiteral("bindfs cannot mount here: %1").arg(QString::fromLocal8Bit(mount.readAllStandardError()).trimmed());
    }
    ~RemoteMount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint});
    }
    RemoteMount(const RemoteMount &) = delete;
    RemoteMount &operator=(const RemoteMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QByteArray why() const { return m_why.toLocal8Bit(); }

private:
    QString m_mountPoint;
    bool m_mounted = false;
    QString m_why;
};
