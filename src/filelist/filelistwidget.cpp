#include "filelist/filelistwidget.h"

#include "filelist/droppedpaths.h"
#include "platform/platform.h"
#include "util/twips.h"

#include <QCursor>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace kestrune {

namespace {
constexpr int ColumnWidthTwips = 7000;
// Screen rows above and below which moving an item scrolls the list.
constexpr int ScrollUpBelowRow = 305;
constexpr int ScrollDownFromRow = 365;
}

FileListWidget::FileListWidget(Platform &platform, QWidget *parent)
    : QTreeWidget(parent), m_platform(platform)
{
    setColumnCount(1);
    setHeaderHidden(false);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    setMouseTracking(true);
    setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                              "Move | line to right and out of window to reveal full names."));
}

void FileListWidget::createColumn()
{
    setHeaderLabel(QStringLiteral("TIFF File(s)"));
    header()->setStretchLastSection(false);
    setColumnWidth(0, twipsToPixels(ColumnWidthTwips));
}

void FileListWidget::appendItem(const QString &path)
{
    addTopLevelItem(new QTreeWidgetItem(QStringList{path}));
}

QStringList FileListWidget::paths() const
{
    QStringList result;
    for (int i = 0; i < topLevelItemCount(); ++i)
        result.append(topLevelItem(i)->text(0));
    return result;
}

QString FileListWidget::pathAt(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(0) : QString();
}

void FileListWidget::removeSelectedItem()
{
    if (m_busy || topLevelItemCount() == 0)
        return;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    QTreeWidgetItem *item = selected.isEmpty() ? currentItem() : selected.first();
    if (!item)
        return;
    delete takeTopLevelItem(indexOfTopLevelItem(item));
}

void FileListWidget::itemPressed(QTreeWidgetItem *item)
{
    // Loaded at every press, so a picture put beside the program meanwhile shows at once.
    setCursor(m_loadPointer ? m_loadPointer(m_platform.programFolderItem(QStringLiteral("drag.ico")))
                            : QCursor(Qt::ArrowCursor));
    if (item) {
        setCurrentItem(item);
        m_movingItem = indexFromItem(item);
    }
}

void FileListWidget::buttonDown()
{
    m_buttonDown = true;
}

void FileListWidget::buttonUp()
{
    m_buttonDown = false;
    setCursor(Qt::ArrowCursor);
}

void FileListWidget::pointerMoved(const QPoint &listPosition)
{
    emit pointerMovedOverList();
    if (!m_buttonDown)
        return;
    QTreeWidgetItem *under = itemAt(listPosition);
    QTreeWidgetItem *moving = m_movingItem.isValid() ? itemFromIndex(m_movingItem) : nullptr;
    if (!under || !moving || under->text(0) == moving->text(0))
        return;

    const QString carried = moving->text(0);
    moving->setText(0, under->text(0));
    under->setText(0, carried);
    setCurrentItem(under);
    m_movingItem = indexFromItem(under);

    scrollForScreenRow(indexOfTopLevelItem(under), m_platform.cursorPosition().y());
}

void FileListWidget::scrollForScreenRow(int row, int screenRow)
{
    if (screenRow < ScrollUpBelowRow) {
        if (row > 0)
            scrollToItem(topLevelItem(row - 1));
    } else if (screenRow >= ScrollDownFromRow && row + 1 < topLevelItemCount()) {
        scrollToItem(topLevelItem(row + 1));
    }
}

void FileListWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        removeSelectedItem();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileListWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    removeSelectedItem();
}

void FileListWidget::mousePressEvent(QMouseEvent *event)
{
    buttonDown();
    QTreeWidget::mousePressEvent(event);
    if (QTreeWidgetItem *item = itemAt(event->position().toPoint()))
        itemPressed(item);
}

void FileListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    buttonUp();
    QTreeWidget::mouseReleaseEvent(event);
}

void FileListWidget::mouseMoveEvent(QMouseEvent *event)
{
    // The list's own drag selection would fight the rearranging, so moves are handled here only.
    pointerMoved(event->position().toPoint());
}

void FileListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (carriesLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (carriesLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListWidget::dropEvent(QDropEvent *event)
{
    const QStringList dropped = localPathsOf(event->mimeData());
    if (dropped.isEmpty()) {
        event->ignore();
        return;
    }
    // The list only records paths. Answering "moved" would tell a file manager that it may
    // delete its originals, so the drop is reported as a copy, or not at all where the source
    // offers only a move.
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    emit pathsDropped(dropped);
}

} // namespace kestrune
