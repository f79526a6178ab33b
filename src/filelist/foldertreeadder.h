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
    // Adds a file to the list; false when the list names it already.
    virtual bool appendItem(const QString &path) = 0;
    virtual void scanStarted() = 0;
    virtual void scanEnded() = 0;
    // Some files were added and this many others were passed over as listed already.
    virtual void reportAlreadyListed(int count) = 0;
};

// How many files an adder was given, and how many of them were listed already.
struct AddCount
{
    int added = 0;
    int alreadyListed = 0;

    // Counts one file that an append reported as added (true) or as listed already (false).
    void count(bool appended) { ++(appended ? added : alreadyListed); }
};

// "Add All TIFF File(s) In Folder": asks for an extension and a folder, remembers both, and adds
// the files of the folder and of every folder below it that carry the extension (ExtensionRule).
// Failures are reported with the click's statement numbers; a stop request (the window closing)
// ends the scan where it is. When nothing was added, a box says what was searched and where.
void addFolderTree(Platform &platform, FolderTreeTarget &target, const QString &applicationTitle,
                       std::stop_token stop);

// A drop on the list: dropped files are added as they are, dropped folders with every file of
// their tree. Reports nothing; a path that cannot be examined or listed is passed over. append
// answers as FolderTreeTarget::appendItem does; the result counts its answers.
AddCount addDroppedPaths(const QStringList &paths, Platform &platform,
                               const std::function<bool(const QString &)> &append, std::stop_token stop);

// The box of a folder scan that added nothing: which extension was looked for, in which folder,
// and whether the files found were all in the list already.
QString noFilesAddedMessage(const QString &extension, const QString &folder, int alreadyListed);

} // namespace kestrune
