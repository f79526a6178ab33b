#include "app/mainwindow.h"
#include "app/settingsstore.h"
#include "cli/batchconversion.h"
#include "cli/commandline.h"
#include "cli/consoleplatform.h"
#include "core/makerinfo.h"
#include "platform/qtplatform.h"
#include "core/nativepath.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

using namespace kestrune;

namespace {

// The arguments as the paths they may be, every byte kept: read before any application object
// exists, since the command line decides which one is made.
QStringList narrowArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(pathFromBytes(QByteArray(argv[i])));
    return arguments;
}

// Whether a window could be shown: a display server is named, or Qt is told which platform to
// use. Without either, Qt would abort with a message about reinstalling the program.
bool displayNamed()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
#else
    return true;
#endif
}

void setIdentity()
{
    QCoreApplication::setApplicationName(QLatin1String(MakerInfo::ProductName));
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowfen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRUNE_VERSION));
}

int openWindow(int argc, char *argv[], const QStringList &inputs)
{
    QApplication app(argc, argv);
    setIdentity();
    // Lets Wayland desktops match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrune"));

    QtPlatform platform;
    SettingsStore settings;
    MainWindow window(platform, settings);
    platform.setOwner(&window);
    window.startUp();
    window.show();
    // Files and folders the program was opened with ("Open with", the menu entry's %F) are
    // added once the window is up, as a drop adds them, so a large folder never holds it back.
    if (!inputs.isEmpty())
        QTimer::singleShot(0, &window, [&window, inputs] { window.addDroppedPaths(inputs); });
    return app.exec();
}

// Help, version, usage errors and conversions need no display, and never touch the settings.
int runWithoutWindow(int argc, char *argv[], const CommandLine &commandLine)
{
    QCoreApplication app(argc, argv);
    setIdentity();
    QTextStream out(stdout);
    QTextStream diagnostics(stderr);
    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
        out << commandLineHelp();
        return 0;
    case CommandLine::Action::ShowVersion:
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    case CommandLine::Action::Convert: {
        ConsolePlatform platform(diagnostics, QCoreApplication::applicationDirPath());
        return runBatchConversion(commandLine.batch, commandLine.inputs, platform, out, diagnostics);
    }
    case CommandLine::Action::ListInputs: {
        ConsolePlatform platform(diagnostics, QCoreApplication::applicationDirPath());
        return listBatchInputs(commandLine.batch, commandLine.inputs, platform, out, diagnostics);
    }
    case CommandLine::Action::UsageError:
    case CommandLine::Action::OpenWindow:
        break;
    }
    diagnostics << "kestrune: " << commandLine.error << " See kestrune --help." << Qt::endl;
    return BatchExit::UsageError;
}

} // namespace

int main(int argc, char *argv[])
{
    // A window needs a display; nothing else does.
    const CommandLine commandLine = parseCommandLine(narrowArguments(argc, argv), QDir::currentPath());
    if (commandLine.action == CommandLine::Action::OpenWindow) {
        if (!displayNamed()) {
            QTextStream(stderr) << "kestrune: there is no display to open the window on; to convert without one, "
                                   "use kestrune --convert (see kestrune --help)."
                                << Qt::endl;
            return BatchExit::UsageError;
        }
        return openWindow(argc, argv, commandLine.inputs);
    }
    return runWithoutWindow(argc, argv, commandLine);
}
