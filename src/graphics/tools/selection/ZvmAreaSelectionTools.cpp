#include "graphics/tools/selection/ZvmAreaSelectionTools.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

namespace {

// The settings of the area pickers: no detail per hit, no sorting, every hit, per face.
void areaSettings(ZvmSelector& selector, bool frontOnly)
{
    selector.SetSelectionOutput(KVX::Devices::SO_None);
    selector.SetSelectionType(KVX::Devices::ESelectionType(frontOnly ? 3 : 1));
    selector.SetSelectionHint(KVX::Devices::SH_None);
    selector.SetCullBackface(frontOnly);
    selector.SetStopAtFirstHit(false);
    selector.SetSelectionLevel(KVX::Devices::SL_Face);
}

// The seen faces of the visible mode (per face, both sides), or every face of the region.
void areaMode(ZvmSelector& selector, ESelectionMode mode)
{
    if (mode != SelectionModeVisible && mode != SelectionModeThrough)
        return;
    const bool visible = mode == SelectionModeVisible;
    selector.SetCullBackface(false);
    selector.SetVisibleOnly(visible);
    selector.SetSelectionOutput(visible ? KVX::Devices::SO_FaceIndex : KVX::Devices::SO_None);
}

// Twice the signed area of a polygon.
double twiceArea(const std::vector<KVX::vec3<double>>& points)
{
    double sum = 0;
    for (std::size_t i = 0, n = points.size(); i < n; ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

} // namespace

ZvmCircleSelectionTool::ZvmCircleSelectionTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionToolImp<ICircleSelectionTool>(viewport, type), mRegion(new KVX::Devices::CircleRegion(0, 0, 0))
{
    sizeRegion(*mRegion, mWidth, mHeight);
    areaSettings(*mSelector, true);
}

ZvmCircleSelectionTool::~ZvmCircleSelectionTool()
{
    mRegion = nullptr;
}

void ZvmCircleSelectionTool::SetSelectionRadius(float pixels)
{
    if (pixels >= 0)
        mRegion->SetRadius(pixels);
}

void ZvmCircleSelectionTool::SetSelectionArea(float width, float height)
{
    ZvmSelectionToolImp<ICircleSelectionTool>::SetSelectionArea(width, height);
    sizeRegion(*mRegion, width, height);
}

bool ZvmCircleSelectionTool::Select(float x, float y)
{
    KVX::Devices::ISelectionRegion* region = CreateSelectRegion(x, y);
    // A disc of no radius covers no face.
    mSelector->InternalSelection(mRegion->Radius() > 0 ? region : nullptr);
    return true;
}

KVX::Devices::ISelectionRegion* ZvmCircleSelectionTool::CreateSelectRegion(float x, float y)
{
    placeCentre(*mRegion, x, y);
    return mRegion.get();
}

ZvmWindowSelectionTool::ZvmWindowSelectionTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionToolImp<IWindowSelectionTool>(viewport, type), mRegion(new KVX::Devices::RectangleRegion)
{
    sizeRegion(*mRegion, mWidth, mHeight);
    areaSettings(*mSelector, false);
}

ZvmWindowSelectionTool::~ZvmWindowSelectionTool()
{
    mRegion = nullptr;
}

bool ZvmWindowSelectionTool::DoSelection(const Objects::Vector2<float>& a, const Objects::Vector2<float>& b)
{
    mStart = a;
    mEnd = b;
    mRegion->SetCorners(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    Select(a.x, a.y);
    return true;
}

void ZvmWindowSelectionTool::SetSelectionArea(float width, float height)
{
    ZvmSelectionToolImp<IWindowSelectionTool>::SetSelectionArea(width, height);
    sizeRegion(*mRegion, width, height);
}

void ZvmWindowSelectionTool::SetSelectionMode(ESelectionMode mode)
{
    ZvmSelectionToolImp<IWindowSelectionTool>::SetSelectionMode(mode);
    areaMode(*mSelector, mode);
}

bool ZvmWindowSelectionTool::Select(float x, float y)
{
    KVX::Devices::ISelectionRegion* region = CreateSelectRegion(x, y);
    double x0, y0, x1, y1;
    mRegion->Bounds(x0, y0, x1, y1);
    const auto tell = [this](float done) {
        if (done > mProgress.load()) {
            mProgress = done;
            if (mListener)
                mListener(done);
        }
    };
    mProgress = 0.0f;
    if (mListener)
        mListener(0.0f);
    mSelector->SetProgressListener(tell);
    // A rectangle without area (or with a non-finite corner) covers no face.
    mSelector->InternalSelection(x1 - x0 > 0 && y1 - y0 > 0 ? region : nullptr);
    mSelector->SetProgressListener(nullptr);
    tell(1.0f);
    return true;
}

void ZvmWindowSelectionTool::OnMouseMove(int, int) {}

void ZvmWindowSelectionTool::OnMousePress(int x, int y)
{
    mPressed = true;
    mStart = Objects::Vector2<float>(float(x), float(y));
}

void ZvmWindowSelectionTool::OnMouseRelease(int x, int y)
{
    if (mPressed)
        DoSelection(mStart, Objects::Vector2<float>(float(x), float(y)));
    mPressed = false;
}

KVX::Devices::ISelectionRegion* ZvmWindowSelectionTool::CreateSelectRegion(float, float)
{
    return mRegion.get();
}

ZvmPolygonSelectionTool::ZvmPolygonSelectionTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionToolImp<IPolygonSelectionTool>(viewport, type), mRegion(new KVX::Devices::PolygonRegion)
{
    sizeRegion(*mRegion, mWidth, mHeight);
    areaSettings(*mSelector, false);
}

ZvmPolygonSelectionTool::~ZvmPolygonSelectionTool()
{
    mRegion = nullptr;
}

bool ZvmPolygonSelectionTool::DoSelection(Objects::Point2fList& points)
{
    mRegion->Reset();
    for (const Objects::Vector2<float>& p : points)
        mRegion->AddPoint(p.x, p.y);
    Select(0.0f, 0.0f);
    return true;
}

void ZvmPolygonSelectionTool::LassoSelection(bool)
{
    mSelector->SetSelectionType(KVX::Devices::ESelectionType(1));
}

void ZvmPolygonSelectionTool::SetSelectionArea(float width, float height)
{
    ZvmSelectionToolImp<IPolygonSelectionTool>::SetSelectionArea(width, height);
    sizeRegion(*mRegion, width, height);
}

void ZvmPolygonSelectionTool::SetSelectionMode(ESelectionMode mode)
{
    ZvmSelectionToolImp<IPolygonSelectionTool>::SetSelectionMode(mode);
    areaMode(*mSelector, mode);
}

bool ZvmPolygonSelectionTool::Select(float x, float y)
{
    KVX::Devices::ISelectionRegion* region = CreateSelectRegion(x, y);
    // Fewer than three corners, or all on one line, enclose nothing.
    const bool enclosing = mRegion->PointCount() >= 3 && std::fabs(twiceArea(mRegion->Points())) > 0;
    mSelector->InternalSelection(enclosing ? region : nullptr);
    return true;
}

KVX::Devices::ISelectionRegion* ZvmPolygonSelectionTool::CreateSelectRegion(float, float)
{
    return mRegion.get();
}

} // namespace Graphics
} // namespace Zenthor
