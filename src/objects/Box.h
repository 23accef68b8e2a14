// Axis-aligned boxes of the data model and the integer rectangle Box2<int>.
#pragma once

#include "objects/Plane3.h"
#include "objects/TypedList.h"
#include "objects/Vector.h"
#include "platform/kvx/Types.h"

namespace Zenthor {
namespace Objects {

template <typename T>
class Box {
public:
    Box();
    Box(const Box& other) = default;
    Box& operator=(const Box& other) = default;
    Box(const Vector3<T>& minimum, const Vector3<T>& maximum);
    Box(const KVX::Objects::SBox3& box);
    Box& operator=(const KVX::Objects::SBox3& box);
    operator KVX::Objects::SBox3();

    bool operator==(const Box& other) const;
    bool operator!=(const Box& other) const;
    // Corners equal within 1e-5 per coordinate.
    bool isEmpty() const;
    int LongestAxis() const;
    int ShortestAxis() const;

    const T& minX() const { return mMin.x; }
    const T& minY() const { return mMin.y; }
    const T& minZ() const { return mMin.z; }
    const T& maxX() const { return mMax.x; }
    const T& maxY() const { return mMax.y; }
    const T& maxZ() const { return mMax.z; }
    const Vector3<T>& minimum() const { return mMin; }
    const Vector3<T>& maximum() const { return mMax; }

    Vector3<T> center() const;
    T width() const;
    T height() const;
    T depth() const;

    void includeBox(const Box& other);
    // A box with no points yet (both corners exactly at the origin) becomes the point;
    // any other box, a single-point box included, grows to take the point in.
    void includePoint(const Vector3<T>& p);
    void makeCube();

    int intersectsWith(const Vector3<T> (&triangle)[3]) const;
    bool contains(const Vector3<T>& p) const;
    bool intersectsWith(const Plane3<T>& plane) const;

private:
    Vector3<T> mMin;
    Vector3<T> mMax;
};

typedef Box<float> Boxf;
typedef Box<double> Boxd;

Box<double> GetBoxd(const Box<float>& box);
Box<float> GetBoxf(const Box<double>& box);

extern template class Box<float>;
extern template class Box<double>;

// Integer rectangle (x, y, width, height as its users store it).
template <typename T>
struct Box2 {
    T x = T(0);
    T y = T(0);
    T width = T(0);
    T height = T(0);
};

ZVM_DECLARE_LIST(Box2iList, Box2<int>);

} // namespace Objects
} // namespace Zenthor
