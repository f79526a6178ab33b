#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>

namespace kestrune {

class Platform;

// The window's side of adding a folder tree: the remembered answers, the list the files go to,
// and the busy marker while the scan runs.
class FolderTreeTarget
{
public:
    virtual ~FolderTreeTarget() = default;
    // The stored extension answer, or fallback when none is stored.
    virtual QString rememberedExtension(const QString &fallback) const = 0;
    virtual void rememberExtension(const QString &extension) = 0;
    // The folder chosen last time; empty when none is stored.
    virtual QString rememberedFolder() const = 0;
    virtual void rememberFolder(const QString &folder) = 0;
    virtual void appendItem(const QString &path) = 0;
    virtual void scanStarted() = 0;
    virtual void scanEnded() = 0;
};

// "Add All TIFF File(s) In Folder": asks for an extension and a folder, remembers both, and adds
// the matching files of the folder and of every folder below it. Failures are reported with the
// click's statement numbers; a stop request (the window closing) ends the scan where it is.
void PushButton3_Click(Platform &platform, FolderTreeTarget &target, const QString &applicationTitle,
                       std::stop_token stop);

// A drop on the list: dropped files are added as they are, dropped folders with every file of
// their tree. Reports nothing; a path that cannot be examined or listed is passed over.
void ListView1_OLEDragDrop(const QStringList &paths, Platform &platform,
                           const std::function<void(const QString &)> &append, std::stop_token stop);

} // namespace kestrune
