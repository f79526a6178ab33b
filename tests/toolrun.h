#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/resource.h>

// Runs outside programs to their end for the tests, which may block: the converter under test, the
// splitter, helpers that misbehave on purpose.
namespace toolrun {

// Long enough for any page of the suite; a program still running then is killed and counts as
// not finished.
constexpr int RunLimitMs = 120000;

struct Run
{
    bool finished = false;
    int exitCode = -1; // -1 when the program crashed or did not finish
    QByteArray standardError;
};

// addressSpace > 0 limits the program's address space, as the run limits its tools.
inline Run runProgram(const QString &program, const QStringList &arguments, const QString &workingDirectory = {},
                      qint64 addressSpace = 0)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    if (addressSpace > 0) {
        process.setChildProcessModifier([addressSpace] {
            const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
    process.start(program, arguments);
    Run run;
    run.finished = process.waitForFinished(RunLimitMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardError = process.readAllStandardError();
    return run;
}

// Every file of a folder, hidden ones too, by name.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A failed conversion: non-zero exit, exactly one "nconvert: error:" line, the folder as before.
inline void verifyCleanFailure(const Run &run, const QString &folder, const QStringList &filesBefore)
{
    QVERIFY2(run.finished, "nconvert did not finish");
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.standardError.startsWith("nconvert: error: "), run.standardError.constData());
    QVERIFY2(run.standardError.endsWith('\n') && run.standardError.count('\n') == 1, run.standardError.constData());
    QCOMPARE(filesIn(folder), filesBefore);
}

} // namespace toolrun
