#include "graphics/system/WidgetController.h"

#include "core/ILogger.h"
#include "core/Kernel.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/ModelConversion.h"
#include "graphics/system/VisualizationCamera.h"
#include "io/exchange/TkmlWbxExporter.h"
#include "io/package/MeshIOService.h"
#include "objects/CameraInfo.h"
#include "platform/kvx/devices/DrawManager.h"

#include <stdexcept>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;
using KVX::Graphics::ZVMRenderNode;
using KVX::Graphics::ZvmSubRenderNode;

namespace {
[[noreturn]] void notImplemented()
{
    throw std::logic_error("The method or operation is not implemented.");
}
} // namespace

void MeshWidget::Enable(bool) { notImplemented(); }
bool MeshWidget::IsEnabled() const { notImplemented(); }
void MeshWidget::Visible(bool) { notImplemented(); }
bool MeshWidget::IsVisible() const { notImplemented(); }

ZvmScene* WidgetController::scene() const
{
    return mOwner ? mOwner->mainScene() : nullptr;
}

WidgetController::~WidgetController()
{
    if (ZvmScene* s = scene())
        for (auto& w : mWidgets)
            if (auto* mesh = dynamic_cast<MeshWidget*>(w.second.get()))
                for (const auto& n : mesh->Nodes())
                    s->removeSceneItem(n.get(), Widgets);
    mWidgets.clear();
    mCameras = nullptr;
}

IWidget* WidgetController::AddWidget(const wchar_t* path, const Objects::Matrix4<float>& transform)
{
    ZvmScene* s = scene();
    if (!s || !path)
        return nullptr;
    std::wstring full = KVX::Devices::Sys::FileHandler::Instance().BasePath();
    if (!full.empty() && full.back() != L'/')
        full += L'/';
    full += path;
    Objects::Model* loaded = nullptr;
    IO::GetMeshIOService()->LoadMeshSynchronously(full.c_str(), loaded);
    std::unique_ptr<Objects::Model> model(loaded);
    if (!model)
        return nullptr;
    AutoPtr<ZVMRenderNode> node = Utils::ZvmRenderNodeFromModel(model.get(), nullptr);
    if (!node)
        return nullptr;
    auto widget = std::make_shared<MeshWidget>();
    widget->AddNode(node);
    mWidgets[widget->GetID()] = widget;
    node->SetWorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(KVX::mat4<float>(transform))));
    s->addSceneItem(node.get(), Widgets);
    return widget.get();
}

bool WidgetController::RemoveWidget(IWidget* widget)
{
    ZvmScene* s = scene();
    if (!widget || !s)
        return false;
    if (auto* mesh = dynamic_cast<MeshWidget*>(widget))
        for (const auto& n : mesh->Nodes())
            s->removeSceneItem(n.get(), Widgets);
    if (widget == mCameras)
        mCameras = nullptr;
    mWidgets.erase(widget->GetID());
    return true;
}

bool WidgetController::DisplayCameras(bool show)
{
    if (!show) {
        if (mCameras)
            RemoveWidget(mCameras);
        return true;
    }
    if (mCameras)
        return true;
    ZvmScene* s = scene();
    AutoPtr<ZVMRenderNode> model = s ? s->getMainModelInternal() : AutoPtr<ZVMRenderNode>();
    if (!model)
        return false;
    const Objects::Matrix4<float> world(model->LocalMatrix());
    std::shared_ptr<CtkmlDocument> document = model->GetCameraTkml();
    if (!document)
        return false;
    Objects::Matrix4<float> identity;
    identity.SetIdentity();
    IO::TkmlWbxExporter exporter(document, identity);
    if (!exporter.Initialize())
        return false;
    Objects::CameraInfoList cameras;
    exporter.GetCameras(&cameras);
    if (cameras.empty()) {
        Core::Kernel* kernel = Core::Kernel::Instance();
        if (Core::ILogger* log = kernel ? kernel->Logger() : nullptr)
            log->Log(Core::ZvmLogError, "src/graphics/system/widgetcontroller", 168, nullptr,
                     L"Failed to load camera infomation.");
        return false;
    }
    auto widget = std::make_shared<MeshWidget>();
    for (const auto& info : cameras) {
        AutoPtr<VisualizationCamera> camera(new VisualizationCamera(info));
        camera->WorldMatrix(world);
        widget->AddNode(camera.get());
        s->addSceneItem(static_cast<ISceneItem*>(camera.get()), Widgets);
    }
    mCameras = widget.get();
    mWidgets[widget->GetID()] = widget;
    return true;
}

} // namespace Graphics
} // namespace Zenthor
