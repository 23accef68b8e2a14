#pragma once

// Rotation conversions of the photo-scene format: 3x3 rotation matrices (column vectors,
// v' = M v) to and from Euler angles of six orders and the rotation vector, with Jacobians.

template <typename T>
struct CtkVect3 {
    T x = 0, y = 0, z = 0;
    CtkVect3() = default;
    CtkVect3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
};

template <typename T>
struct CtkQuaternionT {
    T x = 0, y = 0, z = 0, w = 1;
};

template <typename T>
struct CtkMatrix33T {
    T m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    T& operator()(int r, int c) { return m[r][c]; }
    T operator()(int r, int c) const { return m[r][c]; }
    CtkMatrix33T operator*(const CtkMatrix33T& o) const {
        CtkMatrix33T out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c];
        return out;
    }
    CtkMatrix33T Transposed() const {
        CtkMatrix33T out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out.m[r][c] = m[c][r];
        return out;
    }
};

class CtkRotOp {
public:
    enum ERotParam3 { eRotationVector = 0, eEulerXYZ = 1, eEulerXZY = 2, eEulerYXZ = 3,
                      eEulerYZX = 4, eEulerZXY = 5, eEulerZYX = 6 };
    using Matrix = CtkMatrix33T<double>;

    // The named order is the order in which the rotations act on a vector; angles in radians.
    static void EulerXYZToRotation(Matrix& m, double x, double y, double z);
    static void EulerXZYToRotation(Matrix& m, double x, double y, double z);
    static void EulerYXZToRotation(Matrix& m, double x, double y, double z);
    static void EulerYZXToRotation(Matrix& m, double x, double y, double z);
    static void EulerZXYToRotation(Matrix& m, double x, double y, double z);
    static void EulerZYXToRotation(Matrix& m, double x, double y, double z);

    static void RotationToEulerXYZ(const Matrix& m, double& x, double& y, double& z);
    static void RotationToEulerXZY(const Matrix& m, double& x, double& y, double& z);
    static void RotationToEulerYXZ(const Matrix& m, double& x, double& y, double& z);
    static void RotationToEulerYZX(const Matrix& m, double& x, double& y, double& z);
    static void RotationToEulerZXY(const Matrix& m, double& x, double& y, double& z);
    static void RotationToEulerZYX(const Matrix& m, double& x, double& y, double& z);

    static void Param3ToRotation(int code, const CtkVect3<double>& v, Matrix& m);
    static void RotationToParam3(int code, const Matrix& m, CtkVect3<double>& v);

    // 27 doubles: entry (3 r + c) * 3 + k is the derivative of m_rc by parameter k.
    static void EulerXYZToRotationJacobian(double x, double y, double z, double out[27]);
    static void EulerXZYToRotationJacobian(double x, double y, double z, double out[27]);
    static void EulerYXZToRotationJacobian(double x, double y, double z, double out[27]);
    static void EulerYZXToRotationJacobian(double x, double y, double z, double out[27]);
    static void EulerZXYToRotationJacobian(double x, double y, double z, double out[27]);
    static void EulerZYXToRotationJacobian(double x, double y, double z, double out[27]);
    static void RodriguesJacobian(double x, double y, double z, double out[27]);
    static void Param3ToRotationJacobian(int code, const CtkVect3<double>& v, double out[27]);
};

// Transposed convention: tkEulerXYZToRotation = Rx(x) Ry(y) Rz(z); the inverses give the
// negated angles of the class members of the same order.
void tkEulerXYZToRotation(CtkMatrix33T<double>& m, double x, double y, double z);
void tkRotationToEulerXYZ(const CtkMatrix33T<double>& m, double& x, double& y, double& z);
void tkRotationToEulerYXZ(const CtkMatrix33T<double>& m, double& x, double& y, double& z);
void tkRotationToEulerZYX(const CtkMatrix33T<double>& m, double& x, double& y, double& z);
CtkQuaternionT<double> tkQuaternionFromRotationMatrix(const CtkMatrix33T<double>& m);
