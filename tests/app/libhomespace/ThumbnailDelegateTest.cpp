// The process-wide registry of thumbnail controls and the item delegate of thumbnail views.

#include "dashboardrecentthumbnailmodel.h"
#include "dashboardthumbnailbase.h"
#include "dashboardthumbnailbuttonmanager.h"
#include "dashboardthumbnaildelegate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

DashboardThumbnailButtonManager* Manager()
{
    return DashboardThumbnailButtonManager::Instance();
}

QMouseEvent DelegateMouse(QEvent::Type type, QPoint position)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(position), button, button, Qt::NoModifier);
}

// A button that reports its own destruction.
class TrackedButton : public SThumbnailActionButton
{
public:
    TrackedButton(EThumbnailAction action, QRect geometry, bool visible, bool* destroyed = nullptr)
        : SThumbnailActionButton(action, QPixmap(), QPixmap(), geometry.size(), ThumbnailButtonPosTopLeft, QString(), false,
                                 false, QPoint(), false, 0)
        , mDestroyed(destroyed)
    {
        this->geometry = geometry;
        this->visible = visible;
    }
    ~TrackedButton() override
    {
        if (mDestroyed)
            *mDestroyed = true;
    }

private:
    bool* mDestroyed;
};

SThumbnailCheckBox* Box(QRect geometry)
{
    auto* box = new SThumbnailCheckBox(ThumbnailActionSelect, QPixmap(), QPixmap(), geometry.size(), ThumbnailButtonPosTopLeft,
                                       "select", false, false, QPoint(), false, 0);
    box->geometry = geometry;
    box->visible = true;
    return box;
}

class ButtonManagerTest : public ::testing::Test
{
protected:
    std::unique_ptr<DashboardThumbnailBase> tile =
        std::make_unique<DashboardThumbnailBase>(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
};

} // namespace

TEST_F(ButtonManagerTest, RegisteringAgainMovesTheControlToTheEnd)
{
    auto* a = new TrackedButton(ThumbnailActionPause, QRect(0, 0, 10, 10), true);
    auto* b = new TrackedButton(ThumbnailActionResume, QRect(0, 0, 10, 10), true);
    Manager()->AddActionControl(tile.get(), a);
    Manager()->AddActionControl(tile.get(), b);
    Manager()->AddActionControl(tile.get(), a);
    Manager()->AddActionControl(tile.get(), nullptr);
    QList<SThumbnailControlBase*> list;
    ASSERT_TRUE(Manager()->FindAllActionControls(tile.get(), list));
    EXPECT_EQ(list, (QList<SThumbnailControlBase*>{b, a}));
}

TEST_F(ButtonManagerTest, EditorEventWithoutControlsLeavesEverythingAlone)
{
    EThumbnailAction action = ThumbnailActionZoom;
    QMouseEvent release = DelegateMouse(QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_FALSE(Manager()->EditorEvent(&release, tile.get(), action));
    EXPECT_EQ(action, ThumbnailActionNone);
}

TEST_F(ButtonManagerTest, EditorEventRoutesToButtonsAndCheckBoxes)
{
    Manager()->AddActionControl(tile.get(), new TrackedButton(ThumbnailActionDownload, QRect(0, 0, 10, 10), true));
    Manager()->AddActionControl(tile.get(), Box(QRect(20, 0, 10, 10)));
    struct Case {
        QEvent::Type type;
        QPoint position;
        EThumbnailAction action;
        const char* tooltip;
    };
    const Case cases[] = {
        {QEvent::MouseMove, QPoint(5, 5), ThumbnailActionNone, ""},
        {QEvent::MouseMove, QPoint(25, 5), ThumbnailActionNone, "select"},
        {QEvent::MouseButtonPress, QPoint(5, 5), ThumbnailActionNone, ""},
        {QEvent::MouseButtonRelease, QPoint(5, 5), ThumbnailActionDownload, ""},
        {QEvent::MouseButtonRelease, QPoint(25, 5), ThumbnailActionSelect, "select"},
        {QEvent::MouseButtonRelease, QPoint(50, 5), ThumbnailActionNone, ""},
    };
    for (const Case& c : cases) {
        EThumbnailAction action = ThumbnailActionZoom;
        QMouseEvent event = DelegateMouse(c.type, c.position);
        EXPECT_TRUE(Manager()->EditorEvent(&event, tile.get(), action));
        EXPECT_EQ(action, c.action) << c.position.x();
        EXPECT_EQ(Manager()->GetTooltip(), QString(c.tooltip)) << c.position.x();
    }
}

TEST_F(ButtonManagerTest, HitTestTakesTheFirstVisibleControlEdgesIncluded)
{
    EThumbnailAction action = ThumbnailActionZoom;
    EXPECT_FALSE(Manager()->IsHovered(tile.get(), QPoint(5, 5), action));
    EXPECT_EQ(action, ThumbnailActionZoom);

    Manager()->AddActionControl(tile.get(), new TrackedButton(ThumbnailActionCancel, QRect(0, 0, 20, 20), false));
    Manager()->AddActionControl(tile.get(), new TrackedButton(ThumbnailActionPause, QRect(10, 10, 20, 20), true));
    Manager()->AddActionControl(tile.get(), new TrackedButton(ThumbnailActionResume, QRect(0, 0, 40, 40), true));
    struct Case {
        QPoint point;
        bool hit;
        EThumbnailAction action;
    };
    const Case cases[] = {
        {QPoint(5, 5), true, ThumbnailActionResume},   // the invisible cancel is skipped
        {QPoint(15, 15), true, ThumbnailActionPause},  // overlapping: registered first wins
        {QPoint(29, 29), true, ThumbnailActionPause},  // right and bottom edge
        {QPoint(39, 39), true, ThumbnailActionResume},
        {QPoint(40, 40), false, ThumbnailActionZoom},
    };
    for (const Case& c : cases) {
        EThumbnailAction found = ThumbnailActionZoom;
        EXPECT_EQ(Manager()->IsHovered(tile.get(), c.point, found), c.hit) << c.point.x();
        EXPECT_EQ(found, c.action) << c.point.x();
    }
}

TEST_F(ButtonManagerTest, PaintPlacesOnlyVisibleControls)
{
    auto* shown = new TrackedButton(ThumbnailActionPause, QRect(0, 0, 10, 10), true);
    auto* hidden = new TrackedButton(ThumbnailActionResume, QRect(0, 0, 10, 10), false);
    shown->margin = hidden->margin = 5;
    Manager()->AddActionControl(tile.get(), shown);
    Manager()->AddActionControl(tile.get(), hidden);
    QImage image(200, 200, QImage::Format_ARGB32);
    QPainter painter(&image);
    Manager()->Paint(&painter, tile.get(), QRect(50, 60, 100, 100), true);
    painter.end();
    EXPECT_EQ(shown->geometry, QRect(55, 65, 10, 10));
    EXPECT_EQ(hidden->geometry, QRect(0, 0, 10, 10));
}

TEST_F(ButtonManagerTest, FindingByKindByActionAndAll)
{
    QList<SThumbnailCheckBox*> boxes{nullptr};
    EXPECT_FALSE(Manager()->FindActionControls(tile.get(), boxes));
    EXPECT_TRUE(boxes.isEmpty());
    QList<SThumbnailControlBase*> all{nullptr};
    EXPECT_FALSE(Manager()->FindAllActionControls(tile.get(), all));
    EXPECT_EQ(all.size(), 1);

    auto* first = new TrackedButton(ThumbnailActionDelete, QRect(), true);
    auto* second = new TrackedButton(ThumbnailActionDelete, QRect(), true);
    Manager()->AddActionControl(tile.get(), first);
    Manager()->AddActionControl(tile.get(), second);
    EXPECT_TRUE(Manager()->FindActionControls(tile.get(), boxes));
    EXPECT_TRUE(boxes.isEmpty());
    QList<SThumbnailActionButton*> buttons;
    EXPECT_TRUE(Manager()->FindActionControls(tile.get(), buttons));
    EXPECT_EQ(buttons.size(), 2);
    SThumbnailControlBase* found = nullptr;
    EXPECT_TRUE(Manager()->FindActionControl(tile.get(), ThumbnailActionDelete, found));
    EXPECT_EQ(found, first);
    EXPECT_FALSE(Manager()->FindActionControl(tile.get(), ThumbnailActionZoom, found));
}

TEST_F(ButtonManagerTest, DestroyedThumbnailTakesItsControlsAlong)
{
    bool destroyed = false;
    DashboardThumbnailBase* address = tile.get();
    Manager()->AddActionControl(address, new TrackedButton(ThumbnailActionPause, QRect(0, 0, 10, 10), true, &destroyed));
    tile.reset();
    EXPECT_TRUE(destroyed);
    QList<SThumbnailControlBase*> list;
    EXPECT_FALSE(Manager()->FindAllActionControls(address, list));
    EThumbnailAction action = ThumbnailActionZoom;
    EXPECT_FALSE(Manager()->IsHovered(address, QPoint(5, 5), action));

    // Thumbnails created afterwards, wherever they land, start without controls.
    std::vector<std::unique_ptr<DashboardThumbnailBase>> later;
    for (int i = 0; i < 8; ++i) {
        later.push_back(std::make_unique<DashboardThumbnailBase>(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr));
        EXPECT_FALSE(Manager()->FindAllActionControls(later.back().get(), list));
    }
}

// ---------------------------------------------------------------------------------------------
// Delegate

namespace {

QImage PaintRow(const QStyledItemDelegate& delegate, const QModelIndex& index, QRect cell = QRect(0, 0, 178, 160))
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = cell;
    delegate.paint(&painter, option, index);
    painter.end();
    return image;
}

// The standard delegate with its event handling reachable.
struct StandardDelegate : QStyledItemDelegate {
    using QStyledItemDelegate::editorEvent;
};

} // namespace

TEST(ThumbnailDelegateTest, TileRowsPaintAndSizeThemselves)
{
    DashboardListModel model;
    QSharedPointer<DashboardThumbnailBase> tile;
    auto* raw = new DashboardThumbnailBase(QSize(150, 130), nullptr);
    QPixmap red(300, 200);
    red.fill(Qt::red);
    raw->SetPixmap(red);
    model.AddThumbnail(raw, tile);
    DashboardThumbnailDelegate delegate(nullptr);
    QStyleOptionViewItem option;
    EXPECT_EQ(delegate.sizeHint(option, model.index(0)), QSize(150, 130));
    const QImage image = PaintRow(delegate, model.index(0), QRect(0, 0, 150, 130));
    EXPECT_EQ(image.pixel(10, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(139, 79), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(9, 10), QColor(Qt::black).rgb());
}

TEST(ThumbnailDelegateTest, OtherRowsFallToTheStandardDelegate)
{
    QStandardItemModel plain;
    plain.appendRow(new QStandardItem("plain text"));
    DashboardListModel withNull;
    QSharedPointer<DashboardThumbnailBase> none;
    withNull.AddThumbnail(nullptr, none);

    DashboardThumbnailDelegate delegate(nullptr);
    QStyledItemDelegate standard;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 178, 160);
    for (const QModelIndex& index : {plain.index(0, 0), withNull.index(0)}) {
        EXPECT_EQ(delegate.sizeHint(option, index), standard.sizeHint(option, index));
        EXPECT_EQ(PaintRow(delegate, index), PaintRow(standard, index));
    }
    // The plain row is painted at all (its text), unlike the null tile row.
    EXPECT_NE(PaintRow(delegate, plain.index(0, 0)), PaintRow(delegate, withNull.index(0)));
}

TEST(ThumbnailDelegateTest, HandledEventsAskForARepaintButTheStandardAnswerIsReturned)
{
    DashboardListModel model;
    QSharedPointer<DashboardThumbnailBase> enabled, disabled;
    model.AddThumbnail(new DashboardThumbnailBase(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr), enabled);
    model.AddThumbnail(new DashboardThumbnailBase(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr), disabled);
    disabled->SetEnabled(false);
    DashboardThumbnailDelegate delegate(nullptr);
    StandardDelegate standard;
    QSignalSpy updates(&delegate, &DashboardThumbnailDelegate::RequestUpdate);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 178, 160);

    for (int row : {0, 1}) {
        QMouseEvent release = DelegateMouse(QEvent::MouseButtonRelease, QPoint(20, 20));
        const bool expected = standard.editorEvent(&release, &model, option, model.index(row));
        EXPECT_EQ(delegate.editorEvent(&release, &model, option, model.index(row)), expected);
    }
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).value<QModelIndex>(), model.index(0));
}
