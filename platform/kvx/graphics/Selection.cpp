#include "platform/kvx/graphics/Selection.h"

#include "platform/kvx/graphics/RenderNode.h"

#include <algorithm>
#include <cmath>

namespace KVX {
namespace Devices {

namespace {

using P = vec3<double>;

double cross2(const P& o, const P& a, const P& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool onSegment(const P& a, const P& b, const P& p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool segmentsCross(const P& a, const P& b, const P& c, const P& d)
{
    const double d1 = cross2(c, d, a), d2 = cross2(c, d, b), d3 = cross2(a, b, c), d4 = cross2(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
           (d4 == 0 && onSegment(a, b, d));
}

bool pointInTriangle(const P& p, const P& a, const P& b, const P& c)
{
    const double d1 = cross2(a, b, p), d2 = cross2(b, c, p), d3 = cross2(c, a, p);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

double distanceToSegment(const P& p, const P& a, const P& b)
{
    const double vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
    const double vv = vx * vx + vy * vy;
    double t = vv > 0 ? (wx * vx + wy * vy) / vv : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    const double dx = a.x + t * vx - p.x, dy = a.y + t * vy - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool finite2(const P& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A circle as a polygon of n sides.
void circleOutline(double x, double y, double r, int n, std::vector<P>& out)
{
    out.clear();
    for (int i = 0; i < n; ++i)
        out.emplace_back(x + r * std::cos(2 * M_PI * i / n), y + r * std::sin(2 * M_PI * i / n), 0);
}

} // namespace

void ISelectionRegion2D::SetViewportSize(float width, float height, float inverseWidth, float inverseHeight)
{
    mWidth = width;
    mHeight = height;
    mInvWidth = inverseWidth;
    mInvHeight = inverseHeight;
}

bool ISelectionRegion2D::IntersectsTriangle(const P& a, const P& b, const P& c) const
{
    if (!finite2(a) || !finite2(b) || !finite2(c))
        return false;
    if (Contains(a.x, a.y) || Contains(b.x, b.y) || Contains(c.x, c.y))
        return true;
    std::vector<P> outline;
    Outline(outline);
    if (outline.empty())
        return false;
    if (pointInTriangle(outline[0], a, b, c))
        return true;
    const P tri[3] = {a, b, c};
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const P& p = outline[i];
        const P& q = outline[(i + 1) % outline.size()];
        for (int k = 0; k < 3; ++k)
            if (segmentsCross(p, q, tri[k], tri[(k + 1) % 3]))
                return true;
    }
    return false;
}

bool ISelectionRegion2D::IntersectsSegment(const P& a, const P& b) const
{
    if (!finite2(a) || !finite2(b))
        return false;
    if (Contains(a.x, a.y) || Contains(b.x, b.y))
        return true;
    std::vector<P> outline;
    Outline(outline);
    for (std::size_t i = 0; i < outline.size(); ++i)
        if (segmentsCross(outline[i], outline[(i + 1) % outline.size()], a, b))
            return true;
    return false;
}

bool ISelectionRegion2D::IntersectsRect(double x0, double y0, double x1, double y1) const
{
    double bx0, by0, bx1, by1;
    Bounds(bx0, by0, bx1, by1);
    if (x1 < bx0 || x0 > bx1 || y1 < by0 || y0 > by1)
        return false;
    const P a(x0, y0, 0), b(x1, y0, 0), c(x1, y1, 0), d(x0, y1, 0);
    return IntersectsTriangle(a, b, c) || IntersectsTriangle(a, c, d);
}

bool ISelectionRegion2D::ContainsRect(double x0, double y0, double x1, double y1) const
{
    if (IsPoint())
        return false;
    if (!Contains(x0, y0) || !Contains(x1, y0) || !Contains(x1, y1) || !Contains(x0, y1))
        return false;
    // No edge of the region may cut into the rectangle (concave polygons).
    std::vector<P> outline;
    Outline(outline);
    const P corners[4] = {P(x0, y0, 0), P(x1, y0, 0), P(x1, y1, 0), P(x0, y1, 0)};
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const P& p = outline[i];
        if (p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1)
            return false;
        const P& q = outline[(i + 1) % outline.size()];
        for (int k = 0; k < 4; ++k) {
            // Crossings through a corner or along an edge leave the rectangle inside.
            const double d1 = cross2(corners[k], corners[(k + 1) % 4], p), d2 = cross2(corners[k], corners[(k + 1) % 4], q);
            const double d3 = cross2(p, q, corners[k]), d4 = cross2(p, q, corners[(k + 1) % 4]);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
                return false;
        }
    }
    return true;
}

RectangleRegion::RectangleRegion(float x0, float y0, float x1, float y1)
    : mX0(std::min(x0, x1)), mY0(std::min(y0, y1)), mX1(std::max(x0, x1)), mY1(std::max(y0, y1))
{
}

void RectangleRegion::SetCorners(float x0, float y0, float x1, float y1)
{
    mX0 = std::min(x0, x1);
    mY0 = std::min(y0, y1);
    mX1 = std::max(x0, x1);
    mY1 = std::max(y0, y1);
}

void RectangleRegion::Bounds(double& x0, double& y0, double& x1, double& y1) const
{
    x0 = mX0;
    y0 = mY0;
    x1 = mX1;
    y1 = mY1;
}

bool RectangleRegion::Contains(double x, double y) const
{
    return x >= mX0 && x <= mX1 && y >= mY0 && y <= mY1;
}

void RectangleRegion::Outline(std::vector<P>& out) const
{
    out = {P(mX0, mY0, 0), P(mX1, mY0, 0), P(mX1, mY1, 0), P(mX0, mY1, 0)};
}

PolygonRegion::PolygonRegion(const std::vector<vec3<float>>& points)
{
    for (const auto& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y))
            mPoints.emplace_back(p.x, p.y, 0);
}

void PolygonRegion::Reset()
{
    mPoints.clear();
    mNormalized.clear();
}

void PolygonRegion::AddPoint(float x, float y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    mPoints.emplace_back(x, y, 0);
    const float w = ViewportWidth(), h = ViewportHeight();
    const bool sized = w >= 1e-6f && h >= 1e-6f;
    mNormalized.emplace_back(sized ? 2.0 * x / w - 1.0 : 0.0, sized ? 2.0 * (h - y) / h - 1.0 : 0.0, 0);
}

void PolygonRegion::Bounds(double& x0, double& y0, double& x1, double& y1) const
{
    x0 = y0 = 1e300;
    x1 = y1 = -1e300;
    for (const P& p : mPoints) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
}

bool PolygonRegion::Contains(double x, double y) const
{
    if (mPoints.size() < 3)
        return false;
    bool inside = false;
    for (std::size_t i = 0, j = mPoints.size() - 1; i < mPoints.size(); j = i++) {
        const P& a = mPoints[i];
        const P& b = mPoints[j];
        if (((a.y > y) != (b.y > y)) && (x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x))
            inside = !inside;
    }
    return inside;
}

void PolygonRegion::Outline(std::vector<P>& out) const
{
    if (mPoints.size() < 3)
        out.clear();
    else
        out = mPoints;
}

void CircleRegion::Bounds(double& x0, double& y0, double& x1, double& y1) const
{
    x0 = mX - mR;
    x1 = mX + mR;
    y0 = mY - mR;
    y1 = mY + mR;
}

bool CircleRegion::IntersectsRect(double x0, double y0, double x1, double y1) const
{
    // A rectangle that holds the centre meets the circle (the general test says so too).
    const double cx = mX, cy = mY;
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && x0 <= cx && cx <= x1 &&
        y0 <= cy && cy <= y1)
        return true;
    return ISelectionRegion2D::IntersectsRect(x0, y0, x1, y1);
}

bool CircleRegion::Contains(double x, double y) const
{
    const double dx = x - mX, dy = y - mY;
    return dx * dx + dy * dy <= double(mR) * mR;
}

bool CircleRegion::IntersectsTriangle(const P& a, const P& b, const P& c) const
{
    if (!finite2(a) || !finite2(b) || !finite2(c))
        return false;
    const P centre(mX, mY, 0);
    if (pointInTriangle(centre, a, b, c))
        return true;
    return distanceToSegment(centre, a, b) <= mR || distanceToSegment(centre, b, c) <= mR ||
           distanceToSegment(centre, c, a) <= mR;
}

bool CircleRegion::IntersectsSegment(const P& a, const P& b) const
{
    return finite2(a) && finite2(b) && distanceToSegment(P(mX, mY, 0), a, b) <= mR;
}

void CircleRegion::Outline(std::vector<P>& out) const
{
    circleOutline(mX, mY, mR, 64, out);
}

Intersection::Intersection(Graphics::ARenderNode* node, int face, const P& point, const P& normal, double depth)
    : mNode(node), mFace(face), mPoint(point), mNormal(normal), mDepth(depth)
{
    if (mNode)
        mNode->AddRef();
}

Intersection::~Intersection()
{
    if (mNode)
        mNode->ReleaseRef();
}

void Intersection::reset(Graphics::ARenderNode* node, int face, const P& point, const P& normal, double depth)
{
    mNode = node;
    if (mNode)
        mNode->AddRef();
    mFace = face;
    mPoint = point;
    mNormal = normal;
    mDepth = depth;
}

IIntersectionList::~IIntersectionList()
{
    Clear();
    for (Intersection* i : mSpare)
        i->ReleaseRef();
}

IIntersection* IIntersectionList::NewIntersection(Graphics::ARenderNode* node, int face, const P& point,
                                                  const P& normal, double depth) const
{
    return new Intersection(node, face, point, normal, depth);
}

void IIntersectionList::Append(IIntersection* intersection)
{
    if (!intersection)
        return;
    intersection->AddRef();
    Objects::Threads::SpinLock lock(mLock);
    mItems.push_back(intersection);
    mSize.store(mItems.size(), std::memory_order_release);
}

IIntersection* IIntersectionList::AppendNew(Graphics::ARenderNode* node, int face, const P& point, const P& normal,
                                            double depth)
{
    {
        Objects::Threads::SpinLock lock(mLock);
        if (!mSpare.empty()) {
            Intersection* again = mSpare.back();
            mSpare.pop_back();
            again->reset(node, face, point, normal, depth);
            mItems.push_back(again);
            mSize.store(mItems.size(), std::memory_order_release);
            return again;
        }
    }
    auto* made = new Intersection(node, face, point, normal, depth);
    made->mMaker = this;
    made->AddRef();
    Objects::Threads::SpinLock lock(mLock);
    mItems.push_back(made);
    mSize.store(mItems.size(), std::memory_order_release);
    return made;
}

int IIntersectionList::Count() const
{
    return int(mSize.load(std::memory_order_acquire));
}

Objects::AutoPtr<IIntersection> IIntersectionList::At(int i) const
{
    Objects::Threads::SpinLock lock(mLock);
    if (i < 0 || i >= int(mItems.size()))
        return Objects::AutoPtr<IIntersection>();
    return Objects::AutoPtr<IIntersection>(mItems[std::size_t(i)]);
}

void IIntersectionList::Clear()
{
    // Released outside the lock; a short list keeps its room for the next pick, and its own
    // intersections that nobody else holds for the next ones (their nodes released).
    constexpr std::size_t kFew = 8;
    IIntersection* few[kFew];
    Graphics::ARenderNode* nodes[kFew];
    std::size_t count = 0, nodeCount = 0;
    std::vector<IIntersection*> many;
    if (mSize.load(std::memory_order_acquire) == 0)
        return;
    {
        Objects::Threads::SpinLock lock(mLock);
        mSize.store(0, std::memory_order_release);
        if (mItems.size() <= kFew) {
            for (IIntersection* i : mItems) {
                auto* own = static_cast<Intersection*>(i);
                // Held elsewhere only through the list: no one can take it while the lock is held.
                if (i->InterfaceID() == Intersection::StaticInterfaceID() && own->mMaker == this &&
                    i->RefCount() == 1 && mSpare.size() < kFew) {
                    std::atomic_thread_fence(std::memory_order_acquire); // after the last holder's release
                    if (own->mNode)
                        nodes[nodeCount++] = own->mNode;
                    own->mNode = nullptr;
                    mSpare.push_back(own);
                } else {
                    few[count++] = i;
                }
            }
            mItems.clear();
        } else {
            many.swap(mItems);
        }
    }
    for (std::size_t i = 0; i < nodeCount; ++i)
        nodes[i]->ReleaseRef();
    for (std::size_t i = 0; i < count; ++i)
        few[i]->ReleaseRef();
    for (IIntersection* i : many)
        i->ReleaseRef();
}

void IIntersectionList::Items(std::vector<IIntersection*>& out) const
{
    Objects::Threads::SpinLock lock(mLock);
    out.assign(mItems.begin(), mItems.end());
}

void IIntersectionList::Keep(const std::vector<std::uint8_t>& flags)
{
    std::vector<IIntersection*> dropped;
    {
        Objects::Threads::SpinLock lock(mLock);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < mItems.size(); ++i) {
            if (i < flags.size() && !flags[i])
                dropped.push_back(mItems[i]);
            else
                mItems[kept++] = mItems[i];
        }
        mItems.resize(kept);
        mSize.store(kept, std::memory_order_release);
    }
    for (IIntersection* i : dropped)
        i->ReleaseRef();
}

void IIntersectionList::SortByDepth()
{
    if (mSize.load(std::memory_order_acquire) < 2)
        return;
    Objects::Threads::SpinLock lock(mLock);
    auto nearer = [](const IIntersection* a, const IIntersection* b) { return a->Depth() < b->Depth(); };
    // A few hits are sorted in place (stable, as the merge sort below, which takes a buffer).
    if (mItems.size() <= 16) {
        for (std::size_t i = 1; i < mItems.size(); ++i)
            for (std::size_t j = i; j > 0 && nearer(mItems[j], mItems[j - 1]); --j)
                std::swap(mItems[j], mItems[j - 1]);
        return;
    }
    std::stable_sort(mItems.begin(), mItems.end(), nearer);
}

} // namespace Devices
} // namespace KVX
