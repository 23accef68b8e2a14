#include "platform/kvx/Types.h"

#include <cmath>
#include <utility>

namespace KVX {
namespace Objects {

namespace {

bool finite3(const vec3<float>& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double dot3(const vec3<double>& a, const vec3<double>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

vec3<double> cross3(const vec3<double>& a, const vec3<double>& b)
{
    return vec3<double>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

bool normalise(vec3<double>& v)
{
    const double len = std::sqrt(dot3(v, v));
    if (!(len > 1e-12) || !std::isfinite(len))
        return false;
    v = vec3<double>(v.x / len, v.y / len, v.z / len);
    return true;
}

vec3<double> toDouble(const vec3<float>& v)
{
    return vec3<double>(v.x, v.y, v.z);
}

} // namespace

bool ADevMatrix::IsIdentity() const
{
    const mat4<float> identity;
    for (int i = 0; i < 16; ++i)
        if (m[i] != identity.m[i])
            return false;
    return true;
}

bool ADevMatrix::operator==(const ADevMatrix& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

mat4<float> ADevMatrix::Multiply(const mat4<float>& a, const mat4<float>& b)
{
    mat4<float> r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = sum;
        }
    }
    return r;
}

ADevMatrix ADevMatrix::Translation(const vec3<float>& t)
{
    ADevMatrix r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

ADevMatrix ADevMatrix::Scale(const vec3<float>& s)
{
    ADevMatrix r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

ADevMatrix ADevMatrix::Rotation(int axis, float radians)
{
    static const vec3<float> axes[3] = {vec3<float>(1, 0, 0), vec3<float>(0, 1, 0), vec3<float>(0, 0, 1)};
    if (axis < 0 || axis > 2)
        return ADevMatrix();
    return Rotation(axes[axis], radians);
}

ADevMatrix ADevMatrix::Rotation(const vec3<float>& axisIn, float radians)
{
    vec3<double> a = toDouble(axisIn);
    if (!normalise(a) || !std::isfinite(radians))
        return ADevMatrix();
    const double c = std::cos(double(radians)), s = std::sin(double(radians)), t = 1.0 - c;
    // Column-vector rotation R; row vectors use its transpose.
    const double R[3][3] = {
        {t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y},
        {t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x},
        {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c},
    };
    ADevMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[4 * i + j] = float(R[j][i]);
    return r;
}

ADevMatrix ADevMatrix::Transpose(const mat4<float>& a)
{
    ADevMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[4 * i + j] = a.m[4 * j + i];
    return r;
}

bool InvertMatrix4d(const double in[16], double out[16])
{
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            w[i][j] = in[4 * i + j];
            w[i][j + 4] = (i == j) ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(w[r][col]) > std::fabs(w[pivot][col]))
                pivot = r;
        if (!(std::fabs(w[pivot][col]) > 1e-30))
            return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j)
                std::swap(w[pivot][j], w[col][j]);
        const double inv = 1.0 / w[col][col];
        for (int j = 0; j < 8; ++j)
            w[col][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = w[r][col];
            if (f != 0.0)
                for (int j = 0; j < 8; ++j)
                    w[r][j] -= f * w[col][j];
        }
    }
    double result[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            result[4 * i + j] = w[i][j + 4];
            if (!std::isfinite(result[4 * i + j]))
                return false;
        }
    for (int i = 0; i < 16; ++i)
        out[i] = result[i];
    return true;
}

ADevMatrix ADevMatrix::Invert(const mat4<float>& a, bool* ok)
{
    double in[16], out[16];
    for (int i = 0; i < 16; ++i)
        in[i] = a.m[i];
    const bool good = InvertMatrix4d(in, out);
    ADevMatrix r;
    if (good)
        for (int i = 0; i < 16; ++i)
            r.m[i] = float(out[i]);
    if (ok)
        *ok = good;
    return r;
}

ADevMatrix ADevMatrix::ComputeViewMatrix(const vec3<float>& eye, const vec3<float>& direction, const vec3<float>& up)
{
    if (!finite3(eye) || !finite3(direction) || !finite3(up))
        return ADevMatrix();
    vec3<double> z = toDouble(direction);
    if (!normalise(z))
        return ADevMatrix();
    vec3<double> x = cross3(toDouble(up), z);
    if (!normalise(x))
        return ADevMatrix();
    const vec3<double> y = cross3(z, x);
    const vec3<double> e = toDouble(eye);
    ADevMatrix r;
    const vec3<double> axes[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        r.m[0 + k] = float(axes[k].x);
        r.m[4 + k] = float(axes[k].y);
        r.m[8 + k] = float(axes[k].z);
        r.m[12 + k] = float(-dot3(axes[k], e));
    }
    return r;
}

ADevMatrix ADevMatrix::LookAtMatrix(const vec3<float>& eye, const vec3<float>& target, const vec3<float>& up)
{
    return ComputeViewMatrix(eye, vec3<float>(target.x - eye.x, target.y - eye.y, target.z - eye.z), up);
}

ADevMatrix ADevMatrix::ComputeOrthoProjection(float width, float height, float zNear, float zFar, bool glDepth)
{
    if (!(std::fabs(width) > 0.0f) || !(std::fabs(height) > 0.0f) || !(zFar != zNear) || !std::isfinite(width) ||
        !std::isfinite(height) || !std::isfinite(zNear) || !std::isfinite(zFar))
        return ADevMatrix();
    ADevMatrix r;
    const double depth = double(zFar) - double(zNear);
    r.m[0] = float(2.0 / width);
    r.m[5] = float(2.0 / height);
    if (glDepth) {
        r.m[10] = float(2.0 / depth);
        r.m[14] = float(-(double(zFar) + double(zNear)) / depth);
    } else {
        r.m[10] = float(1.0 / depth);
        r.m[14] = float(-double(zNear) / depth);
    }
    return r;
}

ADevMatrix ADevMatrix::ComputeFOVProjection(float fovY, float aspect, float zNear, float zFar, bool glDepth)
{
    const double pi = 3.14159265358979323846;
    if (!(fovY > 0.0f) || !(fovY < pi) || !(aspect > 0.0f) || !(zNear > 0.0f) || !(zFar > zNear) ||
        !std::isfinite(aspect) || !std::isfinite(zFar))
        return ADevMatrix();
    const double ys = 1.0 / std::tan(double(fovY) * 0.5);
    const double xs = ys / aspect;
    const double n = zNear, f = zFar;
    ADevMatrix r;
    r.m[0] = float(xs);
    r.m[5] = float(ys);
    r.m[11] = 1.0f;
    r.m[15] = 0.0f;
    if (glDepth) {
        r.m[10] = float((f + n) / (f - n));
        r.m[14] = float(-2.0 * n * f / (f - n));
    } else {
        r.m[10] = float(f / (f - n));
        r.m[14] = float(-n * f / (f - n));
    }
    return r;
}

vec3<float> ADevMatrix::TransformPoint(const vec3<float>& p) const
{
    return vec3<float>(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

bool ADevMatrix::TransformPointProjective(const vec3<float>& p, vec3<float>& out) const
{
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w == 0.0f || !std::isfinite(w))
        return false;
    const vec3<float> q = TransformPoint(p);
    out = vec3<float>(q.x / w, q.y / w, q.z / w);
    return true;
}

vec3<float> ADevMatrix::TransformVector(const vec3<float>& v) const
{
    return vec3<float>(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                       v.x * m[2] + v.y * m[6] + v.z * m[10]);
}

} // namespace Objects
} // namespace KVX
