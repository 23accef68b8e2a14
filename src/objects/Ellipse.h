// Ellipses in the plane and in space, segments and open polylines.
#pragma once

#include "objects/Lists.h"
#include "objects/Vector.h"

namespace Zenthor {
namespace Objects {

template <typename T>
class Ellipse2 {
public:
    Ellipse2() : mMajorRadius(0), mMinorRadius(0) {}
    Ellipse2(const Vector2<T>& center, const Vector2<T>& majorAxis, const Vector2<T>& minorAxis, T majorRadius, T minorRadius)
        : mCenter(center), mMajorAxis(majorAxis.normalize()), mMinorAxis(minorAxis.normalize()),
          mMajorRadius(majorRadius), mMinorRadius(minorRadius)
    {
    }

    Vector2<T> center() const { return mCenter; }
    Vector2<T> majorAxis() const { return mMajorAxis; }
    Vector2<T> minorAxis() const { return mMinorAxis; }
    T majorAxisRadius() const { return mMajorRadius; }
    T minorAxisRadius() const { return mMinorRadius; }

private:
    Vector2<T> mCenter;
    Vector2<T> mMajorAxis;
    Vector2<T> mMinorAxis;
    T mMajorRadius;
    T mMinorRadius;
};

template <typename T>
class Ellipse3 {
public:
    Ellipse3() : mMajorRadius(0), mMinorRadius(0) {}
    Ellipse3(const Vector3<T>& center, const Vector3<T>& majorAxis, const Vector3<T>& minorAxis, T majorRadius, T minorRadius)
        : mCenter(center), mMajorAxis(majorAxis.normalize()), mMinorAxis(minorAxis.normalize()),
          mMajorRadius(majorRadius), mMinorRadius(minorRadius)
    {
    }

    Vector3<T> center() const { return mCenter; }
    Vector3<T> majorAxis() const { return mMajorAxis; }
    Vector3<T> minorAxis() const { return mMinorAxis; }
    T majorAxisRadius() const { return mMajorRadius; }
    T minorAxisRadius() const { return mMinorRadius; }
    // normalize(minor axis x major axis).
    Vector3<T> normal() const { return Vector3<T>::cross(mMinorAxis, mMajorAxis).normalize(); }

protected:
    Vector3<T> mCenter;
    Vector3<T> mMajorAxis;
    Vector3<T> mMinorAxis;
    T mMajorRadius;
    T mMinorRadius;
};

typedef Ellipse2<float> Ellipse2f;
typedef Ellipse2<double> Ellipse2d;
typedef Ellipse3<float> Ellipse3f;
typedef Ellipse3<double> Ellipse3d;

class Line {
public:
    Line() = default;
    Line(const Vector3<float>& start, const Vector3<float>& end) : mStart(start), mEnd(end) {}
    Vector3<float>& startPoint() { return mStart; }
    Vector3<float>& endPoint() { return mEnd; }

private:
    Vector3<float> mStart;
    Vector3<float> mEnd;
};

class PolyLine {
public:
    PolyLine();
    PolyLine(const PolyLine& other);
    PolyLine& operator=(const PolyLine& other);
    ~PolyLine();
    void addVertex(const Vector3<float>& p);
    const PointfList& vertices() const { return mVertices; }

private:
    PointfList mVertices;
};

} // namespace Objects
} // namespace Zenthor
