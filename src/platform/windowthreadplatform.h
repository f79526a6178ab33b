#pragma once

#include "platform/platform.h"

namespace kestrune {

class WindowThread;

// The platform as a worker thread uses it: every call is made on the window's thread by the
// window's own platform. Once the window thread is released, boxes get the answer that starts
// nothing and every other call an empty result.
class WindowThreadPlatform : public Platform
{
public:
    WindowThreadPlatform(Platform &windowPlatform, WindowThread &windowThread)
        : m_target(windowPlatform), m_window(windowThread) {}

    MessageAnswer messageBox(const MessageBoxRequest &request) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    QStringList openFiles(const OpenFileRequest &request) override;
    QString browseForFolder(const QString &title, const QString &startFolder) override;
    bool openWithDesktop(const QString &target) override;
    QPoint cursorPosition() override;
    double random() override;
    QString environment(const QString &name) override;
    QString desktopFolder() override;
    QString programFolder() override;

private:
    Platform &m_target;
    WindowThread &m_window;
};

} // namespace kestrune
