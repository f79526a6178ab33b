/*
 * Lists the ids of this test process's child processes whose command name is "nconvert", by
 * reading the Linux /proc children file of each of its threads and then each child's comm file.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QList>

#include <sys/types.h>
#include <unistd.h>

// The converter processes this test process has started, read from /proc.
inline QList<pid_t> converterChildren()
{
    QList<pid_t> found;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(::getpid());
    // Children are listed per thread, so every task of this process is read, not only the main
    // one.
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + '/' + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &word : children.readAll().split(' ')) {
            // The empty word after the list's final space converts to 0 and is dropped by the pid
            // > 0 test.
            const pid_t pid = pid_t(word.trimmed().toInt());
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (pid > 0 && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "nconvert")
                found << pid;
        }
    }
    return found;
}
