// The registry of thumbnail controls and the photo tile: controls, clicks, tooltips, equality
// and the pictures the tile paints, checked by structure on tiles painted into images.

#include "app/libcreatespace/photothumbnailpainter.h"
#include "app/libcreatespace/thumbnailactioncontrolregistry.h"

#include "app/libhomespace/dashboardthumbnailbase.h"
#include "app/libhomespace/dashboardthumbnailcontrols.h"
#include "app/libuiresources/Strings.h"

#include "tests/HostilePictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;
using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;
using ViewKit::SCloudFile;

namespace {

const QRect kCell(0, 0, 178, 160);
// The cell shrunk by 10 pixels, without the 40-pixel caption band.
const QRect kPicture(10, 10, 158, 100);
// The caption band narrowed by 24 pixels on each side.
const QRect kCaption(34, 110, 110, 40);

QImage PaintTile(const DashboardThumbnailBase& tile)
{
    QImage image(QSize(200, 180), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = kCell;
    tile.Paint(&painter, option);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool Near(QRgb pixel, QColor expected, int tolerance = 4)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance
        && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(image.pixel(x, y)) ? 1 : 0;
    return count;
}

void SendMouse(PhotoItemPainter& tile, QEvent::Type type, QPoint position, const QModelIndex& index = QModelIndex())
{
    QMouseEvent event(type, position, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QStyleOptionViewItem option;
    option.rect = kCell;
    tile.editorEvent(&event, option, index);
}

SThumbnailControlBase* Control(DashboardThumbnailBase* tile, EThumbnailAction action)
{
    QList<SThumbnailControlBase*> controls;
    ControlManager::Instance()->FindAllActionControls(tile, controls);
    for (SThumbnailControlBase* control : controls)
        if (control->action == action)
            return control;
    return nullptr;
}

// A solid-colour photo file on disk.
QString WritePhoto(const QTemporaryDir& dir, const QString& name, QColor colour, QSize size = QSize(300, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

std::unique_ptr<PhotoItemPainter> LocalTile(const QString& path, bool selected = true)
{
    return std::make_unique<PhotoItemPainter>(SCloudFile(path, QString()), PhotoLocal, selected, false, 100,
                                              DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
}

std::unique_ptr<PhotoItemPainter> CloudTile(const QString& name, const QString& id, bool selected = true)
{
    return std::make_unique<PhotoItemPainter>(SCloudFile(name, id), PhotoInCloud, selected, false, 100,
                                              DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
}

// Records handed to the registry, which deletes them with the tile's entry.
SThumbnailActionButton* Button(EThumbnailAction action, const QString& tooltip, QRect geometry, bool inert = false)
{
    auto* button = new SThumbnailActionButton(action, QPixmap(), QPixmap(), geometry.size(),
                                                           ThumbnailButtonPosTopLeft, tooltip, true, inert,
                                                           QPoint(), false, 0);
    button->geometry = geometry;
    button->visible = true;
    return button;
}

SThumbnailCheckBox* CheckBox(const QString& tooltip, QRect geometry)
{
    auto* box = new SThumbnailCheckBox(ThumbnailActionSelect, QPixmap(), QPixmap(), geometry.size(),
                                                    ThumbnailButtonPosTopLeft, tooltip, true, false, QPoint(),
                                                    false, 0);
    box->geometry = geometry;
    box->visible = true;
    return box;
}

bool Event(DashboardThumbnailBase* tile, QEvent::Type type, QPoint position, EThumbnailAction& action)
{
    QMouseEvent event(type, position, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    return ControlManager::Instance()->EditorEvent(&event, tile, action);
}

// Controls registered for a plain kit tile; its entry and records go at the end of each case.
class ControlRegistryTest : public ::testing::Test
{
protected:
    void TearDown() override { ControlManager::Instance()->RemoveActionControls(&tile); }

    DashboardThumbnailBase tile{DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr};
};

} // namespace

// ---- registry --------------------------------------------------------------------------

TEST_F(ControlRegistryTest, UnknownThumbnailAnswersFalseAndLeavesEverything)
{
    DashboardThumbnailBase stranger(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    EThumbnailAction action = ThumbnailActionZoom;
    EXPECT_FALSE(Event(&stranger, QEvent::MouseButtonRelease, QPoint(5, 5), action));
    EXPECT_EQ(action, ThumbnailActionZoom);

    QList<SThumbnailControlBase*> all{nullptr};
    EXPECT_FALSE(ControlManager::Instance()->FindAllActionControls(&stranger, all));
    EXPECT_EQ(all.size(), 1);
    QList<SThumbnailActionButton*> buttons{nullptr};
    EXPECT_FALSE(ControlManager::Instance()->FindActionControls(&stranger, buttons));
    EXPECT_EQ(buttons.size(), 1);
}

TEST_F(ControlRegistryTest, AddingTwiceKeepsOneAtTheEndAndKindsAreFiltered)
{
    auto a = Button(ThumbnailActionDelete, "a", QRect(0, 0, 10, 10));
    auto box = CheckBox("box", QRect(20, 0, 10, 10));
    auto b = Button(ThumbnailActionZoom, "b", QRect(40, 0, 10, 10));
    ControlManager* registry = ControlManager::Instance();

    registry->AddActionControl(&tile, box);
    QList<SThumbnailActionButton*> buttons{a};
    EXPECT_TRUE(registry->FindActionControls(&tile, buttons));
    EXPECT_TRUE(buttons.isEmpty());

    registry->AddActionControl(&tile, a);
    registry->AddActionControl(&tile, b);
    registry->AddActionControl(&tile, a);
    QList<SThumbnailControlBase*> all;
    ASSERT_TRUE(registry->FindAllActionControls(&tile, all));
    EXPECT_EQ(all, (QList<SThumbnailControlBase*>{box, b, a}));
    ASSERT_TRUE(registry->FindActionControls(&tile, buttons));
    EXPECT_EQ(buttons, (QList<SThumbnailActionButton*>{b, a}));
}

TEST_F(ControlRegistryTest, TooltipFollowsTheMouseAndButtonsShadowCheckBoxes)
{
    // The check box lies under the button's right half.
    auto button = Button(ThumbnailActionDelete, "remove", QRect(0, 0, 20, 20));
    auto inert = Button(ThumbnailActionNewlyAdded, "marker", QRect(60, 0, 10, 10), true);
    auto box = CheckBox("select", QRect(10, 0, 30, 20));
    ControlManager* registry = ControlManager::Instance();
    registry->AddActionControl(&tile, button);
    registry->AddActionControl(&tile, inert);
    registry->AddActionControl(&tile, box);

    EThumbnailAction action = ThumbnailActionZoom;
    EXPECT_TRUE(Event(&tile, QEvent::MouseMove, QPoint(5, 5), action));
    EXPECT_EQ(action, ThumbnailActionNone);
    EXPECT_EQ(registry->GetTooltip(), "remove");

    EXPECT_TRUE(Event(&tile, QEvent::MouseMove, QPoint(100, 100), action));
    EXPECT_EQ(registry->GetTooltip(), "");

    // Over both: the button takes the release, the check box is not asked.
    EXPECT_TRUE(Event(&tile, QEvent::MouseButtonRelease, QPoint(15, 5), action));
    EXPECT_EQ(action, ThumbnailActionDelete);
    EXPECT_FALSE(box->hovered);

    EXPECT_TRUE(Event(&tile, QEvent::MouseButtonRelease, QPoint(30, 5), action));
    EXPECT_EQ(action, ThumbnailActionSelect);
    EXPECT_EQ(registry->GetTooltip(), "select");

    // The inert marker shows its tooltip but yields no action.
    EXPECT_TRUE(Event(&tile, QEvent::MouseButtonRelease, QPoint(65, 5), action));
    EXPECT_EQ(action, ThumbnailActionNone);
    EXPECT_EQ(registry->GetTooltip(), "marker");
}

TEST_F(ControlRegistryTest, HiddenControlsKeepTheirGeometryAndAreNotHit)
{
    auto* shown = new SThumbnailActionButton(ThumbnailActionZoom, QPixmap(), QPixmap(), QSize(20, 20),
                                             ThumbnailButtonPosBottomRight, "zoom", true, false, QPoint(), false, 5);
    shown->visible = true;
    ControlManager* registry = ControlManager::Instance();
    registry->AddActionControl(&tile, shown);

    registry->UpdateActionControlGeometries(&tile, QRect(0, 0, 100, 100));
    const QRect placed = shown->geometry;
    EXPECT_EQ(placed, QRect(100 - 1 - 5 - 20, 100 - 1 - 5 - 20, 20, 20));

    shown->visible = false;
    registry->UpdateActionControlGeometries(&tile, QRect(200, 200, 100, 100));
    EXPECT_EQ(shown->geometry, placed);

    EThumbnailAction action = ThumbnailActionZoom;
    registry->UpdateActionControlGeometries(&tile, QRect(0, 0, 100, 100));
    EXPECT_TRUE(Event(&tile, QEvent::MouseButtonRelease, placed.center(), action));
    EXPECT_EQ(action, ThumbnailActionNone);
    EXPECT_EQ(registry->GetTooltip(), "");
}

TEST(PhotoTileControls, DestroyedTileLeavesNoEntryForItsAddress)
{
    QTemporaryDir dir;
    const QString path = WritePhoto(dir, "a.png", Qt::white);
    auto tile = LocalTile(path);
    DashboardThumbnailBase* address = tile.get();
    QList<SThumbnailControlBase*> controls;
    ASSERT_TRUE(ControlManager::Instance()->FindAllActionControls(address, controls));
    EXPECT_EQ(controls.size(), 4);
    PaintTile(*tile);
    SendMouse(*tile, QEvent::MouseMove, Control(address, ThumbnailActionDelete)->geometry.center());
    ASSERT_FALSE(ControlManager::Instance()->GetTooltip().isEmpty());

    tile.reset();
    controls.clear();
    EXPECT_FALSE(ControlManager::Instance()->FindAllActionControls(address, controls));
    EThumbnailAction action = ThumbnailActionZoom;
    EXPECT_FALSE(Event(address, QEvent::MouseButtonRelease, QPoint(160, 20), action));
    EXPECT_EQ(action, ThumbnailActionZoom);
    EXPECT_EQ(ControlManager::Instance()->GetTooltip(), "");
}

// ---- photo tile ------------------------------------------------------------------------

TEST(PhotoTileControls, ControlsArePlacedInThePictureArea)
{
    QTemporaryDir dir;
    auto tile = LocalTile(WritePhoto(dir, "a.png", Qt::white));
    PaintTile(*tile);
    struct Case {
        EThumbnailAction action;
        QRect geometry;
        QString tooltip;
    };
    const Case cases[] = {
        {ThumbnailActionDelete, QRect(kPicture.right() - 5 - 20, kPicture.top() + 5, 20, 20),
         Resource::String::DASHBOARD_THUMBNAILACTION_DELETEPHOTO_TOOLTIP},
        {ThumbnailActionSelect, QRect(kPicture.left() + 5, kPicture.top() + 5, 20, 20),
         Resource::String::DASHBOARD_THUMBNAILACTION_CHECK_TOOLTIP},
        {ThumbnailActionZoom, QRect(kPicture.right() - 5 - 20, kPicture.bottom() - 5 - 20, 20, 20),
         Resource::String::DASHBOARD_THUMBNAILACTION_ZOOM_TOOLTIP},
        // Moved 29 pixels down into the caption band, left of the text.
        {ThumbnailActionNewlyAdded, QRect(kPicture.left() + 5, kPicture.bottom() - 5 - 10 + 29, 10, 10),
         Resource::String::DASHBOARD_THUMBNAILACTION_ADDEDPHOTO_TOOLTIP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        SThumbnailControlBase* control = Control(tile.get(), c.action);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry, c.geometry);
        EXPECT_EQ(control->tooltip, c.tooltip);
        EXPECT_TRUE(control->alwaysShown);
        // Every picture exists in the resources.
        if (auto* button = dynamic_cast<SThumbnailActionButton*>(control)) {
            EXPECT_FALSE(button->pixmap.isNull());
        }
        if (auto* box = dynamic_cast<SThumbnailCheckBox*>(control)) {
            EXPECT_FALSE(box->pixmap.isNull());
            EXPECT_FALSE(box->alternatePixmap.isNull());
        }
    }
}

TEST(PhotoTileControls, VisibilityFollowsPhotoAndTaskStatus)
{
    struct Case {
        EPhotoStatus photo;
        ENimbraTaskStatus task;
        bool overwrite;
        bool del, select, zoom, marker;
    };
    const Case cases[] = {
        {PhotoLocal, TaskStatusReady, false, true, true, true, true},
        {PhotoUploading, TaskStatusUploading, false, false, true, false, false},
        {PhotoUploading, TaskStatusReady, false, true, true, false, false},
        {PhotoInCloud, TaskStatusReady, false, false, true, false, false},
        {PhotoInCloud, TaskStatusReady, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("photo %1 task %2 overwrite %3").arg(c.photo).arg(c.task).arg(c.overwrite).toStdString());
        auto tile = CloudTile("a.jpg", "id-a");
        tile->SetPhotoStatus(c.photo);
        tile->SetStatus(c.task);
        tile->SetOverwrite(c.overwrite);
        PaintTile(*tile);
        EXPECT_EQ(Control(tile.get(), ThumbnailActionDelete)->visible, c.del);
        EXPECT_EQ(Control(tile.get(), ThumbnailActionSelect)->visible, c.select);
        EXPECT_EQ(Control(tile.get(), ThumbnailActionZoom)->visible, c.zoom);
        EXPECT_EQ(Control(tile.get(), ThumbnailActionNewlyAdded)->visible, c.marker);
    }
}

TEST(PhotoTileControls, ClicksBecomeSignalsOnlyWhileIdle)
{
    QTemporaryDir dir;
    const QString path = WritePhoto(dir, "a.png", Qt::white);
    struct Case {
        EThumbnailAction control;
        ENimbraTaskStatus task;
        int taskAction; // -1: none
        bool viewer;
        bool selectedAfter;
    };
    const Case cases[] = {
        {ThumbnailActionDelete, TaskStatusReady, TaskActionDelete, false, true},
        {ThumbnailActionSelect, TaskStatusReady, TaskActionToggleSelection, false, false},
        {ThumbnailActionSelect, TaskStatusUploading, -1, false, true},
        {ThumbnailActionZoom, TaskStatusReady, -1, true, true},
        {ThumbnailActionNewlyAdded, TaskStatusReady, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.control));
        auto tile = LocalTile(path, true);
        PaintTile(*tile);
        tile->SetStatus(c.task);
        const QPoint where = Control(tile.get(), c.control)->geometry.center();
        QSignalSpy actions(tile.get(), &PhotoItemPainter::TaskAction);
        QSignalSpy viewer(tile.get(), &PhotoItemPainter::ShowImageViewer);
        SendMouse(*tile, QEvent::MouseButtonPress, where);
        SendMouse(*tile, QEvent::MouseButtonRelease, where);
        if (c.taskAction < 0) {
            EXPECT_EQ(actions.count(), 0);
        } else {
            ASSERT_EQ(actions.count(), 1);
            EXPECT_EQ(actions.at(0).at(1).value<DbTaskAction>(), c.taskAction);
        }
        EXPECT_EQ(viewer.count(), c.viewer ? 1 : 0);
        EXPECT_EQ(tile->IsSelected(), c.selectedAfter);
    }
}

TEST(PhotoTileControls, TooltipIsTheControlsOrThePath)
{
    QTemporaryDir dir;
    const QString path = WritePhoto(dir, "a.png", Qt::white);
    auto tile = LocalTile(path);
    PaintTile(*tile);
    SendMouse(*tile, QEvent::MouseMove, Control(tile.get(), ThumbnailActionNewlyAdded)->geometry.center());
    EXPECT_EQ(tile->GetTooltip(), Resource::String::DASHBOARD_THUMBNAILACTION_ADDEDPHOTO_TOOLTIP);
    SendMouse(*tile, QEvent::MouseMove, kPicture.center());
    EXPECT_EQ(tile->GetTooltip(), path);
}

TEST(PhotoTileState, ProgressOverwriteAndStitchGroups)
{
    auto tile = CloudTile("/photos/a.jpg", QString());
    tile->SetPhotoStatus(PhotoLocal);
    tile->SetOverwrite(true);
    EXPECT_FALSE(tile->IsToOverwrite());

    tile->SetStatus(TaskStatusUploading);
    tile->SetProgress(-5);
    EXPECT_EQ(tile->Progress(), 0);
    EXPECT_EQ(tile->StatusText(), "Preparing to upload...");
    tile->SetProgress(250);
    EXPECT_EQ(tile->Progress(), 100);
    EXPECT_EQ(tile->StatusText(), "Uploading a.jpg");

    tile->AddStitchedIndex(2);
    tile->AddStitchedIndex(0);
    tile->AddStitchedIndex(2);
    EXPECT_EQ(tile->StitchedIndices(), (QList<int>{2, 0}));
    tile->ClearStitchedIndices();
    EXPECT_TRUE(tile->StitchedIndices().isEmpty());

    // The progress given to the constructor is kept in range too.
    PhotoItemPainter built(SCloudFile("b.jpg", "id"), PhotoInCloud, true, true, 400,
                           DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    EXPECT_EQ(built.Progress(), 100);
}

TEST(PhotoTileState, Equality)
{
    DashboardThumbnailBase plain(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    struct Case {
        SCloudFile a, b;
        bool equal;
    };
    const Case cases[] = {
        {SCloudFile("a.jpg", "7"), SCloudFile("b.jpg", "7"), true},
        {SCloudFile("a.jpg", "7"), SCloudFile("a.jpg", "8"), false},
        {SCloudFile("/p/a.jpg", ""), SCloudFile("/p/a.jpg", ""), true},
        {SCloudFile("/p/a.jpg", ""), SCloudFile("/q/a.jpg", ""), false},
        {SCloudFile("a.jpg", "7"), SCloudFile("a.jpg", ""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a.name + " " + c.a.id + " / " + c.b.name + " " + c.b.id).toStdString());
        PhotoItemPainter a(c.a, PhotoInCloud, true, true, 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        PhotoItemPainter b(c.b, PhotoInCloud, true, true, 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_FALSE(a == plain);
    }
}

// ---- pictures --------------------------------------------------------------------------

TEST(PhotoTilePicture, UnselectedPhotoIsDimmedAndShowsTheEmptyBox)
{
    QTemporaryDir dir;
    const QString path = WritePhoto(dir, "a.png", Qt::white);
    auto selected = LocalTile(path, true);
    auto unselected = LocalTile(path, false);
    EXPECT_TRUE(selected->IsSelected());
    EXPECT_FALSE(unselected->IsSelected());

    const QImage bright = PaintTile(*selected);
    const QImage dim = PaintTile(*unselected);
    const QPoint centre = kPicture.center();
    EXPECT_TRUE(Near(bright.pixel(centre), Qt::white));
    // White under rgba(96, 96, 96, 180).
    const int expected = (96 * 180 + 255 * 75) / 255;
    EXPECT_TRUE(Near(dim.pixel(centre), QColor(expected, expected, expected))) << std::hex << dim.pixel(centre);

    // The box shows the checked picture on one, the unchecked on the other.
    const QRect box = Control(selected.get(), ThumbnailActionSelect)->geometry;
    QImage checkedPicture(":/images/tn_select.png");
    ASSERT_FALSE(checkedPicture.isNull());
    const QPoint inBox = box.topLeft() + QPoint(10, 10);
    const QRgb checkedPixel = checkedPicture.convertToFormat(QImage::Format_ARGB32).pixel(10, 10);
    EXPECT_TRUE(Near(bright.pixel(inBox), QColor(checkedPixel), 12));
    EXPECT_FALSE(Near(dim.pixel(inBox), QColor(checkedPixel), 12));

    // Selecting again brightens the picture.
    unselected->SetSelection(true);
    EXPECT_TRUE(Near(PaintTile(*unselected).pixel(centre), Qt::white));
}

TEST(PhotoTilePicture, OverwrittenCloudPhotoIsDimmedWithWhiteText)
{
    QPixmap cached(300, 200);
    cached.fill(Qt::blue);
    QPixmapCache::insert("id-over", cached);
    auto tile = CloudTile("a.jpg", "id-over");
    const QImage before = PaintTile(*tile);
    EXPECT_TRUE(Near(before.pixel(kPicture.center() + QPoint(0, 30)), Qt::blue));

    tile->SetOverwrite(true);
    EXPECT_TRUE(tile->IsToOverwrite());
    const QImage after = PaintTile(*tile);
    const QRgb dimmed = after.pixel(kPicture.center() + QPoint(0, 30));
    EXPECT_TRUE(Near(dimmed, QColor(96 * 180 / 255, 96 * 180 / 255, (96 * 180 + 255 * 75) / 255)))
        << std::hex << dimmed;
    // The text: near-white pixels in a band around the picture's centre line, none above it.
    const auto white = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    const QRect middle(kPicture.left(), kPicture.center().y() - 8, kPicture.width(), 17);
    EXPECT_GT(CountPixels(after, middle, white), 20);
    EXPECT_EQ(CountPixels(after, QRect(kPicture.left() + 30, kPicture.top() + 2, 100, 20), white), 0);
}

TEST(PhotoTilePicture, StitchResultFrames)
{
    QTemporaryDir dir;
    const QString path = WritePhoto(dir, "a.png", Qt::white);
    struct Case {
        PhotoItemPainter::EStitchStatus status;
        QList<int> groups;
        QColor frame; // invalid: no frame
    };
    const Case cases[] = {
        {PhotoItemPainter::StitchNotValidated, {0}, QColor()},
        {PhotoItemPainter::StitchStitched, {0}, Qt::green},
        {PhotoItemPainter::StitchStitched, {}, Qt::red},
        {PhotoItemPainter::StitchNotStitched, {1}, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("status %1 groups %2").arg(c.status).arg(c.groups.size()).toStdString());
        auto tile = LocalTile(path);
        tile->SetStitchStatus(c.status);
        for (int group : c.groups)
            tile->AddStitchedIndex(group);
        const QImage image = PaintTile(*tile);
        const QPoint edges[] = {QPoint(kPicture.left(), kPicture.center().y()),
                                QPoint(kPicture.center().x(), kPicture.top()),
                                QPoint(kPicture.right(), kPicture.center().y() - 10)};
        for (const QPoint& edge : edges)
            EXPECT_TRUE(Near(image.pixel(edge), c.frame.isValid() ? c.frame : QColor(Qt::white), 40))
                << std::hex << image.pixel(edge);
        EXPECT_TRUE(Near(image.pixel(kPicture.center()), Qt::white));
    }
}

TEST(PhotoTilePicture, CaptionAndUploadProgress)
{
    QTemporaryDir dir;
    const QString path = WritePhoto(dir, "a.png", Qt::white);
    auto tile = LocalTile(path);
    const auto gray = [](QRgb p) { return qRed(p) > 40 && std::abs(qRed(p) - qBlue(p)) < 10; };
    const QImage idle = PaintTile(*tile);
    // The caption sits in the narrowed band; the marker is the only thing left of it.
    EXPECT_GT(CountPixels(idle, kCaption, gray), 10);
    EXPECT_EQ(CountPixels(idle, QRect(kPicture.left() + 16, 111, 18, 38), gray), 0);

    // Uploading: a progress bar over the picture changes it; idle it stays the photo.
    tile->SetPhotoStatus(PhotoUploading);
    tile->SetStatus(TaskStatusUploading);
    tile->SetProgress(50);
    const QImage uploading = PaintTile(*tile);
    const int changed = CountPixels(uploading, kPicture, [](QRgb p) { return !Near(p, Qt::white, 6); });
    EXPECT_GT(changed, kPicture.width() * kPicture.height() / 4);
    EXPECT_EQ(CountPixels(idle, QRect(kPicture.left() + 30, kPicture.top() + 30, 90, 40),
                          [](QRgb p) { return !Near(p, Qt::white, 6); }),
              0);
}

TEST(PhotoTilePicture, UnreadablePhotoPaintsAnEmptyTile)
{
    QTemporaryDir dir;
    QFile truncated(dir.filePath("cut.jpg"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    truncated.close();
    // A PNG whose text chunk claims 2 GB is never given to the reader.
    const QString claiming = dir.filePath("claims.png");
    ASSERT_FALSE(TestPictures::WritePngClaimingAHugeChunk(claiming).isEmpty());
    const long growth = TestPictures::PeakGrowthKb([&] {
        for (const QString& path : {truncated.fileName(), claiming, dir.filePath("missing.jpg"), QString()}) {
            auto tile = LocalTile(path);
            EXPECT_TRUE(tile->GetPixmap().isNull());
            const QImage image = PaintTile(*tile);
            EXPECT_TRUE(Near(image.pixel(kPicture.center()), QColor(250, 250, 250)));
        }
    });
    EXPECT_LT(growth, TestPictures::PeakAllowanceKb) << "kilobytes more at the peak";
    // A cloud photo without a cached picture.
    EXPECT_TRUE(CloudTile("x.jpg", "no-such-id")->GetPixmap().isNull());
}
