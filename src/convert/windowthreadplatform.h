#pragma once

#include "platform/platform.h"

namespace kestrune {

class WindowThread;

// The platform as a run on a worker thread uses it: its boxes (reports among them) are shown on
// the window's thread by the window's own platform, and wait there for the user; the environment
// is read there too. A run asks for nothing else: the other calls reach nothing and give the
// empty answer. Once the window thread is released, boxes get the answer that starts nothing.
class WindowThreadPlatform : public Platform
{
public:
    WindowThreadPlatform(Platform &windowPlatform, WindowThread &windowThread)
        : m_target(windowPlatform), m_window(windowThread) {}

    MessageAnswer messageBox(const MessageBoxRequest &request) override;
    QString environment(const QString &name) override;
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFiles(const OpenFileRequest &) override { return {}; }
    QString browseForFolder(const QString &, const QString &) override { return {}; }
    bool openWithDesktop(const QString &) override { return false; }
    QPoint cursorPosition() override { return {}; }
    double random() override { return 0; }
    QString desktopFolder() override { return {}; }
    QString programFolder() override { return {}; }

private:
    Platform &m_target;
    WindowThread &m_window;
};

} // namespace kestrune
