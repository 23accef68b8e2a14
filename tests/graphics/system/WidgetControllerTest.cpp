// Widgets: mesh files shown in the widget layer at their transform and removed again,
// missing files, the unsupported widget operations, cameras refused without a model or
// camera document, and the conversion of a model into a render node.
#include <gtest/gtest.h>

#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/ModelConversion.h"
#include "io/package/MeshIOService.h"
#include "platform/kvx/devices/DrawManager.h"
#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "tests/graphics/system/Fixtures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <stdexcept>

using namespace Zenthor::Graphics;
using namespace Zenthor::Objects;
using KVX::Objects::AutoPtr;

namespace {

Node* triangleNode(const Quarvel::Dorimund::Common::ZVUUID& id, unsigned short level, int faces)
{
    Node* node = new Node(id, MeshIndexType32, level);
    node->address = OctreeNodeAddress(tgs_test::address({2}), id);
    for (int f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            node->mesh.pushBackPosition(Vector3<float>(float(f) + (k == 1), float(k == 2), 0));
            node->mesh.pushBackNormal(Vector3<float>(0, 0, 1));
            node->mesh.pushBackIndex(unsigned(3 * f + k));
        }
    }
    return node;
}

struct WidgetFixture : ::testing::Test {
    TGSController tgs;
    QTemporaryDir dir;
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
    }
    void TearDown() override { tgs.Terminate(); }
};

} // namespace

TEST(ZvmRenderNodeFromModel, FullResolutionNodesBecomeCells)
{
    Model model;
    const Quarvel::Dorimund::Common::ZVUUID a, b;
    model.groups.push_back(triangleNode(a, 2, 1));
    model.groups.push_back(triangleNode(a, 15, 4));
    model.groups.push_back(triangleNode(b, 15, 2));
    model.worldMatrix.SetIdentity();
    model.worldMatrix.M42 = 3.0f;
    auto node = Utils::ZvmRenderNodeFromModel(&model, nullptr);
    ASSERT_TRUE(node);
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
    node->GetSubRenderNodes(cells);
    ASSERT_EQ(cells.size(), 2u);
    auto cellA = node->GetSubRenderNode(a);
    ASSERT_TRUE(cellA);
    EXPECT_EQ(cellA->LodMeshes().size(), 1u); // the level-2 node is not converted
    EXPECT_EQ(cellA->LodMesh(15)->FaceCount(), 4u);
    EXPECT_FLOAT_EQ(node->LocalMatrix()(3, 1), 3.0f);
    EXPECT_FALSE(Utils::ZvmRenderNodeFromModel(nullptr, nullptr));
}

TEST_F(WidgetFixture, MeshWidgetsJoinAndLeaveTheWidgetLayer)
{
    IWidgetController* widgets = tgs.widgetController();
    ASSERT_NE(widgets, nullptr);
    KVX::Devices::Sys::FileHandler::Instance().SetBasePath(dir.path().toStdWString());
    Matrix4<float> at;
    at.SetIdentity();
    at.M41 = 7.0f;
    EXPECT_EQ(widgets->AddWidget(L"absent.zvm", at), nullptr);
    EXPECT_EQ(static_cast<WidgetController*>(widgets)->WidgetCount(), 0u);

    Model model;
    model.nodeCount = 1;
    Node* node = triangleNode(Quarvel::Dorimund::Common::ZVUUID(), 15, 3);
    node->lastInStream = true;
    model.groups.push_back(node);
    ASSERT_TRUE(Zenthor::IO::GetMeshIOService()->WriteMeshSynchronously(dir.filePath("arrow.zvm").toStdWString(), &model));
    IWidget* widget = widgets->AddWidget(L"arrow.zvm", at);
    ASSERT_NE(widget, nullptr);
    auto* mesh = static_cast<MeshWidget*>(widget);
    ASSERT_EQ(mesh->Nodes().size(), 1u);
    KVX::Graphics::ARenderNode* shown = mesh->Nodes()[0].get();
    EXPECT_TRUE(tgs.mainScene()->objectManager(Widgets)->World()->Contains(shown));
    EXPECT_FLOAT_EQ(shown->LocalMatrix()(3, 0), 7.0f);
    EXPECT_EQ(tgs.mainScene()->getMainModel(), nullptr); // a widget is no model
    try {
        widget->Visible(true);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }
    EXPECT_TRUE(widgets->RemoveWidget(widget));
    EXPECT_FALSE(tgs.mainScene()->objectManager(Widgets)->World()->Contains(shown));
    EXPECT_FALSE(widgets->RemoveWidget(nullptr));
    KVX::Devices::Sys::FileHandler::Instance().SetBasePath(std::wstring());
}

TEST_F(WidgetFixture, CamerasNeedAModelWithACameraDocument)
{
    IWidgetController* widgets = tgs.widgetController();
    EXPECT_FALSE(widgets->DisplayCameras(true)); // no main model
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    tgs.mainScene()->addSceneItem(model.get(), Models);
    EXPECT_FALSE(widgets->DisplayCameras(true)); // no camera document
    model->SetCameraTkml(std::make_shared<CtkmlDocument>());
    EXPECT_FALSE(widgets->DisplayCameras(true)); // a document without cameras
    EXPECT_FALSE(widgets->IsCamerasVisible());
    EXPECT_TRUE(widgets->DisplayCameras(false));
}

namespace {
// A photo scene of shots at x = 1, 2, 3 looking along their frames; only calibrated shots
// with an image plane become cameras.
std::shared_ptr<CtkmlDocument> photoScene(const std::vector<std::pair<bool, bool>>& shots)
{
    auto document = std::make_shared<CtkmlDocument>();
    CtkmlProject* project = document->CreateProject();
    int i = 0;
    for (const auto& s : shots) {
        ++i;
        CtkmlShot* shot = project->CreateShot();
        const std::wstring name = L"shot" + std::to_wstring(i);
        shot->SetName(name.c_str());
        CtkmlCameraFrame* frame = shot->CreateCameraFrame();
        frame->SetCalibrationFlag(s.first);
        frame->SetViewField(60.0);
        frame->SetPixelRatio(1.0);
        CtkmlTranslation* t = frame->CreateTranslation();
        t->SetX(double(i));
        t->SetY(0);
        t->SetZ(0);
        CtkmlRotation* r = frame->CreateRotation();
        r->SetX(0);
        r->SetY(0);
        r->SetZ(0);
        if (s.second)
            shot->CreateImagePlane()->SetImagePath(name + L".jpg");
    }
    return document;
}
} // namespace

TEST_F(WidgetFixture, CalibratedCamerasShowAtTheModelsPlaceAndLeaveTogether)
{
    IWidgetController* widgets = tgs.widgetController();
    auto* controller = static_cast<WidgetController*>(widgets);
    KVX::Graphics::AWorld* layer = tgs.mainScene()->objectManager(Widgets)->World();
    const int before = layer->NodeCount();
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    model->SetWorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(
        new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(100, 0, 0)))));
    model->SetCameraTkml(photoScene({{true, true}, {false, true}, {true, true}, {true, false}}));
    tgs.mainScene()->addSceneItem(model.get(), Models);

    ASSERT_TRUE(widgets->DisplayCameras(true));
    EXPECT_TRUE(widgets->IsCamerasVisible());
    EXPECT_EQ(layer->NodeCount(), before + 2); // shots 1 and 3
    const size_t widgetCount = controller->WidgetCount();
    EXPECT_TRUE(widgets->DisplayCameras(true)); // shown once
    EXPECT_EQ(layer->NodeCount(), before + 2);
    EXPECT_EQ(controller->WidgetCount(), widgetCount);
    // Each camera stands where its shot was taken, moved with the model.
    std::vector<double> centres;
    for (const auto& n : layer->Nodes()) {
        const KVX::Objects::SBox3 box = n->WorldBox();
        if (!box.IsEmpty())
            centres.push_back(box.Center().x);
    }
    ASSERT_EQ(centres.size(), 2u);
    for (double x : centres)
        EXPECT_GT(x, 90.0);

    EXPECT_TRUE(widgets->DisplayCameras(false));
    EXPECT_FALSE(widgets->IsCamerasVisible());
    EXPECT_EQ(layer->NodeCount(), before);
    EXPECT_EQ(controller->WidgetCount(), widgetCount - 1);
    EXPECT_TRUE(widgets->DisplayCameras(false)); // nothing left to remove
    EXPECT_EQ(layer->NodeCount(), before);
    tgs.mainScene()->removeSceneItem(model.get(), Models);
}
