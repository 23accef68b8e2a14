#pragma once
// Base of the canvas tools that work on the mesh surface: it binds one selection tool of the
// graphics system, keeps the selection modifier with one cursor per modifier, and hands every
// finished pick to the canvas view, which merges it into the viewport's selection.

#include "graphics/tools/ITool.h"

#include "atool.h"

#include <QCursor>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>

class QKeyEvent;
class QWheelEvent;

namespace Zenthor {
namespace Graphics {
class ISelectionTool;
class IToolsControllerTools;
enum ESelectionMode : int;
} // namespace Graphics
} // namespace Zenthor

VIEWKIT_NAMESPACE_BEGIN

class MeshGraphicsView;

class SelectionTool : public ATool {
    Q_OBJECT
public:
    enum ESelectionModifier : std::int32_t {
        NewSelection = 0,
        AdditiveSelection = 1,
        SubtractiveSelection = 2,
    };

    SelectionTool(MeshGraphicsView& view, ESelectionModifier modifier);
    ~SelectionTool() override;

    // Derived tools remove their overlay graphics here.
    virtual void ResetWidget();
    virtual void SetSelectionMode(Zenthor::Graphics::ESelectionMode mode);
    // Refused while a gesture is in progress.
    virtual void SetSelectionModifier(ESelectionModifier modifier);
    virtual ESelectionModifier GetSelectionModifier() const;
    bool InOperation() const override;
    bool OnMouseWheel(const QWheelEvent& event) override;
    bool OnKeyPress(const QKeyEvent& event) override;
    virtual Zenthor::Graphics::ISelectionTool* GetSelectionTool() const;
    // The pixmap cursor with the hot spot, or the default cursor when the image is missing.
    virtual QCursor LoadCursor(const QString& path, const QPoint& hotSpot);
    // Empties the viewport's selection in mode NewSelection.
    virtual void StartSelection();
    // Merges the graphics tool's pick into the selection (removes it in mode SubtractiveSelection).
    virtual void UpdateSelection();

    Zenthor::Graphics::IToolsControllerTools* GetToolsController() const;

public slots:
    virtual void OnViewportChanged(const QSize& size);
    virtual void OnUpdate();

protected:
    using ATool::LoadCursor;

    bool inOperation = false;
    ESelectionModifier modifier;
    QCursor newCursor;
    QCursor addCursor;
    QCursor subtractCursor;
    Zenthor::Graphics::ISelectionTool* selectionTool = nullptr;
};

VIEWKIT_NAMESPACE_END
