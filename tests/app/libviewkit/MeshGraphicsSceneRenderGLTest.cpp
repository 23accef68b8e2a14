// The document's renders to file on the OpenGL 3.3 core device (Mesa's software renderer
// under a virtual display): a loaded cube package drawn through an orthographic camera
// record lies where the camera puts it, the three background colours outside it; the
// selection picture has the asked size and is made in a private folder that lives only as long
// as it is made.
#include "tests/graphics/system/GLFixtures.h"

#include "tests/app/libviewkit/MeshGraphicsSceneFixture.h"

#include "objects/CameraInfo.h"

#include <QImage>
#include <QTemporaryDir>

using namespace doc_test;

namespace {

class MeshGraphicsSceneRenderGLTest : public DocumentFixture
{
public:
    // The graphics system starts on the OpenGL device in the test itself.
    static void SetUpTestSuite() {}
};

int distance(QRgb a, const QColor& b)
{
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

} // namespace

TEST_F(MeshGraphicsSceneRenderGLTest, RenderToFileDrawsTheModelOverTheGradient)
{
    Zenthor::Graphics::TGSController& tgs = *GetTGSCtrl(nullptr);
    MW_REQUIRE_GL_CORE(tgs);
    Quarvel::Halvestra::Tarnquist::Application::ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize();

    // A temporary folder of this test alone: a folder the document keeps for its lifetime would be
    // left behind by a document never destroyed (at the program's exit).
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    struct Restore
    {
        QByteArray saved = qgetenv("TMPDIR");
        ~Restore() { qputenv("TMPDIR", saved); }
    } restore;
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto left = [&] { return QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };

    MeshGraphicsScene scene;
    Recorder recorder(scene);
    loadAndWait(scene, recorder, "cube", package("cube", 2.0));
    ASSERT_EQ(scene.GetLoadSceneStatus(), IO::Loaded);
    const QVector3D centre = (scene.GetMinBound() + scene.GetMaxBound()) / 2;

    // 64 x 48 pixels over 8 x 6 model units: the 2-unit cube covers 16 x 16 pixels in the middle.
    Zenthor::Objects::CameraInfo camera;
    camera.imageWidth = 64;
    camera.imageHeight = 48;
    camera.position = Zenthor::Objects::Vector3<float>(centre.x(), centre.y(), centre.z() + 10.0f);
    camera.direction = Zenthor::Objects::Vector3<float>(0, 0, -1);
    camera.up = Zenthor::Objects::Vector3<float>(0, 1, 0);
    camera.perspective = false;
    camera.orthoWidth = 8;
    camera.orthoHeight = 6;
    camera.aspectRatio = 64.0f / 48.0f;
    camera.displayMode = 2;
    const QColor top(255, 0, 0), middle(0, 255, 0), bottom(0, 0, 255);
    const QString file = path(QString::fromUtf8("render \"\xc3\xa9\".png"));
    ASSERT_TRUE(scene.RenderToFile(camera, file, false, top, middle, bottom));

    const QImage picture(file);
    ASSERT_EQ(picture.size(), QSize(64, 48));
    // Background: the top row nearest the top colour, the bottom row the bottom colour.
    EXPECT_LT(distance(picture.pixel(1, 0), top), distance(picture.pixel(1, 0), bottom));
    EXPECT_LT(distance(picture.pixel(1, 47), bottom), distance(picture.pixel(1, 47), top));
    // The model inside its projected square, the background just outside it.
    const QRgb background = picture.pixel(20, 24);
    EXPECT_GT(distance(picture.pixel(32, 24), QColor(background)), 60);
    EXPECT_LT(distance(picture.pixel(20, 24), QColor(picture.pixel(44, 24))), 30);

    // A render into a missing folder fails.
    EXPECT_FALSE(scene.RenderToFile(camera, path("missing/x.png"), false, top, middle, bottom));
    EXPECT_FALSE(QFileInfo::exists(path("missing/x.png")));

    EXPECT_EQ(left().join(' ').toStdString(), "");
    const QImage selection = scene.GetSelectionAsImage(camera, QSizeF(64, 48));
    EXPECT_EQ(selection.size(), QSize(64, 48));
    EXPECT_EQ(left().join(' ').toStdString(), "");
}
