#pragma once

#include "app/settingsstore.h"
#include "support/scriptedplatform.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// The window's control of that object name and type; a missing one ends the test run, naming it.
template<typename Control>
Control *control(const QWidget &window, const char *objectName)
{
    auto *found = window.findChild<Control *>(QLatin1String(objectName));
    if (!found)
        qFatal("The window has no control named %s of the expected type", objectName);
    return found;
}

// A fresh folder per test with the program folder, the desktop and the settings store inside it,
// so no test ever touches the user's real folders or settings.
struct WindowFixture
{
    // Makes the folder afresh, with "program", "Desktop" and the given subfolders.
    bool resetFixture(const QStringList &folders = {})
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        for (const QString &folder : QStringList{"program", "Desktop"} + folders) {
            if (!QDir(m_dir->path()).mkpath(folder))
                return false;
        }
        m_platform = std::make_unique<kestrune::ScriptedPlatform>();
        m_platform->program = QDir::toNativeSeparators(m_dir->filePath("program"));
        m_platform->desktop = QDir::toNativeSeparators(m_dir->filePath("Desktop"));
        m_settings = std::make_unique<kestrune::SettingsStore>(m_dir->filePath("store.ini"));
        return true;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<kestrune::ScriptedPlatform> m_platform;
    std::unique_ptr<kestrune::SettingsStore> m_settings;
};
