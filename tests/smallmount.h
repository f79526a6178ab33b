#pragma once

#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#endif

// A small memory disk (tmpfs) mounted on an existing folder while this lives: a disk that fills,
// that is read-only or that cannot run programs, as users' machines have them. Mounting needs the
// administrator; where it fails, isMounted() is false and why() says so, and the test skips.
class SmallMount
{
public:
    enum Flag { Writable = 0, ReadOnly = 1, NoExec = 2 };

    SmallMount(const QString &folder, qint64 bytes, int flags = Writable) : m_folder(QFile::encodeName(folder))
    {
#ifdef Q_OS_LINUX
        unsigned long mountFlags = MS_NOSUID | MS_NODEV;
        if (flags & ReadOnly)
            mountFlags |= MS_RDONLY;
        if (flags & NoExec)
            mountFlags |= MS_NOEXEC;
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", mountFlags, options.constData()) == 0;
        if (!m_mounted)
            m_why = QStringLiteral("cannot mount a small disk here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
#else
        Q_UNUSED(bytes);
        Q_UNUSED(flags);
        m_why = QStringLiteral("small disks are mounted on Linux only");
#endif
    }
    ~SmallMount()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
#endif
    }
    SmallMount(const SmallMount &) = delete;
    SmallMount &operator=(const SmallMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QByteArray why() const { return m_why.toLocal8Bit(); }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_why;
};
