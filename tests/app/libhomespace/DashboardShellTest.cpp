#include "ShellTestSupport.h"

#include "adashboardstate.h"
#include "dashboardmainstate.h"
#include "dashboardmenu.h"
#include "dashboardsigninwidget.h"
#include "dashboardwidget.h"
#include "startupscreen.h"
#include "workspaceplugindashboard.h"

#include "app/libbasicutil/Constants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;
using Quarvel::Halvestra::Tarnquist::Application::ViewKit::DashboardMenu;
using Quarvel::Halvestra::Tarnquist::Application::ViewKit::StartUpScreen;
using Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginDashboard;

namespace {

class ShellWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ShellTest::EnsureApplication(); }
    void SetUp() override { ClearStartUpSetting(); }
    static void ClearStartUpSetting()
    {
        QSettings settings;
        settings.remove(Utilities::CFG_ELEM_GENERAL);
        settings.sync();
    }
    static QVariant StoredStartUpSetting()
    {
        QSettings settings;
        return settings.value(Utilities::CFG_ELEM_GENERAL + "/" + Utilities::CFG_ELEM_SHOW_START_UP_SCREEN);
    }
    template <class T>
    static T* Child(QObject* parent, const char* name)
    {
        T* child = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
};

} // namespace

// ---- start page

TEST_F(ShellWidgetTest, SortBoxesEmitTheKeyAndKeepTheOtherBoxsChoice)
{
    DashboardWidget page;
    EXPECT_EQ(page.SortKey(), DashboardNimbraListModel::SortByDate);
    EXPECT_FALSE(page.SortAscending());
    auto* type = Child<QComboBox>(&page, "sort_type_combobox");
    auto* direction = Child<QComboBox>(&page, "sort_direction_combobox");
    ASSERT_EQ(type->count(), 3);
    EXPECT_EQ(type->currentText(), "Date");
    EXPECT_EQ(direction->currentText(), "Descending");
    QList<QPair<int, bool>> sort;
    QObject::connect(&page, &DashboardWidget::SetSortMethod, [&sort](DashboardWidget::ESortModel key, bool ascending) {
        sort.append({int(key), ascending});
    });

    struct Step {
        QComboBox* box;
        int index;
        int key;
        bool ascending;
    };
    const Step steps[] = {
        {type, 1, 0, false},      // Name
        {type, 2, 2, false},      // Size
        {direction, 0, 2, true},  // Ascending keeps Size
        {type, 0, 1, true},       // Date keeps Ascending
        {type, -1, 1, true},      // nothing selected: date
        {direction, 1, 1, false}, // Descending
        {direction, -1, 1, false} // no direction: unchanged, still emitted
    };
    for (const Step& s : steps) {
        sort.clear();
        s.box->setCurrentIndex(s.index);
        ASSERT_EQ(sort.count(), 1) << "index " << s.index;
        EXPECT_EQ(sort[0].first, s.key) << "index " << s.index;
        EXPECT_EQ(sort[0].second, s.ascending) << "index " << s.index;
    }
}

TEST_F(ShellWidgetTest, StorageTextShowsAvailableOverQuota)
{
    DashboardWidget page;
    auto* value = Child<QLabel>(&page, "storage_value_label");
    EXPECT_EQ(value->text(), "... / ...");
    struct Case {
        qint64 quota;
        qint64 usage;
        const char* text;
    };
    const qint64 GiB = 1024LL * 1024 * 1024;
    const Case cases[] = {{0, 0, "... / ..."},
                          {0, 12345, "... / ..."},
                          {1023, 0, "1023.0Byte / 1023.0Byte"},
                          {10 * GiB, 5 * GiB / 2, "7.5GB / 10.0GB"},
                          {2048, 4096, "-2048.0Byte / 2.0KB"}};
    for (const Case& c : cases) {
        page.UpdateStorageInfo(c.quota, c.usage);
        EXPECT_EQ(value->text(), c.text) << c.quota << "/" << c.usage;
    }
    auto* trash = Child<QToolButton>(&page, "empty_trash_button");
    EXPECT_FALSE(trash->isEnabled());
    page.SetEmptyTrashEnabled(true);
    EXPECT_TRUE(trash->isEnabled());
}

TEST_F(ShellWidgetTest, ButtonsBecomeSignalsAndTheScanButtonIsHiddenByDefault)
{
    DashboardWidget page;
    page.show();
    struct Row {
        const char* button;
        void (DashboardWidget::*signal)();
    };
    const Row rows[] = {{"refresh_button", &DashboardWidget::RefreshRemoteProjects},
                        {"empty_trash_button", &DashboardWidget::EmptyTrash},
                        {"new_photo_project_button", &DashboardWidget::NewPhotoProject},
                        {"new_scan_project_button", &DashboardWidget::NewScanProject},
                        {"new_artec_project_button", &DashboardWidget::NewArtecProject},
                        {"browse_button", &DashboardWidget::BrowseForFile},
                        {"nimbradrive_button", &DashboardWidget::NimbraHome}};
    for (const Row& row : rows) {
        QSignalSpy spy(&page, row.signal);
        auto* button = Child<QAbstractButton>(&page, row.button);
        button->setEnabled(true);
        button->click();
        EXPECT_EQ(spy.count(), 1) << row.button;
    }
    EXPECT_FALSE(Child<QWidget>(&page, "new_scan_project_button")->isVisible());
    EXPECT_FALSE(Child<QWidget>(&page, "label_5")->isVisible());
    EXPECT_TRUE(Child<QWidget>(&page, "new_photo_project_button")->isVisible());
    EXPECT_TRUE(Child<QLabel>(&page, "label_3")->text().startsWith("Browse "));
}

TEST_F(ShellWidgetTest, ListViewEventsBecomeSignalsAndRepaintsOnlyReportAMovedPointer)
{
    DashboardWidget page;
    page.resize(900, 760);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    qRegisterMetaType<QListView*>();
    QListView* views[] = {page.RecentFileListView(), page.RemoteFileListView()};
    for (QListView* view : views) {
        QSignalSpy moved(&page, &DashboardWidget::FakeMouseMove);
        QSignalSpy left(&page, &DashboardWidget::Unhighlight);
        QSignalSpy resized(&page, &DashboardWidget::ViewResized);
        QCursor::setPos(view->mapToGlobal(QPoint(7, 7)));
        view->viewport()->repaint();
        moved.clear();
        view->viewport()->repaint();
        view->viewport()->repaint();
        EXPECT_EQ(moved.count(), 0) << "the pointer stands still";
        QCursor::setPos(view->mapToGlobal(QPoint(9, 8)));
        view->viewport()->repaint();
        view->viewport()->repaint();
        ASSERT_EQ(moved.count(), 1);
        EXPECT_EQ(moved[0][0].value<QListView*>(), view);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view, &leave);
        ASSERT_EQ(left.count(), 1);
        EXPECT_EQ(left[0][0].value<QListView*>(), view);
        view->resize(view->width() + 10, view->height());
        EXPECT_GE(resized.count(), 1);
    }
}

TEST_F(ShellWidgetTest, TreeItemsRecordLinksAndFonts)
{
    DashboardWidget page;
    QTreeWidgetItem* top = page.GetTreeItem(nullptr, "Samples", QString(), QString());
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->treeWidget(), nullptr);
    EXPECT_TRUE(page.ItemLinks().isEmpty());
    EXPECT_TRUE(top->data(0, Qt::DecorationRole).isNull());
    QTreeWidgetItem* child = page.GetTreeItem(top, "Hall", ":/images/db_photo.png", "https://example.test/hall");
    EXPECT_EQ(child->parent(), top);
    EXPECT_EQ(page.ItemLinks().value(child), "https://example.test/hall");
    EXPECT_TRUE(child->font(0).underline());
    EXPECT_FALSE(top->font(0).underline());
    EXPECT_FALSE(child->data(0, Qt::DecorationRole).isNull());
    delete top->treeWidget();
}

// ---- start-up screen

TEST_F(ShellWidgetTest, StartUpScreenFollowsTheUserSetting)
{
    {
        DashboardWidget page;
        page.show();
        EXPECT_EQ(page.StartUpScreenDialog(), nullptr) << "setting absent";
    }
    QSettings().setValue(Utilities::CFG_ELEM_GENERAL + "/" + Utilities::CFG_ELEM_SHOW_START_UP_SCREEN, true);
    DashboardWidget page;
    page.show();
    StartUpScreen* screen = page.StartUpScreenDialog();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(page.StartUpScreenTimer(), nullptr);
    EXPECT_EQ(page.StartUpScreenTimer()->interval(), 300);
    EXPECT_TRUE(page.StartUpScreenTimer()->isSingleShot());
    EXPECT_FALSE(screen->isVisible());
    ASSERT_TRUE(ShellTest::WaitFor([&] { return screen->isVisible(); }, 3000));
    QTimer* const timer = page.StartUpScreenTimer();
    screen->hide();
    page.hide();
    page.show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(page.StartUpScreenDialog(), screen) << "never re-created";
    EXPECT_EQ(page.StartUpScreenTimer(), timer);
    EXPECT_FALSE(timer->isActive()) << "no second showing pending";
    EXPECT_FALSE(screen->isVisible()) << "shown once per page";
}

TEST_F(ShellWidgetTest, OnlyTheCloseButtonWithTheBoxCheckedStoresTheChoice)
{
    struct Case {
        const char* name;
        QList<Qt::CheckState> clicks;
        bool viaEscape;
        bool stores;
    };
    const Case cases[] = {{"checked, close", {Qt::Checked}, false, true},
                          {"checked, Escape", {Qt::Checked}, true, false},
                          {"checked then unchecked, close", {Qt::Checked, Qt::Unchecked}, false, false},
                          {"partially checked, close", {Qt::PartiallyChecked}, false, false}};
    for (const Case& c : cases) {
        ClearStartUpSetting();
        QWidget owner;
        StartUpScreen screen(&owner);
        screen.show();
        auto* box = Child<QCheckBox>(&screen, "checkbox_noshow");
        box->setTristate(true);
        for (Qt::CheckState state : c.clicks) box->setCheckState(state);
        if (c.viaEscape) QTest::keyClick(&screen, Qt::Key_Escape);
        else Child<QToolButton>(&screen, "close_button")->click();
        EXPECT_FALSE(screen.isVisible()) << c.name;
        const QVariant stored = StoredStartUpSetting();
        EXPECT_EQ(stored.isValid(), c.stores) << c.name;
        if (c.stores) {
            EXPECT_FALSE(stored.toBool()) << c.name;
        }
    }
}

// ---- sign-in overlay

TEST_F(ShellWidgetTest, SignInOverlaySwitchesBetweenButtonAndCheckingLine)
{
    QWidget host;
    host.resize(600, 400);
    auto* overlay = new DashboardSignInWidget(&host);
    host.show();
    overlay->show();
    auto* button = Child<QPushButton>(overlay, "signin_button");
    auto* checking = Child<QLabel>(overlay, "checking_status_label");
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(checking->isVisible());
    EXPECT_EQ(button->text(), "Sign in to view your projects");

    QSignalSpy signIn(overlay, &DashboardSignInWidget::SignIn);
    button->click();
    EXPECT_EQ(signIn.count(), 1);

    struct Step {
        bool enable;
        bool checking;
    };
    for (const Step& s : {Step{false, true}, Step{false, false}, Step{true, true}, Step{true, false}}) {
        overlay->EnableSignInButton(s.enable);
        overlay->SetCheckingStaus(s.checking);
        EXPECT_EQ(button->isVisible(), !s.checking);
        EXPECT_EQ(checking->isVisible(), s.checking);
        EXPECT_EQ(button->isEnabled(), s.enable);
    }

    // The fill covers the whole overlay at any size.
    for (const QSize size : {QSize(436, 182), QSize(900, 500)}) {
        overlay->setFixedSize(size);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        overlay->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        for (const QPoint p : {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
                               QPoint(size.width() - 1, size.height() - 1)}) {
            const QColor pixel = image.pixelColor(p);
            EXPECT_EQ(pixel.alpha(), 230) << size.width() << " at " << p.x() << "," << p.y();
            EXPECT_NEAR(pixel.red(), 240, 1);
        }
    }
}
