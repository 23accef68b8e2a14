#include "objects/Box.h"
#include "objects/TypedListImpl.h"

#include <cmath>

namespace Zenthor {
namespace Objects {

template <typename T>
Box<T>::Box() : mMin(T(0), T(0), T(0)), mMax(T(0), T(0), T(0)) {}

template <typename T>
Box<T>::Box(const Vector3<T>& minimum, const Vector3<T>& maximum) : mMin(minimum), mMax(maximum) {}

template <typename T>
Box<T>::Box(const KVX::Objects::SBox3& box)
{
    *this = box;
}

template <typename T>
Box<T>& Box<T>::operator=(const KVX::Objects::SBox3& box)
{
    mMin = Vector3<T>(T(box.minX), T(box.minY), T(box.minZ));
    mMax = Vector3<T>(T(box.maxX), T(box.maxY), T(box.maxZ));
    return *this;
}

template <typename T>
Box<T>::operator KVX::Objects::SBox3()
{
    KVX::Objects::SBox3 b;
    b.minX = double(mMin.x); b.minY = double(mMin.y); b.minZ = double(mMin.z);
    b.maxX = double(mMax.x); b.maxY = double(mMax.y); b.maxZ = double(mMax.z);
    b.radius = -1.0;
    b.tag = 0;
    return b;
}

template <typename T>
bool Box<T>::operator==(const Box& other) const { return mMin == other.mMin && mMax == other.mMax; }

template <typename T>
bool Box<T>::operator!=(const Box& other) const { return !(*this == other); }

template <typename T>
bool Box<T>::isEmpty() const { return mMin == mMax; }

template <typename T>
int Box<T>::LongestAxis() const
{
    if (isEmpty())
        return 0;
    const T dx = mMax.x - mMin.x, dy = mMax.y - mMin.y, dz = mMax.z - mMin.z;
    if (dx >= dy)
        return dx >= dz ? 0 : 2;
    return dy >= dz ? 1 : 2;
}

template <typename T>
int Box<T>::ShortestAxis() const
{
    if (isEmpty())
        return 0;
    const T dx = mMax.x - mMin.x, dy = mMax.y - mMin.y, dz = mMax.z - mMin.z;
    if (dx <= dy)
        return dx <= dz ? 0 : 2;
    return dy <= dz ? 1 : 2;
}

template <typename T>
Vector3<T> Box<T>::center() const
{
    return Vector3<T>((mMin.x + mMax.x) * T(0.5), (mMin.y + mMax.y) * T(0.5), (mMin.z + mMax.z) * T(0.5));
}

template <typename T>
T Box<T>::width() const { return std::fabs(mMax.x - mMin.x); }
template <typename T>
T Box<T>::height() const { return std::fabs(mMax.y - mMin.y); }
template <typename T>
T Box<T>::depth() const { return std::fabs(mMax.z - mMin.z); }

template <typename T>
void Box<T>::includeBox(const Box& other)
{
    if (isEmpty()) {
        *this = other;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        if (mMin[a] > other.mMin[a]) mMin[a] = other.mMin[a];
        if (other.mMax[a] > mMax[a]) mMax[a] = other.mMax[a];
    }
}

template <typename T>
void Box<T>::includePoint(const Vector3<T>& p)
{
    const bool noPoints = mMin.x == T(0) && mMin.y == T(0) && mMin.z == T(0) &&
                          mMax.x == T(0) && mMax.y == T(0) && mMax.z == T(0);
    if (noPoints) {
        mMin = p;
        mMax = p;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        if (mMin[a] > p[a]) mMin[a] = p[a];
        if (mMax[a] < p[a]) mMax[a] = p[a];
    }
}

template <typename T>
void Box<T>::makeCube()
{
    const T ex = width(), ey = height(), ez = depth();
    T e = ex;
    if (ey > e) e = ey;
    if (ez > e) e = ez;
    mMax.x += e - ex;
    mMax.y += e - ey;
    mMax.z += e - ez;
}

template <typename T>
bool Box<T>::contains(const Vector3<T>& p) const
{
    return mMin.x <= p.x && p.x <= mMax.x && mMin.y <= p.y && p.y <= mMax.y && mMin.z <= p.z && p.z <= mMax.z;
}

template <typename T>
int Box<T>::intersectsWith(const Vector3<T> (&triangle)[3]) const
{
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (contains(triangle[i]))
            ++count;
    return count;
}

template <typename T>
bool Box<T>::intersectsWith(const Plane3<T>& plane) const
{
    const Vector3<T> n = plane.normal();
    const Vector3<T> c = center();
    const T r = width() * T(0.5) * std::fabs(n.x) + height() * T(0.5) * std::fabs(n.y) + depth() * T(0.5) * std::fabs(n.z);
    const T s = Vector3<T>::dot(n, c) - Vector3<T>::dot(n, plane.point());
    return std::fabs(s) <= r;
}

Box<double> GetBoxd(const Box<float>& box)
{
    return Box<double>(box.minimum().toDouble(), box.maximum().toDouble());
}

Box<float> GetBoxf(const Box<double>& box)
{
    return Box<float>(box.minimum().toFloat(), box.maximum().toFloat());
}

template class Box<float>;
template class Box<double>;

ZVM_DEFINE_LIST(Box2iList)

} // namespace Objects
} // namespace Zenthor
