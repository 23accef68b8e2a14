// Mathematical shapes (the math models of primitive nodes) and their tessellation:
// curves sample to points, surfaces to triangles. Templates for float and double.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"

#include <cstdint>
#include <vector>

namespace KVX {
namespace Objects {

template <typename T>
using ListOfPoints3D = std::vector<vec3<T>>;

enum EPrimitiveType : int {
    PRIM_LineSegment = 1,
    PRIM_Polyline = 2,
    PRIM_Circle = 3,
    PRIM_BoundedPlane = 10,
    PRIM_Cone = 11,
    PRIM_Cylinder = 12,
    PRIM_Sphere = 13,
    PRIM_Torus = 14,
};

// Triangles with per-vertex normals; counter-clockwise seen from outside.
struct TessellatedMesh {
    std::vector<vec3<float>> positions;
    std::vector<vec3<float>> normals;
    std::vector<std::uint32_t> indices;
    void Clear() { positions.clear(); normals.clear(); indices.clear(); }
    std::uint32_t TriangleCount() const { return std::uint32_t(indices.size() / 3); }
};

class APrimitive : public ARefCounted {
    KVX_DECLARE_INTERFACE(APrimitive, ARefCounted)
public:
    virtual EPrimitiveType Type() const = 0;
    virtual SBox3 Box() const = 0;
    virtual bool IsSurface() const = 0;
    // Triangles of the shape (a filled closed curve gives its polygon); segments is the
    // number of steps around a full turn, at least 3.
    virtual void Tessellate(int segments, TessellatedMesh& out) const = 0;
    // Raised by every change, so that drawn copies know they are stale.
    std::uint64_t Revision() const { return mRevision; }

protected:
    void Touch() { ++mRevision; }

private:
    std::uint64_t mRevision = 1;
};

template <typename T>
class Curve : public APrimitive {
    KVX_DECLARE_NAMED_INTERFACE(Curve, APrimitive, sizeof(T) == 4 ? L"Curve<float>" : L"Curve<double>")
public:
    bool IsSurface() const override { return false; }
    bool Fillable() const { return mFill; }
    // False (and unfilled) when the curve cannot be filled.
    virtual bool Fillable(bool fill);
    virtual bool IsClosed() const = 0;
    // Points along the curve; a closed curve does not repeat its first point.
    virtual void Sample(int segments, ListOfPoints3D<T>& out) const = 0;
    void Tessellate(int segments, TessellatedMesh& out) const override;

protected:
    bool mFill = false;
};

template <typename T>
class LineSegment : public Curve<T> {
    KVX_DECLARE_NAMED_INTERFACE(LineSegment, Curve<T>, sizeof(T) == 4 ? L"LineSegment<float>" : L"LineSegment<double>")
public:
    LineSegment() = default;
    LineSegment(const vec3<T>& start, const vec3<T>& end) : mStart(start), mEnd(end) {}
    EPrimitiveType Type() const override { return PRIM_LineSegment; }
    SBox3 Box() const override;
    bool IsClosed() const override { return false; }
    void Sample(int segments, ListOfPoints3D<T>& out) const override;
    const vec3<T>& StartPoint() const { return mStart; }
    const vec3<T>& EndPoint() const { return mEnd; }
    void StartPoint(const vec3<T>& p) { mStart = p; this->Touch(); }
    void EndPoint(const vec3<T>& p) { mEnd = p; this->Touch(); }

private:
    vec3<T> mStart, mEnd{T(1), T(0), T(0)};
};

template <typename T>
class Polyline : public Curve<T> {
    KVX_DECLARE_NAMED_INTERFACE(Polyline, Curve<T>, sizeof(T) == 4 ? L"Polyline<float>" : L"Polyline<double>")
public:
    Polyline() = default;
    explicit Polyline(const ListOfPoints3D<T>& points, bool closed = false) : mPoints(points), mClosed(closed) {}
    EPrimitiveType Type() const override { return PRIM_Polyline; }
    SBox3 Box() const override;
    bool IsClosed() const override { return mClosed; }
    void Closed(bool c);
    // An open polyline refuses: "Cannot fill opened polyline." through the error channel.
    bool Fillable(bool fill) override;
    using Curve<T>::Fillable;
    void Sample(int segments, ListOfPoints3D<T>& out) const override;

    // The points in place; call Touch-ing setters or Changed() after editing them directly.
    ListOfPoints3D<T>& Points() { return mPoints; }
    const ListOfPoints3D<T>& Points() const { return mPoints; }
    int PointCount() const { return int(mPoints.size()); }
    void Changed() { this->Touch(); }

private:
    ListOfPoints3D<T> mPoints;
    bool mClosed = false;
};

template <typename T>
class Circle : public Curve<T> {
    KVX_DECLARE_NAMED_INTERFACE(Circle, Curve<T>, sizeof(T) == 4 ? L"Circle<float>" : L"Circle<double>")
public:
    Circle() = default;
    // The radius is kept as its magnitude, the normal normalised ((0, 0, 1) when zero).
    Circle(const vec3<T>& centre, T radius, const vec3<T>& normal);
    EPrimitiveType Type() const override { return PRIM_Circle; }
    SBox3 Box() const override;
    bool IsClosed() const override { return true; }
    void Sample(int segments, ListOfPoints3D<T>& out) const override;
    const vec3<T>& Center() const { return mCentre; }
    T Radius() const { return mRadius; }
    const vec3<T>& Normal() const { return mNormal; }
    void Center(const vec3<T>& c) { mCentre = c; this->Touch(); }
    void Radius(T r);
    void Normal(const vec3<T>& n);

private:
    vec3<T> mCentre;
    T mRadius = T(1);
    vec3<T> mNormal{T(0), T(0), T(1)};
};

template <typename T>
class Surface : public APrimitive {
    KVX_DECLARE_NAMED_INTERFACE(Surface, APrimitive, sizeof(T) == 4 ? L"Surface<float>" : L"Surface<double>")
public:
    bool IsSurface() const override { return true; }
};

// A parallelogram from origin along U and V; the normal is U x V normalised, or the fourth
// vector normalised when U and V are parallel.
template <typename T>
class BoundedPlane : public Surface<T> {
    KVX_DECLARE_NAMED_INTERFACE(BoundedPlane, Surface<T>,
                                sizeof(T) == 4 ? L"BoundedPlane<float>" : L"BoundedPlane<double>")
public:
    BoundedPlane() : BoundedPlane(vec3<T>(), vec3<T>(1, 0, 0), vec3<T>(0, 1, 0), vec3<T>(0, 0, 1)) {}
    BoundedPlane(const vec3<T>& origin, const vec3<T>& u, const vec3<T>& v, const vec3<T>& fourth);
    EPrimitiveType Type() const override { return PRIM_BoundedPlane; }
    SBox3 Box() const override;
    void Tessellate(int segments, TessellatedMesh& out) const override;
    const vec3<T>& Origin() const { return mOrigin; }
    const vec3<T>& UAxis() const { return mU; }
    const vec3<T>& VAxis() const { return mV; }
    const vec3<T>& Normal() const { return mNormal; }

private:
    vec3<T> mOrigin, mU, mV, mFourth, mNormal;
};

// A solid about an axis from the centre of its base disc: position, unit axis, height and
// radius (magnitudes kept).
template <typename T>
class AxialSurface : public Surface<T> {
    KVX_DECLARE_NAMED_INTERFACE(AxialSurface, Surface<T>,
                                sizeof(T) == 4 ? L"AxialSurface<float>" : L"AxialSurface<double>")
public:
    AxialSurface(const vec3<T>& position, const vec3<T>& axis, T height, T radius);
    SBox3 Box() const override;
    const vec3<T>& Position() const { return mPosition; }
    const vec3<T>& Axis() const { return mAxis; }
    T Height() const { return mHeight; }
    T Radius() const { return mRadius; }
    void Position(const vec3<T>& p) { mPosition = p; this->Touch(); }
    void Axis(const vec3<T>& a);
    void Height(T h);
    void Radius(T r);

protected:
    // Radius of the disc at the top (0 for a cone).
    virtual T TopRadius() const = 0;

    vec3<T> mPosition, mAxis;
    T mHeight, mRadius;
};

// From the centre of the base disc along the axis to the apex (top radius 0).
template <typename T>
class Cone : public AxialSurface<T> {
    KVX_DECLARE_NAMED_INTERFACE(Cone, AxialSurface<T>, sizeof(T) == 4 ? L"Cone<float>" : L"Cone<double>")
public:
    Cone() : Cone(vec3<T>(), vec3<T>(0, 0, 1), T(1), T(1)) {}
    Cone(const vec3<T>& position, const vec3<T>& axis, T height, T radius)
        : AxialSurface<T>(position, axis, height, radius) {}
    EPrimitiveType Type() const override { return PRIM_Cone; }
    void Tessellate(int segments, TessellatedMesh& out) const override;

protected:
    T TopRadius() const override { return T(0); }
};

// Both end discs of one radius.
template <typename T>
class Cylinder : public AxialSurface<T> {
    KVX_DECLARE_NAMED_INTERFACE(Cylinder, AxialSurface<T>, sizeof(T) == 4 ? L"Cylinder<float>" : L"Cylinder<double>")
public:
    Cylinder() : Cylinder(vec3<T>(), vec3<T>(0, 0, 1), T(1), T(1)) {}
    Cylinder(const vec3<T>& position, const vec3<T>& axis, T height, T radius)
        : AxialSurface<T>(position, axis, height, radius) {}
    EPrimitiveType Type() const override { return PRIM_Cylinder; }
    void Tessellate(int segments, TessellatedMesh& out) const override;

protected:
    T TopRadius() const override { return this->mRadius; }
};

template <typename T>
class Sphere : public Surface<T> {
    KVX_DECLARE_NAMED_INTERFACE(Sphere, Surface<T>, sizeof(T) == 4 ? L"Sphere<float>" : L"Sphere<double>")
public:
    Sphere() : Sphere(vec3<T>(), T(1)) {}
    Sphere(const vec3<T>& centre, T radius);
    EPrimitiveType Type() const override { return PRIM_Sphere; }
    SBox3 Box() const override;
    void Tessellate(int segments, TessellatedMesh& out) const override;
    const vec3<T>& Center() const { return mCentre; }
    T Radius() const { return mRadius; }
    void Center(const vec3<T>& c) { mCentre = c; this->Touch(); }
    void Radius(T r);

private:
    vec3<T> mCentre;
    T mRadius;
};

template <typename T>
class Torus : public Surface<T> {
    KVX_DECLARE_NAMED_INTERFACE(Torus, Surface<T>, sizeof(T) == 4 ? L"Torus<float>" : L"Torus<double>")
public:
    Torus() : Torus(vec3<T>(), T(1), T(0.25), vec3<T>(0, 0, 1)) {}
    Torus(const vec3<T>& centre, T major, T minor, const vec3<T>& axis);
    EPrimitiveType Type() const override { return PRIM_Torus; }
    SBox3 Box() const override;
    void Tessellate(int segments, TessellatedMesh& out) const override;
    const vec3<T>& Center() const { return mCentre; }
    T MajorRadius() const { return mMajor; }
    T MinorRadius() const { return mMinor; }
    const vec3<T>& Axis() const { return mAxis; }
    void Center(const vec3<T>& c) { mCentre = c; this->Touch(); }
    void MajorRadius(T r);
    void MinorRadius(T r);
    void Axis(const vec3<T>& a);

private:
    vec3<T> mCentre;
    T mMajor, mMinor;
    vec3<T> mAxis;
};

// Triangulates a simple polygon (ear clipping in its best-fit plane); appends indices into
// points. False when the polygon has fewer than 3 usable points or is degenerate.
bool TriangulatePolygon(const std::vector<vec3<double>>& points, std::vector<std::uint32_t>& indices);

} // namespace Objects
} // namespace KVX
