#include "io/exchange/CtkRotOp.h"

#include <cmath>

namespace {

using Matrix = CtkMatrix33T<double>;

// Rotation about one axis (0 x, 1 y, 2 z), or its derivative by the angle.
Matrix AxisRotation(int axis, double a, bool derivative) {
    const double c = std::cos(a), s = std::sin(a);
    // Value: (c, s) pattern; derivative: d/da of each entry, fixed entries become 0.
    const double cc = derivative ? -s : c, ss = derivative ? c : s, one = derivative ? 0.0 : 1.0;
    Matrix m;
    if (axis == 0) {
        m.m[0][0] = one; m.m[0][1] = 0; m.m[0][2] = 0;
        m.m[1][0] = 0; m.m[1][1] = cc; m.m[1][2] = -ss;
        m.m[2][0] = 0; m.m[2][1] = ss; m.m[2][2] = cc;
    } else if (axis == 1) {
        m.m[0][0] = cc; m.m[0][1] = 0; m.m[0][2] = ss;
        m.m[1][0] = 0; m.m[1][1] = one; m.m[1][2] = 0;
        m.m[2][0] = -ss; m.m[2][1] = 0; m.m[2][2] = cc;
    } else {
        m.m[0][0] = cc; m.m[0][1] = -ss; m.m[0][2] = 0;
        m.m[1][0] = ss; m.m[1][1] = cc; m.m[1][2] = 0;
        m.m[2][0] = 0; m.m[2][1] = 0; m.m[2][2] = one;
    }
    return m;
}

// Matrix of an order whose axes act first, second, third: R(third) R(second) R(first).
Matrix Euler(const int order[3], const double angles[3], int differentiate = -1) {
    Matrix out;
    for (int i = 0; i < 3; ++i) {
        const int axis = order[i];
        out = AxisRotation(axis, angles[axis], axis == differentiate) * out;
    }
    return out;
}

void EulerJacobian(const int order[3], double x, double y, double z, double out[27]) {
    const double angles[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        const Matrix d = Euler(order, angles, k);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out[(3 * r + c) * 3 + k] = d.m[r][c];
    }
}

void EulerToMatrix(const int order[3], Matrix& m, double x, double y, double z) {
    const double angles[3] = {x, y, z};
    m = Euler(order, angles);
}

const int kXYZ[3] = {0, 1, 2}, kXZY[3] = {0, 2, 1}, kYXZ[3] = {1, 0, 2}, kYZX[3] = {1, 2, 0},
          kZXY[3] = {2, 0, 1}, kZYX[3] = {2, 1, 0};

bool Regular(double c) { return std::fabs(c) > 1e-10; }  // false for NaN too

}  // namespace

void CtkRotOp::EulerXYZToRotation(Matrix& m, double x, double y, double z) { EulerToMatrix(kXYZ, m, x, y, z); }
void CtkRotOp::EulerXZYToRotation(Matrix& m, double x, double y, double z) { EulerToMatrix(kXZY, m, x, y, z); }
void CtkRotOp::EulerYXZToRotation(Matrix& m, double x, double y, double z) { EulerToMatrix(kYXZ, m, x, y, z); }
void CtkRotOp::EulerYZXToRotation(Matrix& m, double x, double y, double z) { EulerToMatrix(kYZX, m, x, y, z); }
void CtkRotOp::EulerZXYToRotation(Matrix& m, double x, double y, double z) { EulerToMatrix(kZXY, m, x, y, z); }
void CtkRotOp::EulerZYXToRotation(Matrix& m, double x, double y, double z) { EulerToMatrix(kZYX, m, x, y, z); }

void CtkRotOp::RotationToEulerXYZ(const Matrix& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    const double c = std::sqrt(m(1, 0) * m(1, 0) + m(0, 0) * m(0, 0));
    if (Regular(c)) {
        x = std::atan2(m(2, 1), m(2, 2)); y = std::atan2(-m(2, 0), c); z = std::atan2(m(1, 0), m(0, 0));
    } else {
        x = std::atan2(-m(1, 2), m(1, 1)); y = std::atan2(-m(2, 0), c); z = 0;
    }
}

void CtkRotOp::RotationToEulerXZY(const Matrix& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    const double c = std::sqrt(m(1, 2) * m(1, 2) + m(1, 1) * m(1, 1));
    if (Regular(c)) {
        x = std::atan2(-m(1, 2), m(1, 1)); y = std::atan2(-m(2, 0), m(0, 0)); z = std::atan2(m(1, 0), c);
    } else {
        x = 0; y = std::atan2(m(0, 2), m(2, 2)); z = std::atan2(m(1, 0), c);
    }
}

void CtkRotOp::RotationToEulerYXZ(const Matrix& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    const double c = std::sqrt(m(1, 1) * m(1, 1) + m(0, 1) * m(0, 1));
    if (Regular(c)) {
        x = std::atan2(m(2, 1), c); y = std::atan2(-m(2, 0), m(2, 2)); z = std::atan2(-m(0, 1), m(1, 1));
    } else {
        x = std::atan2(m(2, 1), c); y = 0; z = std::atan2(m(1, 0), m(0, 0));
    }
}

void CtkRotOp::RotationToEulerYZX(const Matrix& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    const double c = std::sqrt(m(2, 1) * m(2, 1) + m(1, 1) * m(1, 1));
    if (Regular(c)) {
        x = std::atan2(m(2, 1), m(1, 1)); y = std::atan2(m(0, 2), m(0, 0)); z = std::atan2(-m(0, 1), c);
    } else {
        x = 0; y = std::atan2(-m(2, 0), m(2, 2)); z = std::atan2(-m(0, 1), c);
    }
}

void CtkRotOp::RotationToEulerZXY(const Matrix& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    const double c = std::sqrt(m(1, 1) * m(1, 1) + m(1, 0) * m(1, 0));
    if (Regular(c)) {
        x = std::atan2(-m(1, 2), c); y = std::atan2(m(0, 2), m(2, 2)); z = std::atan2(m(1, 0), m(1, 1));
    } else {
        x = std::atan2(-m(1, 2), c); y = 0; z = -std::atan2(m(0, 1), m(0, 0));
    }
}

void CtkRotOp::RotationToEulerZYX(const Matrix& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    const double c = std::sqrt(m(0, 1) * m(0, 1) + m(0, 0) * m(0, 0));
    if (Regular(c)) {
        x = std::atan2(-m(1, 2), m(2, 2)); y = std::atan2(m(0, 2), c); z = std::atan2(-m(0, 1), m(0, 0));
    } else {
        x = std::atan2(m(2, 1), m(1, 1)); y = std::atan2(m(0, 2), c); z = 0;
    }
}

void CtkRotOp::Param3ToRotation(int code, const CtkVect3<double>& v, Matrix& m) {
    switch (code) {
        case eRotationVector: {
            const double theta = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            const double f = theta == 0.0 ? 1.0 : std::sin(theta / 2) / theta;
            const double x = f * v.x, y = f * v.y, z = f * v.z, w = std::cos(theta / 2);
            m.m[0][0] = 1 - 2 * (y * y + z * z); m.m[0][1] = 2 * (x * y - z * w); m.m[0][2] = 2 * (x * z + y * w);
            m.m[1][0] = 2 * (x * y + z * w); m.m[1][1] = 1 - 2 * (x * x + z * z); m.m[1][2] = 2 * (y * z - x * w);
            m.m[2][0] = 2 * (x * z - y * w); m.m[2][1] = 2 * (y * z + x * w); m.m[2][2] = 1 - 2 * (x * x + y * y);
            break;
        }
        case eEulerXYZ: EulerXYZToRotation(m, v.x, v.y, v.z); break;
        case eEulerXZY: EulerXZYToRotation(m, v.x, v.y, v.z); break;
        case eEulerYXZ: EulerYXZToRotation(m, v.x, v.y, v.z); break;
        case eEulerYZX: EulerYZXToRotation(m, v.x, v.y, v.z); break;
        case eEulerZXY: EulerZXYToRotation(m, v.x, v.y, v.z); break;
        case eEulerZYX: EulerZYXToRotation(m, v.x, v.y, v.z); break;
        default: break;
    }
}

void CtkRotOp::RotationToParam3(int code, const Matrix& m, CtkVect3<double>& v) {
    switch (code) {
        case eRotationVector: {
            CtkQuaternionT<double> q = tkQuaternionFromRotationMatrix(m);
            if (q.w < 0) {
                q.x = -q.x; q.y = -q.y; q.z = -q.z; q.w = -q.w;
            }
            const double d = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
            double theta = 0.0, ax = 1.0, ay = 0.0, az = 0.0;
            if (d != 0.0) {
                ax = q.x / d; ay = q.y / d; az = q.z / d;
                theta = q.w < 0.7 ? 2 * std::acos(q.w) : 2 * std::asin(d);
            }
            v = CtkVect3<double>(theta * ax, theta * ay, theta * az);
            break;
        }
        case eEulerXYZ: RotationToEulerXYZ(m, v.x, v.y, v.z); break;
        case eEulerXZY: RotationToEulerXZY(m, v.x, v.y, v.z); break;
        case eEulerYXZ: RotationToEulerYXZ(m, v.x, v.y, v.z); break;
        case eEulerYZX: RotationToEulerYZX(m, v.x, v.y, v.z); break;
        case eEulerZXY: RotationToEulerZXY(m, v.x, v.y, v.z); break;
        case eEulerZYX: RotationToEulerZYX(m, v.x, v.y, v.z); break;
        default: break;
    }
}

void CtkRotOp::EulerXYZToRotationJacobian(double x, double y, double z, double out[27]) { EulerJacobian(kXYZ, x, y, z, out); }
void CtkRotOp::EulerXZYToRotationJacobian(double x, double y, double z, double out[27]) { EulerJacobian(kXZY, x, y, z, out); }
void CtkRotOp::EulerYXZToRotationJacobian(double x, double y, double z, double out[27]) { EulerJacobian(kYXZ, x, y, z, out); }
void CtkRotOp::EulerYZXToRotationJacobian(double x, double y, double z, double out[27]) { EulerJacobian(kYZX, x, y, z, out); }
void CtkRotOp::EulerZXYToRotationJacobian(double x, double y, double z, double out[27]) { EulerJacobian(kZXY, x, y, z, out); }
void CtkRotOp::EulerZYXToRotationJacobian(double x, double y, double z, double out[27]) { EulerJacobian(kZYX, x, y, z, out); }

void CtkRotOp::RodriguesJacobian(double x, double y, double z, double out[27]) {
    const double v[3] = {x, y, z};
    const double theta2 = x * x + y * y + z * z;
    const double theta = std::sqrt(theta2);
    // R = a I + b v v^T + c [v]x with a = cos t, b = (1 - cos t) / t^2, c = sin t / t.
    double a = 1, b = 0.5, c = 1, da[3] = {0, 0, 0}, db[3] = {0, 0, 0}, dc[3] = {0, 0, 0};
    if (theta > 1e-12) {
        const double s = std::sin(theta), co = std::cos(theta);
        const double t1 = 1 / theta, t2 = t1 * t1, t3 = t2 * t1, t4 = t2 * t2;
        a = co;
        b = (1 - co) * t2;
        c = s * t1;
        for (int k = 0; k < 3; ++k) {
            da[k] = -s * t1 * v[k];
            db[k] = (s * t3 - 2 * (1 - co) * t4) * v[k];
            dc[k] = (co * t2 - s * t3) * v[k];
        }
    }
    // At t = 0 the derivative is that of I + [v]x (the limit of the general form).
    for (int k = 0; k < 3; ++k) {
        double e[3] = {0, 0, 0};
        e[k] = 1;
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                const double identity = r == col ? 1.0 : 0.0;
                // [w]x entries: (r, col) -> cross-product matrix of w.
                auto cross = [&](const double* w) {
                    const double m[3][3] = {{0, -w[2], w[1]}, {w[2], 0, -w[0]}, {-w[1], w[0], 0}};
                    return m[r][col];
                };
                double d = da[k] * identity + db[k] * v[r] * v[col] + b * (e[r] * v[col] + v[r] * e[col]) +
                           dc[k] * cross(v) + c * cross(e);
                if (theta <= 1e-12) d = cross(e);
                out[(3 * r + col) * 3 + k] = d;
            }
    }
    (void)a;
}

void CtkRotOp::Param3ToRotationJacobian(int code, const CtkVect3<double>& v, double out[27]) {
    switch (code) {
        case eRotationVector: RodriguesJacobian(v.x, v.y, v.z, out); break;
        case eEulerXYZ: EulerXYZToRotationJacobian(v.x, v.y, v.z, out); break;
        case eEulerXZY: EulerXZYToRotationJacobian(v.x, v.y, v.z, out); break;
        case eEulerYXZ: EulerYXZToRotationJacobian(v.x, v.y, v.z, out); break;
        case eEulerYZX: EulerYZXToRotationJacobian(v.x, v.y, v.z, out); break;
        case eEulerZXY: EulerZXYToRotationJacobian(v.x, v.y, v.z, out); break;
        case eEulerZYX: EulerZYXToRotationJacobian(v.x, v.y, v.z, out); break;
        default: break;
    }
}

void tkEulerXYZToRotation(CtkMatrix33T<double>& m, double x, double y, double z) {
    m = AxisRotation(0, x, false) * AxisRotation(1, y, false) * AxisRotation(2, z, false);
}

void tkRotationToEulerXYZ(const CtkMatrix33T<double>& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    x = std::atan2(-m(2, 1), m(2, 2));
    y = std::atan2(m(2, 0), std::sqrt(m(1, 0) * m(1, 0) + m(0, 0) * m(0, 0)));
    z = std::atan2(-m(1, 0), m(0, 0));
}

void tkRotationToEulerYXZ(const CtkMatrix33T<double>& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    x = -std::asin(m(2, 1));
    y = std::atan2(m(2, 0), m(2, 2));
    z = std::atan2(m(0, 1), m(1, 1));
}

void tkRotationToEulerZYX(const CtkMatrix33T<double>& M, double& x, double& y, double& z) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    x = std::atan2(m(1, 2), m(2, 2));
    y = std::atan2(-m(0, 2), std::sqrt(m(0, 1) * m(0, 1) + m(0, 0) * m(0, 0)));
    z = std::atan2(m(0, 1), m(0, 0));
}

CtkQuaternionT<double> tkQuaternionFromRotationMatrix(const CtkMatrix33T<double>& M) {
    auto m = [&](int r, int c) { return M.m[r][c]; };
    CtkQuaternionT<double> q;
    const double t = m(0, 0) + m(1, 1) + m(2, 2);
    if (t > 0) {
        const double s = std::sqrt(t + 1), k = 0.5 / s;
        q.w = 0.5 * s; q.x = (m(2, 1) - m(1, 2)) * k; q.y = (m(0, 2) - m(2, 0)) * k; q.z = (m(1, 0) - m(0, 1)) * k;
        return q;
    }
    int i = 0;
    if (m(2, 2) > (m(0, 0) < m(1, 1) ? m(1, 1) : m(0, 0))) i = 2;
    else if (m(0, 0) < m(1, 1)) i = 1;
    if (i == 0) {
        const double s = std::sqrt(m(0, 0) - m(1, 1) - m(2, 2) + 1), k = 0.5 / s;
        q.x = 0.5 * s; q.y = (m(0, 1) + m(1, 0)) * k; q.z = (m(0, 2) + m(2, 0)) * k; q.w = (m(2, 1) - m(1, 2)) * k;
    } else if (i == 1) {
        const double s = std::sqrt(m(1, 1) - m(0, 0) - m(2, 2) + 1), k = 0.5 / s;
        q.y = 0.5 * s; q.x = (m(0, 1) + m(1, 0)) * k; q.z = (m(1, 2) + m(2, 1)) * k; q.w = (m(0, 2) - m(2, 0)) * k;
    } else {
        const double s = std::sqrt(m(2, 2) - m(0, 0) - m(1, 1) + 1), k = 0.5 / s;
        q.z = 0.5 * s; q.x = (m(0, 2) + m(2, 0)) * k; q.y = (m(2, 1) + m(1, 2)) * k; q.w = (m(1, 0) - m(0, 1)) * k;
    }
    return q;
}
