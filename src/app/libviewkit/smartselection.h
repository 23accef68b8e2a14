#pragma once
// Canvas front end of the graphics system's smart selection: strokes mark positive (or, with
// Alt, negative) patches, a positive release starts the patch computation, whose end arrives
// through the tools controller's reactor and is merged into the selection on the GUI thread.

#include "graphics/tools/ToolsControllerReactor.h"

#include "selectiontool.h"

#include <QMetaType>

#include <cstdint>

namespace Zenthor {
namespace Graphics {
class ISmartSelectionTool;
enum ESmartSelectMode : std::int32_t;
} // namespace Graphics
} // namespace Zenthor

VIEWKIT_NAMESPACE_BEGIN

class SmartSelection : public SelectionTool, public Zenthor::Graphics::ToolsControllerReactor {
    Q_OBJECT
public:
    explicit SmartSelection(MeshGraphicsView& view);
    ~SmartSelection() override;

    void Activate() override;
    void Deactivate() override;
    void Suspend() override;
    void Resume() override;
    bool IsSuspended() const override;
    bool OnKeyPress(const QKeyEvent& event) override;

    virtual Zenthor::Graphics::ISmartSelectionTool* GetTool();
    // 3 without a tool.
    virtual Zenthor::Graphics::ESmartSelectMode GetMode();
    virtual void SetMode(Zenthor::Graphics::ESmartSelectMode mode);
    virtual void SetColorThreshold(int threshold);
    virtual void SetGeomThreshold(int threshold);
    virtual void SetBoundaryNThreshold(int threshold);
    virtual bool IsPatchSelectionPossible();
    virtual void StartOp();
    virtual void EndOp();
    virtual void DoOp();
    virtual void CancelOp();
    virtual bool IsModelTextured();
    virtual void useColor(bool on);
    virtual void useGeom(bool on);
    virtual void GrowSelection(bool grow);
    virtual void RefineSelection();
    virtual void DetectPlane(bool on);
    bool OnMousePress(const QMouseEvent& event) override;
    bool OnMouseMove(const QMouseEvent& event) override;
    bool OnMouseRelease(const QMouseEvent& event) override;
    // The reactor callback, possibly on a graphics task thread: only re-emits the report.
    void OperationStateChanged(Zenthor::Graphics::ITool* tool,
                               const Zenthor::Graphics::ZvmOperationState& state) override;
    // Marks a positive or negative patch at the screen point.
    virtual bool HitTest(const QPoint& point);
    virtual void UpdateBrushSize();

signals:
    void SmartSelectOperationStateChanged(Zenthor::Graphics::ITool* tool,
                                          const Zenthor::Graphics::ZvmOperationState& state);
    void PatchSelectionChanged();

public slots:
    void OnSmartSelectOperationStateChanged(Zenthor::Graphics::ITool* tool,
                                            const Zenthor::Graphics::ZvmOperationState& state);

private:
    bool positivePatch = true;
};

VIEWKIT_NAMESPACE_END
