#include "AppCoreTestSupport.h"

#include "app/libappcore/CameraFrameData.h"
#include "app/libappcore/PhotoSceneData.h"
#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "photoscene/CtkmlParser.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

// Shot 1 looks along +z (no rotation), shot 2 against it, shot 3 along (0, -0.8, 0.6).
const char* kScene = R"(<?xml version="1.0" encoding="UTF-8"?>
<TKML v="2.0" id="project-42">
<SHOT i="1" n="a.jpg" w="400" h="300" vup="r90cw"><CFRM fovx="60" pr="1"><T x="0" y="0" z="5"/></CFRM></SHOT>
<SHOT i="2" n="b.jpg" w="400" h="300"><CFRM fovx="60"><R x="0" y="0" z="0"/><T x="1" y="2" z="3"/></CFRM></SHOT>
<SHOT i="3" n="c.jpg" w="400" h="300"><CFRM fovx="60"><R x="-126.86989764584402" y="0" z="0"/></CFRM></SHOT>
<SHOT i="4" n="d.jpg" w="400" h="300"/>
</TKML>
)";

const char* kLocators = R"(<?xml version="1.0" encoding="UTF-8"?>
<TKML v="2.0" id="loc">
<L i="10" v="1 2"><P x="0" y="0" z="1"/><P x="0" y="0" z="3"/></L>
<L i="11" v="1 1"><P x="2" y="0" z="0"/></L>
<L i="12" v="3"><P x="9" y="9" z="9"/></L>
</TKML>
)";

bool Parse(const QString& path, CtkmlDocument& document)
{
    CtkmlParser parser;
    return parser.Parse(path.toStdWString(), document);
}

class PhotoSceneDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppCoreTest::EnsureGuiApplication();
        ASSERT_TRUE(AppCoreTest::WriteText(mDir.filePath("scene.3dp"), kScene));
        ASSERT_TRUE(AppCoreTest::WriteText(mDir.filePath("loc.xml"), kLocators));
        mScene = std::make_shared<PhotoSceneData>();
        ASSERT_TRUE(Parse(mDir.filePath("scene.3dp"), *mScene->GetInternalRef()));
        mScene->SetFileName(mDir.filePath("scene.3dp"));
    }
    PhotoData* Photo(uint index) { return static_cast<PhotoData*>(mScene->GetPhotoData(index).get()); }

    QTemporaryDir mDir;
    std::shared_ptr<PhotoSceneData> mScene;
};

struct FrameCase {
    const char* name;
    bool rotation;
    double angles[3];
    double rows[9];
};

void ExpectRows(const CameraFrameData& data, const double* rows, const char* name)
{
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(data.Rotation()[k], rows[k], 1e-6) << name << " element " << k;
}

} // namespace

TEST(CameraFrameDataTest, WorkedRotationsAndDerivedVectors)
{
    const FrameCase cases[] = {
        {"none", false, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"zero", true, {0, 0, 0}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
        {"x30", true, {30, 0, 0}, {-1, 0, 0, 0, 0.866025, 0.5, 0, 0.5, -0.866025}},
        {"z90", true, {0, 0, 90}, {0, -1, 0, -1, 0, 0, 0, 0, -1}},
        {"y90", true, {0, 90, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
    };
    for (const FrameCase& c : cases) {
        CtkmlCameraFrame frame;
        if (c.rotation) {
            CtkmlRotation* rotation = frame.CreateRotation();
            rotation->SetX(c.angles[0]);
            rotation->SetY(c.angles[1]);
            rotation->SetZ(c.angles[2]);
        }
        CameraFrameData data(&frame);
        ExpectRows(data, c.rows, c.name);
        EXPECT_NEAR(data.GetDirVector().x(), c.rows[2], 1e-6) << c.name;
        EXPECT_NEAR(data.GetDirVector().z(), c.rows[8], 1e-6) << c.name;
        EXPECT_NEAR(data.GetUpVector().y(), c.rows[4], 1e-6) << c.name;
        EXPECT_EQ(data.GetEye(), QVector3D()) << c.name;
    }
}

TEST(CameraFrameDataTest, TranslationEyeViewAndWorldMatrices)
{
    CtkmlCameraFrame frame;
    frame.CreateRotation();
    CtkmlTranslation* translation = frame.CreateTranslation();
    translation->SetX(1);
    translation->SetY(2);
    translation->SetZ(3);
    frame.SetViewField(60);
    frame.SetPixelRatio(1.25);
    frame.SetPrincipalPointX(0.4);
    frame.SetDistortion2(0.2);
    CameraFrameData data(&frame);
    EXPECT_EQ(data.GetEye(), QVector3D(1, -2, 3));
    EXPECT_EQ(data.GetPosition(), QVector3D(1, 2, 3));
    EXPECT_DOUBLE_EQ(data.GetViewField(), 1.0471975511965976);
    EXPECT_DOUBLE_EQ(data.GetPixelRatio(), 1.25);
    EXPECT_DOUBLE_EQ(data.GetPrinciplePoint().x(), 0.4);
    EXPECT_DOUBLE_EQ(data.GetDistortion2(), 0.2);
    const QMatrix4x4 view = data.GetViewMatrix();
    EXPECT_FLOAT_EQ(view(3, 0), 1); // translation in the last row
    EXPECT_FLOAT_EQ(view(3, 1), -2);
    EXPECT_FLOAT_EQ(view(0, 0), -1);
    const QMatrix4x4 product = data.GetWorldMatrix() * view;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.f : 0.f, 1e-5) << r << c;

    CameraFrameData empty;
    EXPECT_FALSE(empty.GetCalibrationFlag());
    EXPECT_EQ(empty.GetPrinciplePoint(), QPointF(0, 0));
    EXPECT_EQ(empty.GetDistortion(), 0.0);
    EXPECT_EQ(empty.GetDirVector(), QVector3D(0, 0, 1));
}

TEST_F(PhotoSceneDataTest, PhotosPresentTheShotsAndAreBuiltOnce)
{
    EXPECT_EQ(mScene->GetId(), "TKML:project-42");
    EXPECT_EQ(PhotoSceneData().GetId(), "");
    EXPECT_EQ(mScene->GetPhotoDataCount(), 4u);
    auto byId = mScene->GetPhotoDataById(3);
    EXPECT_EQ(mScene->GetPhotoData(2), byId);
    EXPECT_EQ(mScene->GetPhotoData(0), mScene->GetPhotoData(0));
    EXPECT_FALSE(mScene->GetPhotoData(4));
    EXPECT_FALSE(mScene->GetPhotoDataById(77));
    EXPECT_EQ(mScene->GetPhotoDataAsObject(0), mScene->GetPhotoData(0).get());
    EXPECT_EQ(mScene->property("photoDataCount").toUInt(), 4u);

    PhotoData* a = Photo(0);
    EXPECT_EQ(a->GetName(), "a.jpg");
    EXPECT_EQ(a->property("width").toUInt(), 400u);
    EXPECT_EQ(a->GetViewUpCorrection(), IPhotoData::EViewUpCorrection_R90CW);
    EXPECT_EQ(a->GetImageUrl(), QDir::toNativeSeparators(mDir.filePath("a.jpg")));
    EXPECT_EQ(a->GetCameraFrameData(0), a->GetCameraFrameData(0));
    EXPECT_FALSE(a->GetCameraFrameData(1));
    EXPECT_EQ(a->GetLinkedPhotoDataId(0), 0xFFFFFFFFu);
    EXPECT_EQ(a->GetLinkedPhotoDataStrength(0), -1.0);

    EXPECT_TRUE(a->GetMaskImageUrl().isEmpty());
    a->SetMaskImageNimbraId("mask-cloud");
    a->SetMaskImageHash("h");
    EXPECT_EQ(a->GetMaskImageNimbraId(), "mask-cloud");
    EXPECT_EQ(a->GetMaskImageHash(), "h");
    PhotoData none;
    none.SetMaskImageUrl("x");
    EXPECT_EQ(none.GetId(), 0xFFFFFFFFu);
    EXPECT_TRUE(none.GetMaskImageUrl().isEmpty());
}

TEST_F(PhotoSceneDataTest, RankingAgainstTheCamera)
{
    QSignalSpy updated(mScene.get(), &IPhotoSceneData::ImagesDistanceUpdated);
    QSignalSpy distance(Photo(0), &IPhotoData::DistanceFromCameraChanged);
    EXPECT_EQ(mScene->GetClosestImageFromCamera(), 1u); // all unranked (-1): the first wins
    mScene->CalculateDistanceFromCamera(QMatrix4x4());
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(distance.count(), 1);
    EXPECT_DOUBLE_EQ(Photo(0)->GetDistanceFromCamera(), 0.0);
    EXPECT_EQ(Photo(0)->GetRelativeDirectionFromCamera(), IPhotoData::EDirection_PositiveZ);
    EXPECT_DOUBLE_EQ(Photo(1)->GetDistanceFromCamera(), 0.5); // looks away: no positive dot product
    EXPECT_EQ(Photo(1)->GetRelativeDirectionFromCamera(), IPhotoData::EDirection_NegativeZ);
    EXPECT_NEAR(Photo(2)->GetDistanceFromCamera(), 0.2, 1e-6);
    EXPECT_EQ(Photo(2)->GetRelativeDirectionFromCamera(), 20);
    EXPECT_EQ(Photo(3)->GetRelativeDirectionFromCamera(), 0); // no frames
    EXPECT_EQ(mScene->GetClosestImageFromCamera(), 1u);

    QMatrix4x4 turned; // camera axis along -z: the second photo is now closest
    turned.rotate(180, 0, 1, 0);
    mScene->CalculateDistanceFromCamera(turned);
    EXPECT_EQ(mScene->GetClosestImageFromCamera(), 2u);

    PhotoSceneData empty;
    QSignalSpy emptyUpdated(&empty, &IPhotoSceneData::ImagesDistanceUpdated);
    empty.CalculateDistanceFromCamera(QMatrix4x4());
    EXPECT_EQ(emptyUpdated.count(), 1);
    EXPECT_EQ(empty.GetClosestImageFromCamera(), 0u);
}

TEST_F(PhotoSceneDataTest, LocatorsClustersAndImagePlane)
{
    EXPECT_EQ(mScene->GetLocatorDataCount(), 0u);
    EXPECT_TRUE(mScene->GetLocatorDataByPhotoId(1).empty());
    ASSERT_TRUE(Parse(mDir.filePath("loc.xml"), *mScene->GetInternalLocatorsRef()));
    EXPECT_EQ(mScene->GetLocatorDataCount(), 3u);
    EXPECT_EQ(mScene->GetLocatorDataByIndex(1)->GetId(), 11u);
    EXPECT_FALSE(mScene->GetLocatorDataByIndex(3));
    const auto ofPhoto1 = mScene->GetLocatorDataByPhotoId(1);
    ASSERT_EQ(ofPhoto1.size(), 3u); // the locator listing the photo twice counts twice
    EXPECT_EQ(ofPhoto1[0]->GetPosition(1), QVector3D(0, 0, 3));
    EXPECT_EQ(ofPhoto1[0]->GetPosition(2), QVector3D());
    EXPECT_EQ(ofPhoto1[0]->GetPhotoId(ofPhoto1[0]->GetPhotoIdCount()), 0u);
    EXPECT_EQ(LocatorData().GetPositionCount(), 0u);

    EXPECT_FALSE(mScene->SetClusterData(77, {{1, 1.0}}));
    EXPECT_TRUE(mScene->SetClusterData(2, {{3, 0.5}}));
    EXPECT_EQ(mScene->GetPhotoDataById(2)->GetLinkedPhotoDataId(0), 3u);
    EXPECT_EQ(mScene->GetClusterDataCount(), 0u);
    EXPECT_TRUE(mScene->GetClusterData(1).empty());

    // Centroid of photo 1's locators: (0,0,4) + (2,0,0) + (2,0,0) over 3 = (4/3, 0, 4/3).
    PhotoData* a = Photo(0);
    EXPECT_NEAR(a->GetImagePlaneDepth(QVector3D(0, 0, 5)), std::sqrt(16.0 / 9 + 121.0 / 9), 1e-5);
    EXPECT_NEAR(a->GetImagePlaneDepth(2, QVector3D(), QVector3D(1, 1, 2)), 2.0, 1e-6); // shared locator 10 at (0,0,1)
    EXPECT_EQ(a->GetImagePlaneDepth(3, QVector3D(), QVector3D(1, 1, 1)), -1.0);
    ImagePlaneParams* plane = a->GetImagePlaneParams(0);
    const double aspect = 400.0 / 300.0;
    const double fov = 2 * std::atan(std::tan(1.0471975511965976 / 2) / aspect);
    EXPECT_NEAR(plane->fieldOfView, fov, 1e-9);
    EXPECT_NEAR(plane->height, 2 * std::tan(fov / 2) * plane->depth, 1e-6);
    EXPECT_NEAR(plane->width, aspect * plane->height, 1e-6);
    EXPECT_EQ(a->GetImagePlaneParams(7), plane);
    const double width = plane->width;
    EXPECT_EQ(a->GetImagePlaneParams(0)->width, width);
}

TEST_F(PhotoSceneDataTest, WriteToFileRoundTripsAndAFailedWriteChangesNothing)
{
    const QString target = mDir.filePath("out.3dp");
    mScene->SetFileName(target);
    mScene->WriteToFile();
    CtkmlDocument reread;
    ASSERT_TRUE(Parse(target, reread));
    ASSERT_TRUE(reread.GetProject());
    EXPECT_EQ(reread.GetProject()->GetShotCount(), 4u);

    // A folder in the way: the write fails, nothing is replaced, nothing crashes.
    const QString blocked = mDir.filePath("blocked");
    QDir().mkpath(blocked + "/inner");
    mScene->SetFileName(blocked);
    mScene->WriteToFile();
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_TRUE(QFileInfo(blocked + "/inner").isDir());
}
