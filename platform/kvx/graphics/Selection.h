// What picking is asked and what it answers: screen regions, the selection context and
// the list of intersections.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Threads.h"
#include "platform/kvx/Types.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace KVX {
namespace Graphics {
class ARenderNode;
}
namespace Devices {

// Which nodes may be picked (bits).
enum ESelectionType : int {
    ST_Geometry = 1,  // meshes
    ST_Primitive = 2, // curves and surfaces of primitive nodes
    ST_Text = 4,
    ST_All = 7,
};

// How fine the answer is: one intersection per node (face -1) or one per face.
enum ESelectionLevel : int {
    SL_Node = 1,
    SL_Face = 2,
    SL_Group = 32, // callers map it to SL_Node
};

enum ESelectionHint : int {
    SH_None = 0,
    SH_SortByDepth = 1, // nearest intersection first
};

// Details asked of each intersection; with none of 0x0F a node inside the region may be
// answered whole, without testing its faces.
enum ESelectionOutput : int {
    SO_None = 0,
    SO_FaceIndex = 0x1,
    SO_Point = 0x2,
    SO_Normal = 0x4,
    SO_AllHits = 0x8, // every face along a pick ray, not only the nearest
};

class IIntersection;
class IIntersectionList;

struct SelectionCBData {
    IIntersection* intersection = nullptr;
    void* userData = nullptr;
};

// Called for every intersection made; true marks the selection state as satisfied (the
// traversal then stops after the node).
struct SelectionCallbacks {
    bool (*callback)(const SelectionCBData&) = nullptr;
    void* userData = nullptr;
};

class SelectionContext {
public:
    ESelectionType SelectionType() const { return mType; }
    void SetSelectionType(ESelectionType t) { mType = t; }
    ESelectionLevel SelectionLevel() const { return mLevel; }
    void SetSelectionLevel(ESelectionLevel l) { mLevel = l; }
    bool HWSelection() const { return mHW; }
    void SetHWSelection(bool on) { mHW = on; } // picking always runs on the CPU
    ESelectionHint SelectionHint() const { return mHint; }
    void SetSelectionHint(ESelectionHint h) { mHint = h; }
    bool CameraFlag() const { return mCameraFlag; }
    void SetCameraFlag(bool f) { mCameraFlag = f; }
    bool IsCullBackface() const { return mCull; }
    void SetCullBackface(bool on) { mCull = on; }
    bool StopAtFirstHit() const { return mStop; }
    void SetStopAtFirstHit(bool on) { mStop = on; }
    int SelectionOutput() const { return mOutput; }
    void SetSelectionOutput(int o) { mOutput = o; }
    const SelectionCallbacks& Callbacks() const { return mCallbacks; }
    void SetSelectionCallBack(const SelectionCallbacks& cb) { mCallbacks = cb; }

private:
    ESelectionType mType = ST_All;
    ESelectionLevel mLevel = SL_Face;
    bool mHW = false;
    ESelectionHint mHint = SH_SortByDepth;
    bool mCameraFlag = false;
    bool mCull = false;
    bool mStop = false;
    int mOutput = SO_None;
    SelectionCallbacks mCallbacks;
};

class ISelectionRegion : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(ISelectionRegion, Objects::ARefCounted)
};

// A region of the screen in pixels (x to the right, y downwards) over a viewport.
class ISelectionRegion2D : public ISelectionRegion {
    KVX_DECLARE_INTERFACE(ISelectionRegion2D, ISelectionRegion)
public:
    void SetViewportSize(float width, float height, float inverseWidth, float inverseHeight);
    float ViewportWidth() const { return mWidth; }
    float ViewportHeight() const { return mHeight; }
    float InverseViewportWidth() const { return mInvWidth; }
    float InverseViewportHeight() const { return mInvHeight; }

    // Bounding rectangle of the region.
    virtual void Bounds(double& x0, double& y0, double& x1, double& y1) const = 0;
    virtual bool Contains(double x, double y) const = 0;
    // Whether the region meets the triangle or the segment (screen points).
    virtual bool IntersectsTriangle(const vec3<double>& a, const vec3<double>& b, const vec3<double>& c) const;
    virtual bool IntersectsSegment(const vec3<double>& a, const vec3<double>& b) const;
    virtual bool IntersectsRect(double x0, double y0, double x1, double y1) const;
    bool ContainsRect(double x0, double y0, double x1, double y1) const;
    // A point region picks along its ray instead of by area.
    virtual bool IsPoint() const { return false; }

protected:
    // Outline of the region as a closed polygon (the circle as many sides).
    virtual void Outline(std::vector<vec3<double>>& out) const = 0;

private:
    float mWidth = 0, mHeight = 0, mInvWidth = 0, mInvHeight = 0;
};

class RectangleRegion : public ISelectionRegion2D {
    KVX_DECLARE_INTERFACE(RectangleRegion, ISelectionRegion2D)
public:
    // Corners in any order.
    RectangleRegion(float x0, float y0, float x1, float y1);
    RectangleRegion() : RectangleRegion(0, 0, 0, 0) {}
    void SetCorners(float x0, float y0, float x1, float y1);
    void Bounds(double& x0, double& y0, double& x1, double& y1) const override;
    bool Contains(double x, double y) const override;

protected:
    void Outline(std::vector<vec3<double>>& out) const override;

private:
    float mX0, mY0, mX1, mY1;
};

// A closed polygon (even-odd rule); fewer than three points contain nothing.
class PolygonRegion : public ISelectionRegion2D {
    KVX_DECLARE_INTERFACE(PolygonRegion, ISelectionRegion2D)
public:
    explicit PolygonRegion(const std::vector<vec3<float>>& points);
    PolygonRegion() = default;
    // Forgets every point.
    void Reset();
    // Appends a corner in pixels; its normalised device coordinates follow the viewport size
    // (0 without one). Non-finite points are dropped.
    void AddPoint(float x, float y);
    int PointCount() const { return int(mPoints.size()); }
    const std::vector<vec3<double>>& Points() const { return mPoints; }
    const std::vector<vec3<double>>& NormalizedPoints() const { return mNormalized; }
    void Bounds(double& x0, double& y0, double& x1, double& y1) const override;
    bool Contains(double x, double y) const override;

protected:
    void Outline(std::vector<vec3<double>>& out) const override;

private:
    std::vector<vec3<double>> mPoints;
    std::vector<vec3<double>> mNormalized;
};

class CircleRegion : public ISelectionRegion2D {
    KVX_DECLARE_INTERFACE(CircleRegion, ISelectionRegion2D)
public:
    CircleRegion(float cx, float cy, float radius) : mX(cx), mY(cy), mR(radius < 0 ? -radius : radius) {}
    float CentreX() const { return mX; }
    float CentreY() const { return mY; }
    float Radius() const { return mR; }
    void SetCentre(float x, float y) { mX = x; mY = y; }
    void SetRadius(float r) { mR = r < 0 ? -r : r; }
    // The centre in normalised device coordinates, as the caller computed it.
    void SetNormalizedCentre(float x, float y) { mNX = x; mNY = y; }
    float NormalizedX() const { return mNX; }
    float NormalizedY() const { return mNY; }
    void Bounds(double& x0, double& y0, double& x1, double& y1) const override;
    bool Contains(double x, double y) const override;
    bool IntersectsTriangle(const vec3<double>& a, const vec3<double>& b, const vec3<double>& c) const override;
    bool IntersectsSegment(const vec3<double>& a, const vec3<double>& b) const override;
    bool IntersectsRect(double x0, double y0, double x1, double y1) const override;

protected:
    void Outline(std::vector<vec3<double>>& out) const override;

protected:
    float mX, mY, mR;
    float mNX = 0, mNY = 0;
};

// A pixel: picks along the ray through it; curves and labels count within the tolerance.
class PointRegion : public CircleRegion {
    KVX_DECLARE_INTERFACE(PointRegion, CircleRegion)
public:
    PointRegion(float x, float y, float tolerance = 3.0f) : CircleRegion(x, y, tolerance) {}
    float X() const { return mX; }
    float Y() const { return mY; }
    float Tolerance() const { return mR; }
    // Tolerance in x and y (pixels); the pick reach is the larger.
    void SetTolerance(float x, float y)
    {
        mTolX = x;
        mTolY = y;
        SetRadius(x > y ? x : y);
    }
    float ToleranceX() const { return mTolX; }
    float ToleranceY() const { return mTolY; }
    bool IsPoint() const override { return true; }

private:
    float mTolX = mR, mTolY = mR;
};

// A ball in world space: faces meeting it are picked (nodes wholly inside may be answered
// whole, as for an area region).
class SphereRegion : public ISelectionRegion {
    KVX_DECLARE_INTERFACE(SphereRegion, ISelectionRegion)
public:
    SphereRegion(const vec3<float>& centre = vec3<float>(), float radius = 1.0f) { Set(centre, radius); }
    // A negative radius keeps the radius.
    void Set(const vec3<float>& centre, float radius)
    {
        mCentre = centre;
        if (radius >= 0) {
            mRadius = radius;
            mRadius2 = radius * radius;
        }
    }
    const vec3<float>& Centre() const { return mCentre; }
    float Radius() const { return mRadius; }
    float SquaredRadius() const { return mRadius2; }

private:
    vec3<float> mCentre;
    float mRadius = 1.0f, mRadius2 = 1.0f;
};

// A ray in world space (picks along it, nearest first).
class RayRegion : public ISelectionRegion {
    KVX_DECLARE_INTERFACE(RayRegion, ISelectionRegion)
public:
    RayRegion(const vec3<double>& origin, const vec3<double>& direction) : mOrigin(origin), mDirection(direction) {}
    const vec3<double>& Origin() const { return mOrigin; }
    const vec3<double>& Direction() const { return mDirection; }
    void Set(const vec3<double>& origin, const vec3<double>& direction)
    {
        mOrigin = origin;
        mDirection = direction;
    }

private:
    vec3<double> mOrigin, mDirection;
};

class IIntersection : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(IIntersection, Objects::ARefCounted)
public:
    virtual Graphics::ARenderNode* Node() const = 0;
    // The face of the node's geometry, -1 for the whole node.
    virtual int Face() const = 0;
    virtual vec3<double> Point() const = 0;
    virtual vec3<double> Normal() const = 0;
    // Distance from the viewer: view-space depth, or the ray parameter for a ray region.
    virtual double Depth() const = 0;
};

class Intersection : public IIntersection {
    KVX_DECLARE_INTERFACE(Intersection, IIntersection)
public:
    Intersection(Graphics::ARenderNode* node, int face, const vec3<double>& point, const vec3<double>& normal,
                 double depth);
    ~Intersection() override;
    Graphics::ARenderNode* Node() const override { return mNode; }
    int Face() const override { return mFace; }
    vec3<double> Point() const override { return mPoint; }
    vec3<double> Normal() const override { return mNormal; }
    double Depth() const override { return mDepth; }

private:
    friend class IIntersectionList;
    // Takes a new node (one reference) and answer; the old node is released by the caller.
    void reset(Graphics::ARenderNode* node, int face, const vec3<double>& point, const vec3<double>& normal,
               double depth);

    Graphics::ARenderNode* mNode; // one reference held
    int mFace;
    vec3<double> mPoint, mNormal;
    double mDepth;
    const IIntersectionList* mMaker = nullptr; // the list that made it to hold, if any
};

// Holds one reference per intersection; appending is safe from several threads.
class IIntersectionList {
public:
    IIntersectionList() = default;
    IIntersectionList(const IIntersectionList&) = delete;
    IIntersectionList& operator=(const IIntersectionList&) = delete;
    ~IIntersectionList();

    // A new intersection (no reference taken) for the caller to append.
    IIntersection* NewIntersection(Graphics::ARenderNode* node, int face, const vec3<double>& point,
                                   const vec3<double>& normal, double depth) const;
    void Append(IIntersection* intersection);
    // A new intersection appended at once, the list's reference its only one; the list may
    // make it again from one it made before and alone held when cleared.
    IIntersection* AppendNew(Graphics::ARenderNode* node, int face, const vec3<double>& point,
                             const vec3<double>& normal, double depth);
    int Count() const;
    // With a reference the caller releases through the AutoPtr.
    Objects::AutoPtr<IIntersection> At(int i) const;
    // Releases every intersection.
    void Clear();
    // The intersections in order, no reference taken: valid while the list holds them.
    void Items(std::vector<IIntersection*>& out) const;
    // Keeps, in order, the intersections whose flag is set (those past the flags too) and
    // releases the others.
    void Keep(const std::vector<std::uint8_t>& flags);
    void SortByDepth();
    Objects::Threads::SpinMutex& Lock() const { return mLock; }

private:
    mutable Objects::Threads::SpinMutex mLock;
    std::vector<IIntersection*> mItems;
    // Made by AppendNew, cleared while the list alone held them, node released: one
    // reference each, kept for AppendNew to make again.
    std::vector<Intersection*> mSpare;
    // The items' count as last set under the lock, read without it.
    std::atomic<std::size_t> mSize{0};
};

} // namespace Devices
} // namespace KVX
