#pragma once

#include "core/errorreport.h"

#include <QPoint>
#include <QString>
#include <QStringList>

namespace kestrune {

// Buttons and icons of a message box; the values are the classic message-box codes, and the
// program's own button sets and answers follow from 100.
enum class MessageButtons {
    Ok = 0,
    YesNo = 4,
    OkOpenFolder = 100,          // "OK" and "Open Folder"
    ReplaceKeepBothCancel = 101, // "Replace", "Keep Both" and "Cancel"
};
enum class MessageIcon { None = 0, Warning = 48 };
enum class MessageAnswer { Ok = 1, Cancel = 2, Yes = 6, No = 7, OpenFolder = 100, Replace = 101, KeepBoth = 102 };

// The answer of a box nobody can answer: the one that starts nothing and changes nothing.
MessageAnswer unansweredAnswer(MessageButtons buttons);

struct MessageBoxRequest
{
    QString text;
    QString title;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
    // A web address shown under the text as a link that opens it.
    QString link;
};

struct OpenFileRequest
{
    QString title;
    QString filter;          // Qt filter form, e.g. "TIFF Files (*.tif*)"
    bool multiSelect = true;
};

// Everything that shows, asks or reaches outside the program goes through this interface,
// so that the logic above it runs the same under tests with the scripted double.
class Platform : public ErrorReportDisplay
{
public:
    // Error reports are message boxes like any other, so a test double sees them among its boxes.
    void showErrorReport(const QString &text) final;

    virtual MessageAnswer messageBox(const MessageBoxRequest &request) = 0;
    // Returns the entered text; the empty string when the user cancels.
    virtual QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) = 0;
    // Returns the chosen files as full native paths; empty on cancel.
    virtual QStringList openFiles(const OpenFileRequest &request) = 0;
    // Returns the chosen folder's native path, the empty string on cancel.
    virtual QString browseForFolder(const QString &title, const QString &startFolder) = 0;
    // Opens a folder or web address with the desktop's default handler.
    virtual bool openWithDesktop(const QString &target) = 0;
    virtual QPoint cursorPosition() = 0;
    // A number r with 0 <= r < 1.
    virtual double random() = 0;
    virtual QString environment(const QString &name) = 0;
    // The user's desktop folder (the home folder when there is no desktop folder), without a
    // trailing separator; empty when unknown.
    virtual QString desktopFolder() = 0;
    // The folder of the program's data files, without a trailing separator: the folder the
    // program stands in, or share/kestrune when it is installed (see dataFolderFor).
    virtual QString programFolder() = 0;
    // The path of a file or folder of that name in the program folder.
    QString programFolderItem(const QString &name);
};

} // namespace kestrune
