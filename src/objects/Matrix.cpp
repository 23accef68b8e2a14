#include "objects/Matrix.h"

#include <cmath>

namespace Zenthor {
namespace Objects {

namespace {

template <typename T>
T eps() { return Tolerance::epsilon<T>(); }

// The ordinary product a·b (row i of a times column j of b).
template <typename T>
Matrix4<T> ordinaryProduct(const Matrix4<T>& a, const Matrix4<T>& b)
{
    Matrix4<T> r;
    const T* x = a.data();
    const T* y = b.data();
    T* o = r.data();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            T s = T(0);
            for (int k = 0; k < 4; ++k)
                s += x[4 * i + k] * y[4 * k + j];
            o[4 * i + j] = s;
        }
    return r;
}

template <typename T>
Matrix4<T> translationMatrix(const Vector3<T>& v)
{
    Matrix4<T> m;
    m.M41 = v.x; m.M42 = v.y; m.M43 = v.z;
    return m;
}

template <typename T>
void sinCos(T angle, T& s, T& c)
{
    s = T(std::sin(double(angle)));
    c = T(std::cos(double(angle)));
}

} // namespace

// ---------------------------------------------------------------- Matrix3

template <typename T>
Matrix3<T>::Matrix3() { SetIdentity(); }

template <typename T>
Matrix3<T>::Matrix3(T m11, T m12, T m13, T m21, T m22, T m23, T m31, T m32, T m33)
{
    SetMatrix3(m11, m12, m13, m21, m22, m23, m31, m32, m33);
}

template <typename T>
void Matrix3<T>::Copy(const Matrix3& other) { *this = other; }

template <typename T>
void Matrix3<T>::SetMatrix3(T m11, T m12, T m13, T m21, T m22, T m23, T m31, T m32, T m33)
{
    M11 = m11; M12 = m12; M13 = m13;
    M21 = m21; M22 = m22; M23 = m23;
    M31 = m31; M32 = m32; M33 = m33;
}

template <typename T>
void Matrix3<T>::SetIdentity() { SetMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1); }

template <typename T>
T Matrix3<T>::determinant() const
{
    return M11 * (M22 * M33 - M23 * M32) - M21 * (M12 * M33 - M13 * M32) + M31 * (M12 * M23 - M13 * M22);
}

template <typename T>
Matrix3<T> Matrix3<T>::operator*(const Matrix3& b) const
{
    Matrix3 r;
    const T* a = data();
    const T* bb = b.data();
    T* o = r.data();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            T s = T(0);
            for (int k = 0; k < 3; ++k)
                s += bb[3 * i + k] * a[3 * k + j];
            o[3 * i + j] = s;
        }
    return r;
}

template <typename T>
Vector3<T> Matrix3<T>::operator*(const Vector3<T>& v) const
{
    return Vector3<T>(v.x * M11 + v.y * M21 + v.z * M31, v.x * M12 + v.y * M22 + v.z * M32,
                      v.x * M13 + v.y * M23 + v.z * M33);
}

template <typename T>
Vector3<T> Matrix3<T>::operator^(const Vector3<T>& v) const
{
    return Vector3<T>(M11 * v.x + M12 * v.y + M13 * v.z, M21 * v.x + M22 * v.y + M23 * v.z,
                      M31 * v.x + M32 * v.y + M33 * v.z);
}

template <typename T>
Matrix3<T> Matrix3<T>::operator+(const Matrix3& b) const
{
    Matrix3 r;
    for (int i = 0; i < 9; ++i)
        r.data()[i] = data()[i] + b.data()[i];
    return r;
}

template <typename T>
Matrix3<T> Matrix3<T>::operator*(T s) const
{
    Matrix3 r;
    for (int i = 0; i < 9; ++i)
        r.data()[i] = data()[i] * s;
    return r;
}

template <typename T>
Matrix4<T> Matrix3<T>::ToMatrix4() const
{
    return Matrix4<T>(M11, M12, M13, 0, M21, M22, M23, 0, M31, M32, M33, 0, 0, 0, 0, 1);
}

template <typename T>
void Matrix3<T>::Transpose()
{
    std::swap(M12, M21);
    std::swap(M13, M31);
    std::swap(M23, M32);
}

template <typename T>
bool Matrix3<T>::IsIdentity() const
{
    const T* e = data();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!Tolerance::equals(e[3 * i + j], i == j ? T(1) : T(0), eps<T>()))
                return false;
    return true;
}

template <typename T>
void Matrix3<T>::FromEulerXYZ(T a, T b, T c)
{
    T sa, ca, sb, cb, sc, cc;
    sinCos(a, sa, ca);
    sinCos(b, sb, cb);
    sinCos(c, sc, cc);
    SetMatrix3(cb * cc, -cb * sc, sb,
               -(ca * sc + sa * sb * cc), -(ca * cc - sa * sb * sc), sa * cb,
               -(sa * sc - ca * sb * cc), -(sa * cc + ca * sb * sc), -ca * cb);
}

template <typename T>
Vector4<T> Matrix3<T>::ToQuaternion() const
{
    Vector4<T> q;
    if (M11 >= 0) {
        if (M22 + M33 >= 0)
            q = Vector4<T>(M23 - M32, M31 - M13, M12 - M21, 1 + M11 + M22 + M33);
        else
            q = Vector4<T>(1 + M11 - M22 - M33, M12 + M21, M13 + M31, M23 - M32);
    } else {
        if (M22 - M33 >= 0)
            q = Vector4<T>(M12 + M21, 1 - M11 + M22 - M33, M23 + M32, M31 - M13);
        else
            q = Vector4<T>(M13 + M31, M23 + M32, 1 - M11 - M22 + M33, M12 - M21);
    }
    const T l2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (l2 != T(1)) {
        const T k = T(1.0 / std::sqrt(double(l2)));
        q = q * k;
    }
    return q;
}

// ---------------------------------------------------------------- Matrix4

template <typename T>
Matrix4<T>::Matrix4() { SetIdentity(); }

template <typename T>
Matrix4<T>::Matrix4(T m11, T m12, T m13, T m14, T m21, T m22, T m23, T m24,
                    T m31, T m32, T m33, T m34, T m41, T m42, T m43, T m44)
{
    SetMatrix4(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
}

template <typename T>
Matrix4<T>::Matrix4(const KVX::mat4<float>& m)
{
    *this = m;
}

template <typename T>
Matrix4<T>& Matrix4<T>::operator=(const KVX::mat4<float>& m)
{
    for (int i = 0; i < 16; ++i)
        data()[i] = T(m.m[i]);
    return *this;
}

template <typename T>
Matrix4<T>::operator KVX::mat4<float>() const
{
    KVX::mat4<float> m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(data()[i]);
    return m;
}

template <typename T>
void Matrix4<T>::Copy(const Matrix4& other) { *this = other; }

template <typename T>
void Matrix4<T>::SetMatrix4(T m11, T m12, T m13, T m14, T m21, T m22, T m23, T m24,
                            T m31, T m32, T m33, T m34, T m41, T m42, T m43, T m44)
{
    M11 = m11; M12 = m12; M13 = m13; M14 = m14;
    M21 = m21; M22 = m22; M23 = m23; M24 = m24;
    M31 = m31; M32 = m32; M33 = m33; M34 = m34;
    M41 = m41; M42 = m42; M43 = m43; M44 = m44;
}

template <typename T>
void Matrix4<T>::SetIdentity() { SetMatrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

namespace {

// Adjugate (transposed cofactor matrix) of a row-by-row 4x4 matrix.
template <typename T>
void adjugate(const T* m, T* inv)
{
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}

} // namespace

template <typename T>
T Matrix4<T>::determinant() const
{
    T inv[16];
    adjugate(data(), inv);
    const T* m = data();
    return m[0] * inv[0] + m[4] * inv[1] + m[8] * inv[2] + m[12] * inv[3];
}

template <typename T>
bool Matrix4<T>::Invert()
{
    T inv[16];
    adjugate(data(), inv);
    const T* m = data();
    const T det = m[0] * inv[0] + m[4] * inv[1] + m[8] * inv[2] + m[12] * inv[3];
    if (det == T(0))
        return false;
    const T k = T(1) / det;
    for (int i = 0; i < 16; ++i)
        data()[i] = inv[i] * k;
    return true;
}

template <typename T>
void Matrix4<T>::Transpose()
{
    std::swap(M12, M21); std::swap(M13, M31); std::swap(M14, M41);
    std::swap(M23, M32); std::swap(M24, M42); std::swap(M34, M43);
}

template <typename T>
Matrix4<T> Matrix4<T>::operator*(const Matrix4& b) const
{
    return ordinaryProduct(b, *this);
}

template <typename T>
Matrix4<T> Matrix4<T>::operator*(T s) const
{
    Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = data()[i] * s;
    return r;
}

template <typename T>
Vector4<T> Matrix4<T>::Transform(const Vector4<T>& v) const
{
    return Vector4<T>(v.x * M11 + v.y * M21 + v.z * M31 + v.w * M41,
                      v.x * M12 + v.y * M22 + v.z * M32 + v.w * M42,
                      v.x * M13 + v.y * M23 + v.z * M33 + v.w * M43,
                      v.x * M14 + v.y * M24 + v.z * M34 + v.w * M44);
}

template <typename T>
Vector4<T> Matrix4<T>::operator*(Vector4<T> v) const { return Transform(v); }

template <typename T>
Vector4<T> Matrix4<T>::operator^(const Vector4<T>& v) const
{
    return Vector4<T>(M11 * v.x + M12 * v.y + M13 * v.z + M14 * v.w,
                      M21 * v.x + M22 * v.y + M23 * v.z + M24 * v.w,
                      M31 * v.x + M32 * v.y + M33 * v.z + M34 * v.w,
                      M41 * v.x + M42 * v.y + M43 * v.z + M44 * v.w);
}

template <typename T>
Vector3<T> Matrix4<T>::TransformPoint(const Vector3<T>& p) const
{
    return Vector3<T>(p.x * M11 + p.y * M21 + p.z * M31 + M41,
                      p.x * M12 + p.y * M22 + p.z * M32 + M42,
                      p.x * M13 + p.y * M23 + p.z * M33 + M43);
}

template <typename T>
Vector3<T> Matrix4<T>::TransformVector(const Vector3<T>& d) const
{
    return Vector3<T>(d.x * M11 + d.y * M21 + d.z * M31,
                      d.x * M12 + d.y * M22 + d.z * M32,
                      d.x * M13 + d.y * M23 + d.z * M33);
}

template <typename T>
Vector4<T> Matrix4<T>::TransformProject(const Vector4<T>& v) const
{
    const Vector4<T> r = Transform(v);
    if (r.w == T(0))
        return r;
    const T k = T(1) / r.w;
    return Vector4<T>(r.x * k, r.y * k, r.z * k, r.w);
}

template <typename T>
bool Matrix4<T>::operator==(const Matrix4& other) const { return IsEqual(other, eps<T>()); }

template <typename T>
bool Matrix4<T>::operator!=(const Matrix4& other) const { return !IsEqual(other, eps<T>()); }

template <typename T>
bool Matrix4<T>::IsEqual(const Matrix4& other, T e) const
{
    for (int i = 0; i < 16; ++i)
        if (!Tolerance::equals(other.data()[i], data()[i], e))
            return false;
    return true;
}

template <typename T>
bool Matrix4<T>::IsIdentity() const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!Tolerance::equals(data()[4 * i + j], i == j ? T(1) : T(0), eps<T>()))
                return false;
    return true;
}

template <typename T>
Matrix3<T> Matrix4<T>::ToMatrix3() const
{
    return Matrix3<T>(M11, M12, M13, M21, M22, M23, M31, M32, M33);
}

template <typename T>
Matrix4<T>& Matrix4<T>::Translation(const Vector3<T>& t)
{
    *this = translationMatrix(t);
    return *this;
}

template <typename T>
Matrix4<T>& Matrix4<T>::Scale(const Vector3<T>& s, const Vector3<T>& pivot)
{
    const Matrix4 toOrigin = translationMatrix(-pivot);
    Matrix4 back = toOrigin;
    back.Invert();
    Matrix4 d;
    d.M11 = s.x; d.M22 = s.y; d.M33 = s.z;
    *this = ordinaryProduct(ordinaryProduct(toOrigin, d), back);
    return *this;
}

template <typename T>
Matrix4<T>& Matrix4<T>::Rotation(const Vector3<T>& axis, T angle)
{
    if (Tolerance::zero(angle, eps<T>()) || axis.isZeroLength()) {
        SetIdentity();
        return *this;
    }
    const Vector3<T> a = axis.normalize();
    const T x = a.x, y = a.y, z = a.z;
    T s, c;
    sinCos(angle, s, c);
    const T t = T(1) - c;
    SetMatrix4(t * x * x + c, t * x * y + z * s, t * x * z - y * s, 0,
               t * x * y - z * s, t * y * y + c, t * y * z + x * s, 0,
               t * x * z + y * s, t * y * z - x * s, t * z * z + c, 0,
               0, 0, 0, 1);
    return *this;
}

template <typename T>
Matrix4<T>& Matrix4<T>::Rotation(const KVX::Objects::XLine<T>& line, T angle)
{
    if (Tolerance::zero(angle, eps<T>())) {
        SetIdentity();
        return *this;
    }
    const KVX::Objects::Linear<T>& linear = line;
    T t = T(0);
    linear.ClosestPointTo(KVX::vec3<T>(T(0), T(0), T(0)), t);
    const Vector3<T> point(linear.point());
    const Vector3<T> direction(linear.direction());
    const Vector3<T> nearest = point + direction * t;
    Matrix4 rotation;
    rotation.Rotation(direction, angle);
    const Matrix4 toOrigin = translationMatrix(-nearest);
    Matrix4 back = toOrigin;
    back.Invert();
    *this = ordinaryProduct(ordinaryProduct(toOrigin, rotation), back);
    return *this;
}

template <typename T>
void Matrix4<T>::FromEulerXYZ(T a, T b, T c)
{
    Matrix3<T> m;
    m.FromEulerXYZ(a, b, c);
    *this = m.ToMatrix4();
}

template <typename T>
void Matrix4<T>::FromQuaternion(const Vector4<T>& q)
{
    const T x = q.x, y = q.y, z = q.z, w = q.w;
    SetMatrix4(2 * (w * w + x * x) - 1, 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
               2 * (x * y - w * z), 2 * (w * w + y * y) - 1, 2 * (y * z + w * x), 0,
               2 * (x * z + w * y), 2 * (y * z - w * x), 2 * (w * w + z * z) - 1, 0,
               0, 0, 0, 1);
}

template <typename T>
Matrix4<T>& Matrix4<T>::GetAlignmentMatrix(Vector3<T>& origin1, Vector3<T>& forward1, Vector3<T>& up1,
                                           Vector3<T>& origin2, Vector3<T>& forward2, Vector3<T>& up2)
{
    const Vector3<T> f1 = forward1.normalize(), u1 = up1.normalize();
    const Vector3<T> f2 = forward2.normalize(), u2 = up2.normalize();
    const Vector3<T> s1 = Vector3<T>::cross(f1, u1).normalize();
    const Vector3<T> s2 = Vector3<T>::cross(f2, u2).normalize();
    const Vector3<T> v1 = Vector3<T>::cross(f1, s1);
    const Vector3<T> v2 = Vector3<T>::cross(f2, s2);
    Matrix4 r;
    T* e = r.data();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            e[4 * i + j] = f1[i] * f2[j] + s1[i] * s2[j] + v1[i] * v2[j];
    *this = ordinaryProduct(ordinaryProduct(translationMatrix(-origin1), r), translationMatrix(origin2));
    return *this;
}

// ---------------------------------------------------------------- decomposition

template <typename T>
bool Matrix4<T>::decomposeTransformation(DecomposedTransformationResult<T>& d)
{
    // The first steps run in single precision for both element types.
    Matrix4<float> n;
    for (int i = 0; i < 16; ++i)
        n.data()[i] = float(data()[i]);
    if (n.M44 == 0.0f)
        return false;
    const float w = n.M44;
    for (int i = 0; i < 16; ++i)
        n.data()[i] /= w;

    Matrix4<float> p = n;
    p.M14 = p.M24 = p.M34 = 0.0f;
    p.M44 = 1.0f;
    if (p.determinant() == 0.0f)
        return false;

    DecomposedTransformationResult<T> r;
    if (n.M14 != 0.0f || n.M24 != 0.0f || n.M34 != 0.0f) {
        const float b[4] = {n.M14, n.M24, n.M34, n.M44};
        Matrix4<float> inv = p;
        inv.Invert();
        for (int i = 0; i < 4; ++i) {
            float s = 0.0f;
            for (int j = 0; j < 4; ++j)
                s += inv.data()[4 * i + j] * b[j];
            r.perspective[i] = T(s);
        }
        n.M14 = n.M24 = n.M34 = 0.0f;
        n.M44 = 1.0f;
    } else {
        r.perspective[0] = r.perspective[1] = r.perspective[2] = T(0);
        r.perspective[3] = T(1);
    }
    r.translation[0] = T(n.M41);
    r.translation[1] = T(n.M42);
    r.translation[2] = T(n.M43);

    Vector3<T> r1(T(n.M11), T(n.M12), T(n.M13));
    Vector3<T> r2(T(n.M21), T(n.M22), T(n.M23));
    Vector3<T> r3(T(n.M31), T(n.M32), T(n.M33));

    r.scale[0] = r1.length();
    r1.setLength(T(1));
    r.skew[0] = Vector3<T>::dot(r1, r2);
    r2 = Vector3<T>::makeLinearCombination(T(1), r2, -r.skew[0], r1);
    r.scale[1] = r2.length();
    r2.setLength(T(1));
    r.skew[0] /= r.scale[1];
    r.skew[1] = Vector3<T>::dot(r1, r3);
    r3 = Vector3<T>::makeLinearCombination(T(1), r3, -r.skew[1], r1);
    r.skew[2] = Vector3<T>::dot(r2, r3);
    r3 = Vector3<T>::makeLinearCombination(T(1), r3, -r.skew[2], r2);
    r.scale[2] = r3.length();
    r3.setLength(T(1));
    r.skew[1] /= r.scale[2];
    r.skew[2] /= r.scale[2];

    if (Vector3<T>::dot(r1, Vector3<T>::cross(r2, r3)) < T(0)) {
        r1 = -r1; r2 = -r2; r3 = -r3;
        for (int i = 0; i < 3; ++i)
            r.scale[i] = -r.scale[i];
    }

    const T R11 = r1.x, R12 = r1.y, R13 = r1.z;
    const T R21 = r2.x, R22 = r2.y, R23 = r2.z;
    const T R31 = r3.x, R32 = r3.y, R33 = r3.z;
    const T t = R11 + R22 + R33 + T(1);
    T qx, qy, qz, qw;
    if (t > T(0.0001)) {
        const T s = T(0.5) / std::sqrt(t);
        qw = T(0.25) / s;
        qx = (R32 - R23) * s;
        qy = (R13 - R31) * s;
        qz = (R21 - R12) * s;
    } else if (R11 > R22 && R11 > R33) {
        const T s = T(2) * std::sqrt(T(1) + R11 - R22 - R33);
        qx = T(0.25) * s;
        qy = (R12 + R21) / s;
        qz = (R13 + R31) / s;
        qw = (R32 - R23) / s;
    } else if (R22 > R33) {
        const T s = T(2) * std::sqrt(T(1) + R22 - R11 - R33);
        qx = (R12 + R21) / s;
        qy = T(0.25) * s;
        qz = (R23 + R32) / s;
        qw = (R13 - R31) / s;
    } else {
        const T s = T(2) * std::sqrt(T(1) + R33 - R11 - R22);
        qx = (R13 + R31) / s;
        qy = (R23 + R32) / s;
        qz = T(0.25) * s;
        qw = (R21 - R12) / s;
    }
    r.quaternion[0] = qx; r.quaternion[1] = qy; r.quaternion[2] = qz; r.quaternion[3] = qw;
    d = r;
    return true;
}

template <typename T>
Matrix4<T>& Matrix4<T>::recomposeTransformation(const DecomposedTransformationResult<T>& d)
{
    const float px = float(d.perspective[0]), py = float(d.perspective[1]);
    const float pz = float(d.perspective[2]), pw = float(d.perspective[3]);
    const float tx = float(d.translation[0]), ty = float(d.translation[1]), tz = float(d.translation[2]);
    float rows[4][4] = {{1, 0, 0, px}, {0, 1, 0, py}, {0, 0, 1, pz}, {tx, ty, tz, tx * px + ty * py + tz * pz + pw}};

    const float x = float(d.quaternion[0]), y = float(d.quaternion[1]);
    const float z = float(d.quaternion[2]), w = float(d.quaternion[3]);
    const float q[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    float rotated[3][4];
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            rotated[i][c] = q[i][0] * rows[0][c] + q[i][1] * rows[1][c] + q[i][2] * rows[2][c];
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            rows[i][c] = rotated[i][c];

    const float sxy = float(d.skew[0]), sxz = float(d.skew[1]), syz = float(d.skew[2]);
    if (syz != 0.0f)
        for (int c = 0; c < 4; ++c) rows[2][c] += syz * rows[1][c];
    if (sxz != 0.0f)
        for (int c = 0; c < 4; ++c) rows[2][c] += sxz * rows[0][c];
    if (sxy != 0.0f)
        for (int c = 0; c < 4; ++c) rows[1][c] += sxy * rows[0][c];

    KVX::mat4<float> scale;
    scale.m[0] = float(d.scale[0]);
    scale.m[5] = float(d.scale[1]);
    scale.m[10] = float(d.scale[2]);
    KVX::mat4<float> body;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            body.m[4 * i + c] = rows[i][c];
    const KVX::mat4<float> result = KVX::Objects::ADevMatrix::Multiply(scale, body);
    for (int i = 0; i < 16; ++i)
        data()[i] = T(result.m[i]);
    return *this;
}

template <typename T>
Vector3<T> Matrix4<T>::extractScale()
{
    DecomposedTransformationResult<T> d;
    if (!decomposeTransformation(d))
        return Vector3<T>(T(0), T(0), T(0));
    return Vector3<T>(d.scale[0], d.scale[1], d.scale[2]);
}

template <typename T>
Vector3<T> Matrix4<T>::extractTranslation()
{
    DecomposedTransformationResult<T> d;
    if (!decomposeTransformation(d))
        return Vector3<T>(T(0), T(0), T(0));
    return Vector3<T>(d.translation[0], d.translation[1], d.translation[2]);
}

template <typename T>
Vector4<T> Matrix4<T>::extractRotation()
{
    DecomposedTransformationResult<T> d;
    if (!decomposeTransformation(d))
        return Vector4<T>(T(0), T(0), T(0), T(1));
    return Vector4<T>(d.quaternion[0], d.quaternion[1], d.quaternion[2], d.quaternion[3]);
}

template <typename T>
void Matrix4<T>::overrideScale(const Vector3<T>& s)
{
    DecomposedTransformationResult<T> d;
    if (!decomposeTransformation(d))
        return;
    d.scale[0] = s.x; d.scale[1] = s.y; d.scale[2] = s.z;
    recomposeTransformation(d);
}

template <typename T>
void Matrix4<T>::overrideRotation(const Vector4<T>& q)
{
    DecomposedTransformationResult<T> d;
    if (!decomposeTransformation(d))
        return;
    d.quaternion[0] = q.x; d.quaternion[1] = q.y; d.quaternion[2] = q.z; d.quaternion[3] = q.w;
    recomposeTransformation(d);
}

template <typename T>
void Matrix4<T>::overrideTranslation(const Vector3<T>& t)
{
    M41 = t.x; M42 = t.y; M43 = t.z;
}

template <typename T>
void Matrix4<T>::removeScale() { overrideScale(Vector3<T>(T(1), T(1), T(1))); }

template <typename T>
void Matrix4<T>::removeRotation() { overrideRotation(Vector4<T>(T(0), T(0), T(0), T(0))); }

template <typename T>
void Matrix4<T>::removeTranslation() { M41 = M42 = M43 = T(0); }

template class Matrix3<float>;
template class Matrix3<double>;
template class Matrix4<float>;
template class Matrix4<double>;

} // namespace Objects
} // namespace Zenthor
