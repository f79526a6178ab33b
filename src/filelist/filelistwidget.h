#pragma once

#include <QCursor>
#include <QHash>
#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <functional>

namespace kestrune {

class Platform;

// The list of input files. One column, one full path per item, no sorting. A long
// path is shortened in its middle, so the file name always shows, and its item's tooltip is the
// full path. Items can be selected several at a time (Shift, Ctrl) and removed (Delete removes
// the selected ones, a double-click the one clicked), and rearranged by moving the mouse with a
// button held, which carries the clicked item's text along one row at a time.
class FileListWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit FileListWidget(Platform &platform, QWidget *parent = nullptr);
    ~FileListWidget() override;

    // Creates the one column "TIFF File(s)", 7000 twips wide.
    void createColumn();
    // The one way items enter the list.
    void appendItem(const QString &path);
    // Appends the path unless an item already names the same file; false when it was listed.
    // Every adder goes through here, so a file is converted once however often it is added.
    bool appendNew(const QString &path);
    bool isListed(const QString &path) const;
    QStringList paths() const;
    QString pathAt(int row) const;

    // Reads a pointer picture file; the window hands in its reader. Without one, or for a file
    // that cannot be read, the list shows the arrow.
    using PointerLoader = std::function<QCursor(const QString &path)>;
    void setPointerLoader(PointerLoader loader) { m_loadPointer = std::move(loader); }

    // While the window is busy (the hourglass shows), items are not removed.
    void setBusy(bool busy) { m_busy = busy; }

    // The handlers behind the list's events, callable directly by tests.
    void removeSelectedItems();
    // The double-click: removes the item clicked (the current one) alone.
    void removeCurrentItem();
    void itemPressed(QTreeWidgetItem *item);
    void buttonDown();
    void buttonUp();
    void pointerMoved(const QPoint &listPosition);

    QPersistentModelIndex movingItem() const { return m_movingItem; }
    bool isButtonDown() const { return m_buttonDown; }

signals:
    // On every mouse move over the list, so the window can restore its default pointer.
    void pointerMovedOverList();
    // The local paths a drop carries, in the drop's order.
    void pathsDropped(const QStringList &paths);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scrollForScreenRow(int row, int screenRow);
    void countListed(int first, int last, int change);
    // Removing is refused while the window is busy and on an empty list.
    bool mayRemove() const { return !m_busy && topLevelItemCount() > 0; }

    Platform &m_platform;
    bool m_busy = false;
    bool m_buttonDown = false;
    QPersistentModelIndex m_movingItem;
    PointerLoader m_loadPointer;
    // How many items name each file (listedPathIdentity). Kept as rows come and go; rearranging
    // exchanges texts between items, which leaves these numbers as they are.
    QHash<QString, int> m_listed;
};

} // namespace kestrune
