// The graphics headers come before Qt's (TBB names a member emit).
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ISelectionTools.h"

#include "measurementtool.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Styles.h"
#include "meshgraphicsview.h"

#include <QMouseEvent>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

using Zenthor::Objects::Vector2;
using Zenthor::Objects::Vector3;
typedef KVX::vec3<float> vec3;

namespace {

const wchar_t* const kMarkerMesh = L":/meshes/thumbtack.stl";

Zenthor::Graphics::ZvmScene* sceneOf(MeshGraphicsView& view)
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    return viewport ? viewport->getScene() : nullptr;
}

} // namespace

MeasurementTool::MeasurementTool(MeshGraphicsView& view)
    : SelectionTool(view, NewSelection),
      markerColour(Resource::Styles::ColorFromString(Resource::COL_3DWIDGET_DEFAULT1)),
      linkColour(117, 117, 117, 127)
{
    ATool::LoadCursor(LoadCursor(":/images/Cursors/SWFacepicker.png", QPoint(15, 15)));
    if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
        pointTool = tools->GetPointSelectionTool(view.GetViewport(), Zenthor::Graphics::Models);
}

MeasurementTool::~MeasurementTool()
{
    ResetTool();
    if (pointTool)
        if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
            tools->DeleteTool(pointTool);
    pointTool = nullptr;
}

Zenthor::Graphics::ZvmGraphicsNode* MeasurementTool::Marker(int index) const { return markers.value(index); }

void MeasurementTool::ResetTool()
{
    while (!markers.isEmpty())
        markers.takeLast()->ReleaseRef();
    if (link)
        link->ReleaseRef();
    link = nullptr;
    emit ReadyWithDistance(false, GetDistance());
}

void MeasurementTool::Deactivate()
{
    ATool::Deactivate();
    ResetTool();
}

void MeasurementTool::Suspend() {}

void MeasurementTool::SetSelectionModifier(ESelectionModifier) {}

bool MeasurementTool::OnKeyPress(const QKeyEvent&) { return false; }

double MeasurementTool::GetDistance()
{
    if (markers.size() != 2)
        return 0;
    Zenthor::Objects::Matrix4<float> m;
    Zenthor::Graphics::ZvmScene* scene = sceneOf(view);
    if (KVX::Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr) {
        const KVX::Objects::SharedMatrix* world = static_cast<const KVX::Graphics::ZVMRenderNode&>(*model).WorldMatrix();
        if (world)
            m = Zenthor::Objects::Matrix4<float>(world->Matrix());
        if (!m.Invert())
            m = Zenthor::Objects::Matrix4<float>();
    }
    // Row vectors: translation in the last row.
    auto toModel = [&m](const vec3& p) {
        return Vector3<float>(p.x * m.M11 + p.y * m.M21 + p.z * m.M31 + m.M41, p.x * m.M12 + p.y * m.M22 + p.z * m.M32 + m.M42,
                              p.x * m.M13 + p.y * m.M23 + p.z * m.M33 + m.M43);
    };
    const Vector3<float> a = toModel(markers[0]->getPosition());
    const Vector3<float> b = toModel(markers[1]->getPosition());
    return double((a - b).length());
}

void MeasurementTool::DrawMarker(const Vector3<float>& position, const Vector3<float>& normal)
{
    Zenthor::Graphics::ZvmScene* scene = sceneOf(view);
    if (!scene)
        return;
    const vec3 at(position.x, position.y, position.z);
    const KVX::vec4<float> colour = Utilities::Conversion::ToColor4(markerColour);
    KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmMeshNode> mesh(new Zenthor::Graphics::ZvmMeshNode);
    mesh->init();
    mesh->addToScene(scene, Zenthor::Graphics::Widgets);
    // The completion runs on the loader's thread while this one waits; the node is placed
    // here afterwards.
    bool loaded = false;
    mesh->loadFromFile(kMarkerMesh, [&loaded](Zenthor::Graphics::ZvmMeshNode*, bool success) { loaded = success; });
    Zenthor::Graphics::ZvmGraphicsNode* marker = nullptr;
    if (loaded) {
        mesh->setPosition(at);
        mesh->setColor(colour);
        mesh->setZDirection(vec3(normal.x, normal.y, normal.z));
        mesh->setConstantScreenSize(markerSize, 1.0f);
        marker = mesh.get();
    } else {
        mesh->removeFromScene();
        auto* sphere = new Zenthor::Graphics::ZvmSphereNode;
        sphere->init();
        sphere->addToScene(scene, Zenthor::Graphics::Widgets);
        sphere->setPosition(at);
        sphere->setColor(colour);
        sphere->setConstantScreenSize(markerSize, 1.0f);
        marker = sphere;
    }
    marker->AddRef();
    markers.append(marker);
}

void MeasurementTool::DrawMarkerLink(double width)
{
    if (markers.size() < 2)
        return;
    Zenthor::Graphics::ZvmScene* scene = sceneOf(view);
    if (link)
        link->ReleaseRef();
    link = new Zenthor::Graphics::ZvmLineSegmentNode;
    link->init();
    if (scene)
        link->addToScene(scene, Zenthor::Graphics::GlowWidgets);
    link->AddRef();
    link->setColor(Utilities::Conversion::ToColor4(linkColour));
    link->setWeight(float(width));
    link->setStartPoint(markers[0]->getPosition());
    link->setEndPoint(markers[1]->getPosition());
}

bool MeasurementTool::OnMousePress(const QMouseEvent& event)
{
    if (!(event.button() & GetActivateButton()))
        return false;
    if (markers.size() > 1)
        ResetTool();
    Vector3<float> position, normal;
    if (pointTool && pointTool->GetHitPoint(Vector2<float>(float(event.x()), float(event.y())), position, normal, true,
                                            Zenthor::Graphics::HitFilter()))
        DrawMarker(position, normal);
    return true;
}

bool MeasurementTool::OnMouseMove(const QMouseEvent&) { return true; }

bool MeasurementTool::OnMouseRelease(const QMouseEvent& event)
{
    if (!(event.button() & GetActivateButton()))
        return false;
    if (markers.size() == 2)
        DrawMarkerLink(linkWidth);
    emit ReadyWithDistance(markers.size() == 2, GetDistance());
    return false;
}

VIEWKIT_NAMESPACE_END
