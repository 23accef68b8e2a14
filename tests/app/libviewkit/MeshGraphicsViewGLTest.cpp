// The canvas on OpenGL 3.3 (Mesa's software renderer under the test display): the render
// surface's native window shows the model inside its projected box over the background
// gradient, the display modes redraw the model, and a thumbnail is a 320 x 240 picture in the
// canvas's own folder.
#include "MeshGraphicsViewFixture.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace CanvasTest;
using VK::MeshGraphicsView;

namespace CanvasTest {
HookedToolsController* HookedToolsController::instance = nullptr;
}

namespace {

bool glReady = false;

class CanvasGLEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        glReady = StartOnOpenGL();
    }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new CanvasGLEnvironment);

struct GLCanvas : CanvasFixture {
    void SetUp() override
    {
        if (!glReady) {
            if (KVX::Devices::TestSupport::inCI())
                FAIL() << "no OpenGL 3.3 core context";
            GTEST_SKIP() << "no OpenGL 3.3 core context";
        }
        CanvasFixture::SetUp();
    }
    // The view as a window of its own, shown and painted.
    void showView()
    {
        view->resize(320, 240);
        view->show();
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return view->isVisible() && view->viewport()->windowHandle(); }));
        view->ResizeViewport();
    }
    void setBackground(const QColor& top, const QColor& centre, const QColor& bottom)
    {
        view->GetViewport()->renderSettingController()->setBackgroundColor(
            Zenthor::Objects::Color3(top.redF(), top.greenF(), top.blueF()),
            Zenthor::Objects::Color3(centre.redF(), centre.greenF(), centre.blueF()),
            Zenthor::Objects::Color3(bottom.redF(), bottom.greenF(), bottom.blueF()));
    }
    // The closed box [1, 7]^3 as one plainly coloured geometry node of a model.
    void loadDrawnModel()
    {
        model = AutoPtr<KVX::Graphics::ZVMRenderNode>(
            new KVX::Graphics::ZVMRenderNode(KVX::Objects::SBox3(1, 1, 1, 7, 7, 7), L""));
        AutoPtr<KVX::Graphics::GeometryNode> box(new KVX::Graphics::GeometryNode);
        box->RenderGeometry(G::RegionTest::makeMesh(closedBox()).get());
        box->EffectInst(material.effectInstance());
        model->AddChild(box.get());
        model->GetBorderInfo()->SetInitialized(true);
        tgs->mainScene()->addSceneItem(model.get(), G::Models);
        tgs->mainScene()->syncChanges();
        document->LoadFromResourceManager();
    }
    G::ZvmMaterial material{Zenthor::Objects::Color4(0.95f, 0.95f, 0.95f, 1.0f)};
    QImage grab()
    {
        for (int i = 0; i < 5; ++i) {
            view->Render();
            QApplication::processEvents();
        }
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(view->viewport()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

int distanceOf(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

} // namespace

TEST_F(GLCanvas, TheWindowShowsTheModelInsideItsProjectedBoxOverTheGradient)
{
    showView();
    loadDrawnModel();
    const QColor top(200, 30, 30), centre(30, 200, 30), bottom(30, 30, 200);
    setBackground(top, centre, bottom);
    // Let the load's zoom to fit end.
    uiframe_test::WaitFor(
        [&] {
            view->Render();
            return false;
        },
        1500);
    const QImage picture = grab();
    ASSERT_EQ(picture.size(), QSize(320, 240));

    // The projected corners of the model's box.
    QRectF box;
    for (int i = 0; i < 8; ++i) {
        const QVector3D corner(i & 1 ? 7 : 1, i & 2 ? 7 : 1, i & 4 ? 7 : 1);
        const QPointF p = view->MapFromSceneF(corner);
        box = i ? box.united(QRectF(p, QSizeF(0.01, 0.01))) : QRectF(p, QSizeF(0.01, 0.01));
    }
    const QRect inside = box.toAlignedRect();
    ASSERT_TRUE(QRect(0, 0, 320, 240).intersects(inside)) << "the model is in view";

    // Outside the box (with a margin for smoothing) only the gradient: top rows reddish, the
    // middle greenish, the bottom rows bluish; inside it the model's own pixels.
    const QRect margin = inside.adjusted(-3, -3, 3, 3);
    int outside = 0, gradientLike = 0, modelPixels = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const QRgb p = picture.pixel(x, y);
            if (!margin.contains(x, y)) {
                ++outside;
                const bool ok = y < 20 ? qRed(p) > qBlue(p) : y > 220 ? qBlue(p) > qRed(p) : true;
                gradientLike += ok && distanceOf(p, picture.pixel(std::min(319, x + 1), y)) < 24;
            } else if (inside.contains(x, y)) {
                const QRgb left = picture.pixel(0, y);
                modelPixels += distanceOf(p, left) > 60;
            }
        }
    ASSERT_GT(outside, 0);
    EXPECT_EQ(gradientLike, outside) << "nothing of the model outside its box";
    EXPECT_GT(modelPixels, inside.width() * inside.height() / 10) << "the model fills its box";
    const QRgb rowTop = picture.pixel(2, 2), rowBottom = picture.pixel(2, 237);
    EXPECT_GT(qRed(rowTop), qBlue(rowTop));
    EXPECT_GT(qBlue(rowBottom), qRed(rowBottom));
}

TEST_F(GLCanvas, AThumbnailIsAPictureInThePrivateFolderWhileItsPointerLives)
{
    showView();
    loadDrawnModel();
    std::shared_ptr<std::wstring> thumbnail = view->GenerateThumbnail();
    ASSERT_TRUE(thumbnail);
    const QString path = QString::fromStdWString(*thumbnail);
    const QFileInfo info(path);
    EXPECT_NE(info.absolutePath(), QDir(QDir::tempPath()).absolutePath()) << "not in the shared folder";
    EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QImage picture(path);
    EXPECT_EQ(picture.size(), QSize(320, 240));
    std::shared_ptr<std::wstring> copy = thumbnail;
    thumbnail.reset();
    EXPECT_TRUE(QFile::exists(path));
    copy.reset();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(GLCanvas, DisplayModesRedrawTheModel)
{
    showView();
    loadDrawnModel();
    setBackground(QColor(90, 90, 90), QColor(90, 90, 90), QColor(90, 90, 90));
    uiframe_test::WaitFor(
        [&] {
            view->Render();
            return false;
        },
        1500);
    QRectF box;
    for (int i = 0; i < 8; ++i) {
        const QPointF p = view->MapFromSceneF(QVector3D(i & 1 ? 7 : 1, i & 2 ? 7 : 1, i & 4 ? 7 : 1));
        box = i ? box.united(QRectF(p, QSizeF(0.01, 0.01))) : QRectF(p, QSizeF(0.01, 0.01));
    }
    const QRect margin = box.toAlignedRect().adjusted(-3, -3, 3, 3);
    view->SetRenderMode(MeshGraphicsView::RenderSolid);
    const QImage solid = grab();
    // Each mode against solid: how many pixels inside and outside the box changed (X-ray draws
    // over a backdrop of its own).
    const struct {
        MeshGraphicsView::RenderMode mode;
        bool changes;
        bool keepsBackground;
    } cases[] = {
        {MeshGraphicsView::RenderSolidWireframe, true, true},
        {MeshGraphicsView::RenderXRay, true, false},
        {MeshGraphicsView::RenderSolid, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        view->SetRenderMode(c.mode);
        EXPECT_EQ(view->GetRenderMode(), c.mode);
        const QImage picture = grab();
        ASSERT_EQ(picture.size(), solid.size());
        int inside = 0, outside = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                if (distanceOf(picture.pixel(x, y), solid.pixel(x, y)) <= 24)
                    continue;
                margin.contains(x, y) ? ++inside : ++outside;
            }
        if (c.keepsBackground)
            EXPECT_EQ(outside, 0) << "the background stays";
        if (c.changes)
            EXPECT_GT(inside, 20) << "the model is drawn differently";
        else
            EXPECT_EQ(inside, 0);
    }
}

// Frames of a hidden canvas never go to its window (Qt warns of each such swap); once shown,
// the canvas's window shows the model without the test asking for a frame.
TEST_F(GLCanvas, AHiddenCanvasDrawsIntoNoWindowAndShowsTheModelOnceExposed)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    struct Restore {
        QtMessageHandler handler;
        ~Restore() { qInstallMessageHandler(handler); }
    } restore{previous};

    view->resize(320, 240);
    view->ResizeViewport();
    loadDrawnModel();
    setBackground(QColor(30, 30, 200), QColor(30, 30, 200), QColor(30, 30, 200));
    for (int i = 0; i < 10; ++i) {
        view->Render();
        QApplication::processEvents();
    }
    ASSERT_FALSE(view->isVisible());
    EXPECT_EQ(warnings.filter("non-exposed"), QStringList()) << "frames of the hidden canvas reached its window";

    view->show();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRgb background = qRgb(30, 30, 200);
    EXPECT_TRUE(uiframe_test::WaitFor([&] {
        QWindow* surface = view->viewport()->windowHandle();
        if (!surface || !surface->isExposed())
            return false;
        const QImage shown = screen->grabWindow(view->viewport()->winId()).toImage();
        return !shown.isNull() && distanceOf(shown.pixel(shown.width() / 2, shown.height() / 2), background) > 60 &&
               distanceOf(shown.pixel(2, 2), background) < 24;
    })) << "the shown canvas does not show the model over its background";
    EXPECT_EQ(warnings.filter("non-exposed"), QStringList());
    EXPECT_EQ(warnings.filter("Paint device returned engine == 0"), QStringList());
}
