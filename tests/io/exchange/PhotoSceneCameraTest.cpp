#include "TestFiles.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "io/exchange/CtkRotOp.h"
#include "io/exchange/CtkString.h"
#include "io/exchange/TkmlWbxExporter.h"
#include "objects/CameraInfo.h"
#include "platform/wbx/WbxIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace ExchangeTest;
using namespace Zenthor;
using namespace Zenthor::IO;
using namespace wbxsdk_2015_1;

namespace {

const double kPi = 3.14159265358979323846;

CtkmlShot* AddShot(CtkmlProject* project, const wchar_t* name, bool calibrated, bool plane, double x, double fov) {
    CtkmlShot* shot = project->CreateShot();
    shot->SetName(name);
    CtkmlCameraFrame* frame = shot->CreateCameraFrame();
    frame->SetCalibrationFlag(calibrated);
    frame->SetViewField(fov);
    frame->SetPixelRatio(1.0);
    CtkmlTranslation* t = frame->CreateTranslation();
    t->SetX(x);
    t->SetY(0);
    t->SetZ(0);
    CtkmlRotation* r = frame->CreateRotation();
    r->SetX(0);
    r->SetY(0);
    r->SetZ(90);
    if (plane) shot->CreateImagePlane()->SetImagePath(std::wstring(L"img_") + name + L".jpg");
    return shot;
}

}  // namespace

TEST(CtkRotOp, ConversionsInvertEachOther) {
    using M = CtkMatrix33T<double>;
    typedef void (*To)(M&, double, double, double);
    typedef void (*From)(const M&, double&, double&, double&);
    const std::pair<To, From> orders[] = {
        {CtkRotOp::EulerXYZToRotation, CtkRotOp::RotationToEulerXYZ}, {CtkRotOp::EulerXZYToRotation, CtkRotOp::RotationToEulerXZY},
        {CtkRotOp::EulerYXZToRotation, CtkRotOp::RotationToEulerYXZ}, {CtkRotOp::EulerYZXToRotation, CtkRotOp::RotationToEulerYZX},
        {CtkRotOp::EulerZXYToRotation, CtkRotOp::RotationToEulerZXY}, {CtkRotOp::EulerZYXToRotation, CtkRotOp::RotationToEulerZYX}};
    for (const auto& [to, from] : orders) {
        M m;
        to(m, 0.3, -0.7, 1.1);
        double x, y, z;
        from(m, x, y, z);
        EXPECT_NEAR(x, 0.3, 1e-12);
        EXPECT_NEAR(y, -0.7, 1e-12);
        EXPECT_NEAR(z, 1.1, 1e-12);
    }
    // XYZ acts about x first: Rz Ry Rx.
    M m;
    CtkRotOp::EulerXYZToRotation(m, kPi / 2, 0, kPi / 2);
    EXPECT_NEAR(m(2, 1), 1.0, 1e-12);  // y goes to z under Rx, then stays under Rz
    // Gimbal lock: y = pi/2 gives z = 0 and x takes the combined angle; the matrix rebuilds.
    CtkRotOp::EulerXYZToRotation(m, 0.2, kPi / 2, 0.3);
    double x, y, z;
    CtkRotOp::RotationToEulerXYZ(m, x, y, z);
    EXPECT_EQ(z, 0.0);
    M rebuilt;
    CtkRotOp::EulerXYZToRotation(rebuilt, x, y, z);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rebuilt(r, c), m(r, c), 1e-9);
    // Rotation vector: identity and pi about z.
    CtkVect3<double> v;
    CtkRotOp::RotationToParam3(CtkRotOp::eRotationVector, M(), v);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.z, 0.0);
    CtkRotOp::EulerXYZToRotation(m, 0, 0, kPi);
    CtkRotOp::RotationToParam3(CtkRotOp::eRotationVector, m, v);
    EXPECT_NEAR(v.z, kPi, 1e-9);
    EXPECT_NEAR(v.x, 0.0, 1e-9);
    // The transposed convention gives the negated angles.
    CtkRotOp::EulerXYZToRotation(m, 0.1, 0.2, 0.3);
    tkRotationToEulerXYZ(m, x, y, z);
    EXPECT_NEAR(x, -0.1, 1e-12);
    EXPECT_NEAR(y, -0.2, 1e-12);
    EXPECT_NEAR(z, -0.3, 1e-12);
}

TEST(CtkRotOp, JacobiansMatchFiniteDifferences) {
    const CtkVect3<double> p(0.4, -0.3, 0.9);
    for (int code = 0; code <= 6; ++code) {
        double j[27];
        CtkRotOp::Param3ToRotationJacobian(code, p, j);
        for (int k = 0; k < 3; ++k) {
            CtkVect3<double> a = p, b = p;
            const double h = 1e-6;
            (&a.x)[k] += h;
            (&b.x)[k] -= h;
            CtkMatrix33T<double> ma, mb;
            CtkRotOp::Param3ToRotation(code, a, ma);
            CtkRotOp::Param3ToRotation(code, b, mb);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(j[(3 * r + c) * 3 + k], (ma(r, c) - mb(r, c)) / (2 * h), 1e-6) << "code " << code;
        }
    }
}

TEST(CtkString, TextOperations) {
    EXPECT_TRUE(CtkString("").IsEmpty());
    EXPECT_TRUE(CtkString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_STREQ(CtkString().c_str(), "");
    EXPECT_TRUE(CtkString("abc").Compare(CtkString(L"abc")));
    EXPECT_FALSE(CtkString("a").Compare(CtkString("b")));
    const CtkString abc(L"abc");
    EXPECT_TRUE(abc.Right(10) == L"abc");
    EXPECT_TRUE(abc.Mid(4, 1).IsEmpty());
    EXPECT_TRUE(abc.Mid(3, 1).IsEmpty());
    const CtkString aba(L"aba");
    EXPECT_EQ(aba.ReverseFind(CtkString(L"a"), 0), 2u);
    EXPECT_EQ(aba.ReverseFind(CtkString(L"a"), 1), 0u);
    EXPECT_EQ(aba.Find(CtkString(L"z")), CtkString::npos);
    CtkString blanks(L"   ");
    blanks.TrimLeft(CtkString(L" "));
    EXPECT_TRUE(blanks.IsEmpty());
    CtkString trailing(L"abxxx");
    trailing.TrimRight(CtkString(L"x"));
    EXPECT_TRUE(trailing == L"ab");
    EXPECT_TRUE(CtkString(L"AbC").CompareNoCase(CtkString(L"aBc")));
    CtkString formatted;
    formatted.Set(42);
    EXPECT_EQ(formatted.AsInteger(), 42);

    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    EXPECT_TRUE(CtkString().Write(file));
    EXPECT_TRUE(CtkString(L"h\u00e9").Write(file));
    EXPECT_EQ(std::ftell(file), 4 + 4 + 3 * 4);
    std::rewind(file);
    CtkString target(L"keep");
    EXPECT_TRUE(target.Read(file));
    EXPECT_TRUE(target == L"keep");  // length 0 leaves it unchanged
    EXPECT_TRUE(target.Read(file));
    EXPECT_TRUE(target == L"h\u00e9");
    // A claimed length the file does not hold fails and changes nothing.
    std::rewind(file);
    const uint32_t huge = 0x7ffffff0u;
    std::fwrite(&huge, 4, 1, file);
    std::rewind(file);
    EXPECT_FALSE(target.Read(file));
    EXPECT_TRUE(target == L"h\u00e9");
    std::fclose(file);
}

TEST(TkmlWbxExporter, TakesCalibratedShotsAndPlacesCameras) {
    auto document = std::make_shared<CtkmlDocument>();
    CtkmlProject* project = document->CreateProject();
    AddShot(project, L"1 front", true, true, 1.0, 90.0);
    AddShot(project, L"uncalibrated", false, true, 2.0, 90.0);
    AddShot(project, L"noplane", true, false, 3.0, 90.0);
    Objects::Matrix4<float> model;  // identity

    TkmlWbxExporter single(document, model);
    ASSERT_TRUE(single.Initialize());
    std::vector<TkmlCameraPlacement> placements = single.GetPlacements();
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_FLOAT_EQ(placements[0].nearPlane, 0.0f);
    EXPECT_FLOAT_EQ(placements[0].farPlane, 2.1e10f);
    EXPECT_FLOAT_EQ(placements[0].imageWidth, 640.0f);
    EXPECT_FLOAT_EQ(placements[0].position.x, 1.0f);
    EXPECT_NEAR(placements[0].fieldOfView, kPi / 2, 1e-6);

    TkmlWbxExporter none(nullptr, model);
    EXPECT_FALSE(none.Initialize());

    // Written cameras: node name normalised, camera named after the image, focal length
    // from a 32 mm film back without camera info.
    WbxManager* manager = WbxManager::Create();
    WbxScene* scene = WbxScene::Create(manager, "s");
    single.AddCameras(manager, scene);
    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    WbxNode* node = scene->GetRootNode()->GetChild(0);
    EXPECT_STREQ(node->GetName(), "_1_front");
    WbxCamera* camera = node->GetCamera();
    ASSERT_TRUE(camera);
    EXPECT_STREQ(camera->GetName(), "img_1 front");
    EXPECT_NEAR(camera->focalLength, 16.0 / std::tan(kPi / 4), 1e-6);
    EXPECT_EQ(camera->apertureMode, WbxCamera::eFocalLength);
    EXPECT_FALSE(camera->GetForegroundTexture());
    EXPECT_NEAR(node->LclTranslation[0], 1.0, 1e-6);
    EXPECT_NEAR(node->LclRotation[2], 90.0, 1e-3);
    EXPECT_EQ(node->GetPostRotation(WbxNode::eSourcePivot)[1], -90.0);
    manager->Destroy();

    // A rotated model turns the cameras with it.
    Objects::Matrix4<float> turned;
    turned.M11 = 0; turned.M12 = 1; turned.M21 = -1; turned.M22 = 0;  // 90 degrees about z
    TkmlWbxExporter rotated(document, turned);
    ASSERT_TRUE(rotated.Initialize());
    placements = rotated.GetPlacements();
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_NEAR(placements[0].position.y, 1.0f, 1e-6);
}

TEST(TkmlWbxExporter, CameraRecordsPerTakenShot) {
    Objects::Matrix4<float> model;  // identity
    Objects::CameraInfoList list;
    list.push_back(Objects::CameraInfo());  // records are appended after what the list holds

    TkmlWbxExporter empty(std::make_shared<CtkmlDocument>(), model);
    ASSERT_TRUE(empty.Initialize());
    EXPECT_FALSE(empty.GetCameras(nullptr));
    EXPECT_TRUE(empty.GetCameras(&list));
    EXPECT_EQ(list.size(), 1u);

    // Three taken shots along z (0, 10, 4) with one skipped between them; the second has a
    // camera info giving its picture size.
    auto document = std::make_shared<CtkmlDocument>();
    CtkmlProject* project = document->CreateProject();
    CtkmlCameraInfo* info = project->CreateCameraInfo();
    info->SetId(5);
    info->SetScanWidth(4000);
    info->SetScanHeight(3000);
    document->RecordCameraInfo(5, info);
    const double zs[] = {0.0, 10.0, 4.0};
    const wchar_t* names[] = {L"a", L"b", L"c"};
    for (int s = 0; s < 3; ++s) {
        CtkmlShot* shot = AddShot(project, names[s], true, true, 0.0, 60.0);
        shot->GetCameraFrame(0)->GetTranslation()->SetZ(zs[s]);
        if (s == 1) shot->SetCameraInfoId(5);
        if (s == 0) AddShot(project, L"skipped", false, true, 0.0, 60.0);
    }
    TkmlWbxExporter exporter(document, model);
    ASSERT_TRUE(exporter.Initialize());
    ASSERT_TRUE(exporter.GetCameras(&list));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0].name.empty());

    struct Expected {
        const wchar_t* name;
        float width, height, nearClip, farClip;
    };
    // Shot a sees the others only behind it (near above far: the fixed range); b gets the
    // widened range; c's negative near is raised to 0.
    const Expected expected[] = {
        {L"img_a.jpg", 640, 480, 0.01f, 1000.0f},
        {L"img_b.jpg", 4000, 3000, 4 * 0.95f, 12 * 2.1f},
        {L"img_c.jpg", 640, 480, 0.0f, 9 * 2.1f},
    };
    for (int s = 0; s < 3; ++s) {
        const Objects::CameraInfo& c = list[s + 1];
        SCOPED_TRACE(s);
        EXPECT_STREQ(c.name.c_str(), expected[s].name);
        EXPECT_FLOAT_EQ(c.imageWidth, expected[s].width);
        EXPECT_FLOAT_EQ(c.imageHeight, expected[s].height);
        EXPECT_NEAR(c.nearClip, expected[s].nearClip, 1e-5);
        EXPECT_NEAR(c.farClip, expected[s].farClip, 1e-4);
        EXPECT_NEAR(c.fovy, kPi / 3, 1e-6);
        EXPECT_TRUE(c.projectionMatrix.IsIdentity());
        // 90 degrees about z: the camera's x axis lies along model y, its y axis along -x.
        const Objects::Matrix4<float>& m = c.cameraTransform;
        EXPECT_NEAR(m.M11, 0.0f, 1e-6);
        EXPECT_NEAR(m.M12, 1.0f, 1e-6);
        EXPECT_NEAR(m.M21, -1.0f, 1e-6);
        EXPECT_NEAR(m.M33, 1.0f, 1e-6);
        EXPECT_FLOAT_EQ(m.M43, static_cast<float>(zs[s]));
        EXPECT_FLOAT_EQ(m.M44, 1.0f);
        EXPECT_FLOAT_EQ(c.position.z, static_cast<float>(zs[s]));
        EXPECT_NEAR(c.direction.z, 1.0f, 1e-6);
        EXPECT_NEAR(c.up.x, -1.0f, 1e-6);
        EXPECT_NEAR(c.up.y, 0.0f, 1e-6);
        EXPECT_EQ(c.aspectRatio, 0.0f);
        EXPECT_FALSE(c.perspective);
        EXPECT_FALSE(c.distortion);
        EXPECT_EQ(c.principalPointX + c.k1, 0.0);
    }

    // A translated model moves the records' positions and transforms.
    Objects::Matrix4<float> moved;
    moved.M41 = 2;
    TkmlWbxExporter shifted(document, moved);
    ASSERT_TRUE(shifted.Initialize());
    Objects::CameraInfoList other;
    ASSERT_TRUE(shifted.GetCameras(&other));
    ASSERT_EQ(other.size(), 3u);
    EXPECT_FLOAT_EQ(other[1].position.x, 2.0f);
    EXPECT_FLOAT_EQ(other[1].cameraTransform.M41, 2.0f);
}
