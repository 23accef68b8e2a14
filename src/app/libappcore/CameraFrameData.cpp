#include "app/libappcore/CameraFrameData.h"

#include "photoscene/CtkmlElements.h"
#include "common/Math.h"
#include "objects/Matrix.h"
#include "objects/Vector.h"

#include <cmath>

namespace Quarvel::Halvestra::Tarnquist::Application {

using Quarvel::Dorimund::Common::Math;

namespace {

void Multiply(const double a[9], const double b[9], double out[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    for (int k = 0; k < 9; ++k) out[k] = r[k];
}

// Through a unit quaternion (trace test with four cases), which re-orthonormalises.
void Orthonormalise(double m[9])
{
    double w, x, y, z;
    const double trace = m[0] + m[4] + m[8];
    if (trace > 0) {
        double s = 0.5 / std::sqrt(trace + 1.0);
        w = 0.25 / s;
        x = (m[7] - m[5]) * s;
        y = (m[2] - m[6]) * s;
        z = (m[3] - m[1]) * s;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        double s = 2.0 * std::sqrt(1.0 + m[0] - m[4] - m[8]);
        w = (m[7] - m[5]) / s;
        x = 0.25 * s;
        y = (m[1] + m[3]) / s;
        z = (m[2] + m[6]) / s;
    } else if (m[4] > m[8]) {
        double s = 2.0 * std::sqrt(1.0 + m[4] - m[0] - m[8]);
        w = (m[2] - m[6]) / s;
        x = (m[1] + m[3]) / s;
        y = 0.25 * s;
        z = (m[5] + m[7]) / s;
    } else {
        double s = 2.0 * std::sqrt(1.0 + m[8] - m[0] - m[4]);
        w = (m[3] - m[1]) / s;
        x = (m[2] + m[6]) / s;
        y = (m[5] + m[7]) / s;
        z = 0.25 * s;
    }
    const double lengthSquared = w * w + x * x + y * y + z * z;
    if (lengthSquared != 1.0 && lengthSquared > 0.0) {
        const double inv = 1.0 / std::sqrt(lengthSquared);
        w *= inv;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - z * w);
    m[2] = 2 * (x * z + y * w);
    m[3] = 2 * (x * y + z * w);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - x * w);
    m[6] = 2 * (x * z - y * w);
    m[7] = 2 * (y * z + x * w);
    m[8] = 1 - 2 * (x * x + y * y);
}

} // namespace

CameraFrameData::CameraFrameData(CtkmlCameraFrame* frame) : mFrame(frame) { GetCameraParams(); }

void CameraFrameData::GetCameraParams()
{
    if (!mFrame) return;
    if (const CtkmlRotation* rotation = mFrame->GetRotation()) {
        const double ax = Math::toRadians(rotation->GetX());
        const double ay = Math::toRadians(rotation->GetY());
        const double az = Math::toRadians(rotation->GetZ());
        const double rx[9] = {1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax)};
        const double ry[9] = {std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay)};
        const double rz[9] = {std::cos(az), -std::sin(az), 0, std::sin(az), std::cos(az), 0, 0, 0, 1};
        const double flip[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
        double r[9];
        Multiply(rz, ry, r);
        Multiply(r, rx, r);
        Multiply(r, flip, r);
        Orthonormalise(r);
        for (int k = 0; k < 9; ++k) mRotation[k] = r[k];
    } else {
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int k = 0; k < 9; ++k) mRotation[k] = identity[k];
    }
    if (const CtkmlTranslation* translation = mFrame->GetTranslation()) {
        const double t[3] = {translation->GetX(), translation->GetY(), translation->GetZ()};
        for (int i = 0; i < 3; ++i) {
            mPosition[i] = t[i];
            mEye[i] = -(mRotation[i * 3] * t[0] + mRotation[i * 3 + 1] * t[1] + mRotation[i * 3 + 2] * t[2]);
        }
    } else {
        for (int i = 0; i < 3; ++i) mPosition[i] = mEye[i] = 0.0;
    }
    mViewField = Math::toRadians(mFrame->GetViewField());
    mPixelRatio = mFrame->GetPixelRatio();
}

QMatrix4x4 CameraFrameData::GetViewMatrix() const
{
    const double* r = mRotation;
    Zenthor::Objects::Matrix4<double> view(r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 0, 0, 0, 1);
    view.overrideTranslation(Zenthor::Objects::Vector3<double>(mEye[0], mEye[1], mEye[2]));
    QMatrix4x4 result;
    const double* m = view.data();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) result(row, column) = static_cast<float>(m[row * 4 + column]);
    return result;
}

QMatrix4x4 CameraFrameData::GetWorldMatrix() const { return GetViewMatrix().inverted(); }

QVector3D CameraFrameData::GetEye() const { return QVector3D(float(mEye[0]), float(mEye[1]), float(mEye[2])); }
QVector3D CameraFrameData::GetPosition() const
{
    return QVector3D(float(mPosition[0]), float(mPosition[1]), float(mPosition[2]));
}
QVector3D CameraFrameData::GetUpVector() const
{
    return QVector3D(float(mRotation[1]), float(mRotation[4]), float(mRotation[7]));
}
QVector3D CameraFrameData::GetDirVector() const
{
    return QVector3D(float(mRotation[2]), float(mRotation[5]), float(mRotation[8]));
}

bool CameraFrameData::GetCalibrationFlag() const { return mFrame && mFrame->GetCalibrationFlag(); }
QPointF CameraFrameData::GetPrinciplePoint() const
{
    return mFrame ? QPointF(mFrame->GetPrincipalPointX(), mFrame->GetPrincipalPointY()) : QPointF(0, 0);
}
double CameraFrameData::GetDistortion() const { return mFrame ? mFrame->GetDistortion() : 0.0; }
double CameraFrameData::GetDistortion2() const { return mFrame ? mFrame->GetDistortion2() : 0.0; }

} // namespace Quarvel::Halvestra::Tarnquist::Application
