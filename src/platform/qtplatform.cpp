#include "platform/qtplatform.h"

#include "core/nativepath.h"
#include "platform/datafolder.h"
#include "platform/namefilter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace kestrune {

MessageAnswer QtPlatform::messageBox(const MessageBoxRequest &request)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(request.title);
    // The program's texts use lone carriage returns as line breaks.
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Reports carry file names, which must show as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(request.icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (!request.link.isEmpty()) {
        const QString address = request.link.toHtmlEscaped();
        box.setInformativeText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address));
    }
    // The program's own button sets carry their answers with them.
    QHash<QAbstractButton *, MessageAnswer> answers;
    auto addButton = [&](const QString &caption, QMessageBox::ButtonRole role, MessageAnswer answer) {
        QPushButton *button = box.addButton(caption, role);
        answers.insert(button, answer);
        return button;
    };
    switch (request.buttons) {
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(request.defaultAnswer == MessageAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        break;
    case MessageButtons::OkOpenFolder: {
        // Esc closes the box as OK does, as it closes every other box.
        QPushButton *ok = addButton(QStringLiteral("OK"), QMessageBox::AcceptRole, MessageAnswer::Ok);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole, MessageAnswer::OpenFolder);
        break;
    }
    case MessageButtons::ReplaceKeepBothCancel:
        addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole, MessageAnswer::Replace);
        box.setDefaultButton(addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole, MessageAnswer::KeepBoth));
        box.setEscapeButton(addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole, MessageAnswer::Cancel));
        break;
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    const int result = box.exec();
    if (answers.contains(box.clickedButton()))
        return answers.value(box.clickedButton());
    if (result == QMessageBox::Yes)
        return MessageAnswer::Yes;
    if (result == QMessageBox::No)
        return MessageAnswer::No;
    return unansweredAnswer(request.buttons);
}

QString QtPlatform::inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    QString text = prompt;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    bool accepted = false;
    const QString answer = QInputDialog::getText(m_owner, title, text, QLineEdit::Normal, defaultText, &accepted);
    return accepted ? answer : QString();
}

QStringList QtPlatform::openFiles(const OpenFileRequest &request)
{
    // The GTK dialog and the desktop portal match patterns with letter case counting, which
    // would hide B.TIF and c.Tiff. The added pattern list is hidden where the dialog can hide it.
    const QString filter = anyCaseNameFilter(request.filter);
    const QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
    // Addresses, not names: a desktop's dialog gives each name's own bytes in them. A dialog that
    // decoded a name that is not UTF-8 gives U+FFFD in its place; the file meant is found by that.
    QList<QUrl> chosen;
    if (request.multiSelect)
        chosen = QFileDialog::getOpenFileUrls(m_owner, request.title, QUrl(), filter, nullptr, options);
    else
        chosen.append(QFileDialog::getOpenFileUrl(m_owner, request.title, QUrl(), filter, nullptr, options));
    QStringList files;
    for (const QUrl &url : std::as_const(chosen)) {
        if (url.isLocalFile())
            files.append(QDir::toNativeSeparators(findShownPath(pathFromLocalUrl(url))));
    }
    return files;
}

QString QtPlatform::browseForFolder(const QString &title, const QString &startFolder)
{
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
    const QUrl url = QFileDialog::getExistingDirectoryUrl(m_owner, title, QUrl::fromLocalFile(start));
    if (!url.isLocalFile())
        return {};
    const QString chosen = findShownPath(pathFromLocalUrl(url));
    QString native = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    // A root keeps its separator; other folders come without one at the end.
    if (native.size() > 1 && native.endsWith(QDir::separator()) && !QDir(native).isRoot())
        native.chop(1);
    return native;
}

bool QtPlatform::openWithDesktop(const QString &target)
{
    // A local path goes as its own bytes, percent-encoded, so a folder whose name is not UTF-8 opens.
    const QUrl url = target.contains(QLatin1String("://"))
                         ? QUrl(target)
                         : QUrl(QStringLiteral("file://") + QString::fromLatin1(pathBytes(target).toPercentEncoding("/")),
                                QUrl::StrictMode);
    return QDesktopServices::openUrl(url);
}

QPoint QtPlatform::cursorPosition() { return QCursor::pos(); }

double QtPlatform::random() { return m_random.generateDouble(); }

QString QtPlatform::environment(const QString &name) { return qEnvironmentVariable(name.toLocal8Bit().constData()); }

QString QtPlatform::desktopFolder()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Desktops without a desktop folder are common on Linux; the home folder is the place such
    // a user would look for the documents instead.
    if (!desktop.isEmpty() && !QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    if (desktop.isEmpty())
        return {};
    return QDir::toNativeSeparators(QDir::cleanPath(desktop));
}

QString QtPlatform::programFolder()
{
    return dataFolderFor(QCoreApplication::applicationDirPath());
}

} // namespace kestrune
