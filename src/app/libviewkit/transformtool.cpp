// Graphics headers first: TBB names a member emit.
#include "graphics/tools/ZvmTransformTool.h"

#include "transformtool.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

VIEWKIT_NAMESPACE_BEGIN

TransformTool::TransformTool(MeshGraphicsView& view, Zenthor::Graphics::ITransformTool* tool)
    : ATool(view), transformTool(tool), inOperation(false), moved(false)
{
}

TransformTool::~TransformTool() = default;

bool TransformTool::InOperation() const
{
    return inOperation;
}

bool TransformTool::OnMousePress(const QMouseEvent& e)
{
    if (!Accepts(e.button()) || !transformTool)
        return false;
    inOperation = true;
    moved = false;
    return transformTool->mouseDown(e.x(), e.y());
}

bool TransformTool::OnMouseMove(const QMouseEvent& e)
{
    if (!Accepts(e.buttons()) || !transformTool)
        return false;
    moved = true;
    return transformTool->mouseMove(e.x(), e.y());
}

bool TransformTool::OnMouseRelease(const QMouseEvent& e)
{
    if (!Accepts(e.button()) || !transformTool)
        return false;
    inOperation = false;
    const bool changed = transformTool->mouseUp(e.x(), e.y());
    return changed && moved;
}

bool TransformTool::OnMouseWheel(const QWheelEvent& e)
{
    if (!transformTool)
        return false;
    const int step = WheelStep(e);
    const QPoint at = e.position().toPoint();
    return transformTool->mouseWheel(at.x(), at.y(), step);
}

bool TransformTool::OnKeyPress(const QKeyEvent&)
{
    return false;
}

Zenthor::Objects::Matrix4<float> TransformTool::GetTransformedMatrix()
{
    return transformTool ? transformTool->getTransformedMatrix() : Zenthor::Objects::Matrix4<float>();
}

void TransformTool::ApplyTransform(const KVX::Objects::ADevMatrix& m)
{
    if (transformTool)
        transformTool->ApplyTransform(m);
}

Transform::Transform(MeshGraphicsView& view, Zenthor::Graphics::ITransformTool* tool) : TransformTool(view, tool)
{
    LoadCursor(QCursor(Qt::ClosedHandCursor));
}

Transform::~Transform() = default;

bool Transform::OnMousePress(const QMouseEvent& e)
{
    return Accepts(e.button()) && TransformTool::OnMousePress(e);
}

bool Transform::OnMouseMove(const QMouseEvent& e)
{
    return Accepts(e.buttons()) && TransformTool::OnMouseMove(e);
}

bool Transform::OnMouseRelease(const QMouseEvent& e)
{
    return TransformTool::OnMouseRelease(e);
}

VIEWKIT_NAMESPACE_END
