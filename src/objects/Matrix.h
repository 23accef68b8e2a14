// 3x3 and 4x4 matrices, stored row by row. Points are row vectors multiplied on the left,
// so the translation sits in M41..M43, and a * b transforms by b first and by a second.
#pragma once

#include "objects/Vector.h"
#include "platform/kvx/Types.h"

namespace Zenthor {
namespace Objects {

template <typename T> class Matrix4;

template <typename T>
struct DecomposedTransformationResult {
    T scale[3];
    T skew[3];        // xy, xz, yz
    T quaternion[4];  // x, y, z, w
    T translation[3];
    T perspective[4];
};

template <typename T>
class Matrix3 {
public:
    T M11, M12, M13, M21, M22, M23, M31, M32, M33;

    Matrix3();
    Matrix3(T m11, T m12, T m13, T m21, T m22, T m23, T m31, T m32, T m33);
    Matrix3(const Matrix3& other) = default;
    Matrix3& operator=(const Matrix3& other) = default;
    void Copy(const Matrix3& other);
    void SetMatrix3(T m11, T m12, T m13, T m21, T m22, T m23, T m31, T m32, T m33);
    void SetIdentity();

    T determinant() const;
    Matrix3 operator*(const Matrix3& b) const;
    Vector3<T> operator*(const Vector3<T>& v) const;
    Vector3<T> operator^(const Vector3<T>& v) const;
    Matrix3 operator+(const Matrix3& b) const;
    Matrix3 operator*(T s) const;
    Matrix4<T> ToMatrix4() const;
    void Transpose();
    bool IsIdentity() const;
    void FromEulerXYZ(T a, T b, T c);
    Vector4<T> ToQuaternion() const;

    T* data() { return &M11; }
    const T* data() const { return &M11; }
};

template <typename T>
class Matrix4 {
public:
    T M11, M12, M13, M14, M21, M22, M23, M24, M31, M32, M33, M34, M41, M42, M43, M44;

    Matrix4();
    Matrix4(T m11, T m12, T m13, T m14, T m21, T m22, T m23, T m24,
            T m31, T m32, T m33, T m34, T m41, T m42, T m43, T m44);
    Matrix4(const Matrix4& other) = default;
    Matrix4& operator=(const Matrix4& other) = default;
    Matrix4(const KVX::mat4<float>& m);
    Matrix4& operator=(const KVX::mat4<float>& m);
    operator KVX::mat4<float>() const;

    void Copy(const Matrix4& other);
    void SetMatrix4(T m11, T m12, T m13, T m14, T m21, T m22, T m23, T m24,
                    T m31, T m32, T m33, T m34, T m41, T m42, T m43, T m44);
    void SetIdentity();

    T determinant() const;
    // Inverts in place; a singular matrix (determinant exactly 0) is left unchanged and
    // the call returns false.
    bool Invert();
    void Transpose();

    Matrix4 operator*(const Matrix4& b) const;
    Matrix4 operator*(T s) const;
    Vector4<T> Transform(const Vector4<T>& v) const;
    Vector4<T> operator*(Vector4<T> v) const;
    Vector4<T> operator^(const Vector4<T>& v) const;
    Vector3<T> TransformPoint(const Vector3<T>& p) const;
    Vector3<T> TransformVector(const Vector3<T>& d) const;
    Vector4<T> TransformProject(const Vector4<T>& v) const;

    bool operator==(const Matrix4& other) const;
    bool operator!=(const Matrix4& other) const;
    bool IsEqual(const Matrix4& other, T eps) const;
    bool IsIdentity() const;
    Matrix3<T> ToMatrix3() const;

    Matrix4& Translation(const Vector3<T>& t);
    Matrix4& Scale(const Vector3<T>& factors, const Vector3<T>& pivot);
    Matrix4& Rotation(const Vector3<T>& axis, T angle);
    Matrix4& Rotation(const KVX::Objects::XLine<T>& line, T angle);
    void FromEulerXYZ(T a, T b, T c);
    void FromQuaternion(const Vector4<T>& q);
    Matrix4& GetAlignmentMatrix(Vector3<T>& origin1, Vector3<T>& forward1, Vector3<T>& up1,
                                Vector3<T>& origin2, Vector3<T>& forward2, Vector3<T>& up2);

    // Decomposition into scale, skew, rotation, translation and perspective.
    bool decomposeTransformation(DecomposedTransformationResult<T>& d);
    Matrix4& recomposeTransformation(const DecomposedTransformationResult<T>& d);
    Vector3<T> extractScale();
    Vector3<T> extractTranslation();
    Vector4<T> extractRotation();
    void overrideScale(const Vector3<T>& s);
    void overrideRotation(const Vector4<T>& q);
    void overrideTranslation(const Vector3<T>& t);
    void removeScale();
    void removeRotation();
    void removeTranslation();

    T* data() { return &M11; }
    const T* data() const { return &M11; }
};

typedef Matrix3<float> Matrix3f;
typedef Matrix3<double> Matrix3d;
typedef Matrix4<float> Matrix4f;
typedef Matrix4<double> Matrix4d;

extern template class Matrix3<float>;
extern template class Matrix3<double>;
extern template class Matrix4<float>;
extern template class Matrix4<double>;

} // namespace Objects
} // namespace Zenthor
