// Mesh files shown as widgets in the main scene's widget layer, and the main model's photo
// cameras shown as one widget of frusta.
#pragma once

#include "common/ZVUUID.h"
#include "graphics/system/ZVMRenderNode.h"
#include "objects/Matrix.h"

#include <map>
#include <memory>
#include <vector>

namespace Zenthor {
namespace Graphics {

class TGSController;

class IWidget {
public:
    virtual ~IWidget() = default;
    virtual void Enable(bool on) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void Visible(bool on) = 0;
    virtual bool IsVisible() const = 0;
    virtual Quarvel::Dorimund::Common::ZVUUID GetID() const = 0;
};

// Only its identifier is supported; the other operations throw std::logic_error.
class MeshWidget : public IWidget {
public:
    void Enable(bool) override;
    bool IsEnabled() const override;
    void Visible(bool) override;
    bool IsVisible() const override;
    Quarvel::Dorimund::Common::ZVUUID GetID() const override { return mId; }

    void AddNode(KVX::Graphics::ARenderNode* node) { mNodes.emplace_back(node); }
    const std::vector<KVX::Graphics::RenderNodePtr>& Nodes() const { return mNodes; }

private:
    Quarvel::Dorimund::Common::ZVUUID mId;
    std::vector<KVX::Graphics::RenderNodePtr> mNodes;
};

class IWidgetController {
public:
    virtual ~IWidgetController() = default;
    virtual IWidget* AddWidget(const wchar_t* path, const Objects::Matrix4<float>& transform) = 0;
    virtual bool RemoveWidget(IWidget* widget) = 0;
    virtual bool DisplayCameras(bool show) = 0;
    virtual bool IsCamerasVisible() const = 0;
};

class WidgetController : public IWidgetController {
public:
    explicit WidgetController(TGSController* owner) : mOwner(owner) {}
    ~WidgetController() override;
    // path: relative to the graphics layer's base folder.
    IWidget* AddWidget(const wchar_t* path, const Objects::Matrix4<float>& transform) override;
    bool RemoveWidget(IWidget* widget) override;
    bool DisplayCameras(bool show) override;
    bool IsCamerasVisible() const override { return mCameras != nullptr; }
    size_t WidgetCount() const { return mWidgets.size(); }

private:
    ZvmScene* scene() const;

    TGSController* mOwner;
    std::map<Quarvel::Dorimund::Common::ZVUUID, std::shared_ptr<IWidget>> mWidgets;
    MeshWidget* mCameras = nullptr;
};

} // namespace Graphics
} // namespace Zenthor
