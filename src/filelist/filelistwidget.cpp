#include "filelist/filelistwidget.h"

#include "core/nativepath.h"
#include "filelist/droppedpaths.h"
#include "filelist/listedpaths.h"
#include "platform/platform.h"
#include "util/twips.h"

#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>

namespace kestrune {

namespace {
constexpr int ColumnWidthTwips = 7000;
// The list's own designed width; the column leaves the same room beside it at any width.
constexpr int DesignedWidthTwips = 7800;
// Screen rows above and below which moving an item scrolls the list.
constexpr int ScrollUpBelowRow = 305;
constexpr int ScrollDownFromRow = 365;

// The path as the system knows it; people see a byte that is not UTF-8 as U+FFFD.
constexpr int PathRole = Qt::UserRole;

// An item whose tooltip is its full path, so a path shortened in the list can still be read whole.
class PathItem : public QTreeWidgetItem
{
public:
    explicit PathItem(const QString &path) { setData(0, PathRole, path); }

    QVariant data(int column, int role) const override
    {
        if (role == Qt::ToolTipRole)
            return QDir::toNativeSeparators(shownPath(QTreeWidgetItem::data(column, PathRole).toString()));
        if (role == Qt::DisplayRole)
            return shownPath(QTreeWidgetItem::data(column, PathRole).toString());
        return QTreeWidgetItem::data(column, role);
    }
};

QString pathOf(const QTreeWidgetItem *item)
{
    return item->data(0, PathRole).toString();
}
} // namespace

FileListWidget::FileListWidget(Platform &platform, QWidget *parent)
    : QTreeWidget(parent), m_platform(platform)
{
    setColumnCount(1);
    setHeaderHidden(false);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The file name is the part that tells items apart; a long path gives up its middle.
    setTextElideMode(Qt::ElideMiddle);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    setMouseTracking(true);
    setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                              "Move | line to right and out of window to reveal full names."));

    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    countListed(first, last, +1);
            });
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    countListed(first, last, -1);
            });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] {
        m_listed.clear();
        countListed(0, topLevelItemCount() - 1, +1);
    });
}

FileListWidget::~FileListWidget()
{
    // The tree's own destructor empties the model after this class's members are gone.
    disconnect(model(), nullptr, this, nullptr);
}

void FileListWidget::countListed(int first, int last, int change)
{
    for (int row = first; row <= last; ++row) {
        const QTreeWidgetItem *item = topLevelItem(row);
        if (!item)
            continue;
        const QString identity = listedPathIdentity(pathOf(item));
        const int count = m_listed.value(identity) + change;
        if (count > 0)
            m_listed.insert(identity, count);
        else
            m_listed.remove(identity);
    }
}

void FileListWidget::createColumn()
{
    setHeaderLabel(QStringLiteral("TIFF File(s)"));
    header()->setStretchLastSection(false);
    setColumnWidth(0, twipsToPixels(ColumnWidthTwips));
}

void FileListWidget::appendItem(const QString &path)
{
    addTopLevelItem(new PathItem(path));
}

bool FileListWidget::appendNew(const QString &path)
{
    if (isListed(path))
        return false;
    appendItem(path);
    return true;
}

bool FileListWidget::isListed(const QString &path) const
{
    return m_listed.contains(listedPathIdentity(path));
}

QStringList FileListWidget::paths() const
{
    QStringList result;
    for (int i = 0; i < topLevelItemCount(); ++i)
        result.append(pathOf(topLevelItem(i)));
    return result;
}

QString FileListWidget::pathAt(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? pathOf(item) : QString();
}

void FileListWidget::removeSelectedItems()
{
    if (!mayRemove())
        return;
    QList<QTreeWidgetItem *> selected = selectedItems();
    if (selected.isEmpty() && currentItem())
        selected.append(currentItem());
    qDeleteAll(selected);
}

void FileListWidget::removeCurrentItem()
{
    if (mayRemove())
        delete currentItem();
}

void FileListWidget::itemPressed(QTreeWidgetItem *item)
{
    // Loaded at every press, so a picture put beside the program meanwhile shows at once.
    setCursor(m_loadPointer ? m_loadPointer(m_platform.programFolderItem(QStringLiteral("drag.ico")))
                            : QCursor(Qt::ArrowCursor));
    if (item) {
        // A press the list has handled already made the item current and selected it as Shift
        // and Ctrl ask; making it current again would undo a Ctrl toggle.
        if (currentItem() != item)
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
    if (!under || !moving || pathOf(under) == pathOf(moving))
        return;

    const QString carried = pathOf(moving);
    moving->setData(0, PathRole, pathOf(under));
    under->setData(0, PathRole, carried);
    setCurrentItem(under, 0, QItemSelectionModel::ClearAndSelect);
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
        removeSelectedItems();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileListWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    removeCurrentItem();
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

void FileListWidget::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    // The column keeps its designed width at the designed size and follows the list as the
    // window widens or narrows, keeping whatever the user dragged its divider to.
    const int designed = twipsToPixels(ColumnWidthTwips);
    if (!event->oldSize().isValid()) {
        setColumnWidth(0, std::max(designed, event->size().width() - twipsToPixels(DesignedWidthTwips - ColumnWidthTwips)));
        return;
    }
    const int grown = event->size().width() - event->oldSize().width();
    if (grown != 0)
        setColumnWidth(0, std::max(columnWidth(0) + grown, designed / 2));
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
