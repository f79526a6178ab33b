// Times the folder scan on a generated tree of 10,000 files: the scan alone, and the whole
// "Add All TIFF File(s) In Folder" click on the real window (offscreen), list filling included.
//   folderscan_bench [FILES] [FOLDERS]
// FILES are spread evenly over FOLDERS subfolders (0: all in the chosen folder).

#include "app/mainwindow.h"
#include "app/settingsstore.h"
#include "filelist/filelistwidget.h"
#include "filelist/folderscan.h"
#include "fixtures/scriptedplatform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace kestrune;

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 0;

    QTemporaryDir dir;
    const QString tree = QDir::toNativeSeparators(dir.filePath("tree"));
    for (int i = 0; i < files; ++i) {
        const QString folder = folders > 0 ? tree + QStringLiteral("/f%1").arg(i % folders) : tree;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/page%1.tif").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }

    ScriptedPlatform platform;
    platform.program = dir.filePath("program");
    platform.desktop = dir.path();
    SettingsStore settings(dir.filePath("store.ini"));

    QElapsedTimer timer;
    timer.start();
    QStringList scanned{tree + QDir::separator()};
    collectSubfolders(scanned, true, platform);
    qsizetype found = 0;
    for (const QString &entry : scanned)
        appendScannedFiles(entry, QStringLiteral("*.tif"), [&](const QString &) { ++found; });
    const qint64 scanMs = timer.elapsed();

    MainWindow window(platform, settings);
    window.startUp();
    window.show();
    platform.inputAnswers.enqueue(QStringLiteral("tif"));
    platform.folderAnswers.enqueue(tree);
    timer.restart();
    window.addFolderTree();
    const qint64 clickMs = timer.elapsed();

    std::printf("%d files in %lld folders: scan %lld ms (%lld found), window click %lld ms (%d items)\n", files,
                static_cast<long long>(scanned.size()), static_cast<long long>(scanMs),
                static_cast<long long>(found), static_cast<long long>(clickMs),
                window.findChild<FileListWidget *>(QStringLiteral("fileList"))->topLevelItemCount());
    return 0;
}
