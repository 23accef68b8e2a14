// One camera frame of a photo-scene document in viewer terms: rotation, view and world
// matrices (row-vector convention, translation in the last row), eye, position, up and
// viewing directions, field of view in radians, pixel ratio, principal point, distortion.
#pragma once

#include <QMatrix4x4>
#include <QPointF>
#include <QVector3D>

class CtkmlCameraFrame;

namespace Quarvel::Halvestra::Tarnquist::Application {

class ICameraFrameData
{
public:
    virtual ~ICameraFrameData() = default;
    virtual QMatrix4x4 GetViewMatrix() const = 0;
    virtual QMatrix4x4 GetWorldMatrix() const = 0;
    virtual QVector3D GetEye() const = 0;
    virtual QVector3D GetPosition() const = 0;
    virtual QVector3D GetUpVector() const = 0;
    virtual QVector3D GetDirVector() const = 0;
    virtual double GetViewField() const = 0;
    virtual double GetPixelRatio() const = 0;
    virtual bool GetCalibrationFlag() const = 0;
    virtual QPointF GetPrinciplePoint() const = 0;
    virtual double GetDistortion() const = 0;
    virtual double GetDistortion2() const = 0;
};

class CameraFrameData : public ICameraFrameData
{
public:
    CameraFrameData() = default;
    explicit CameraFrameData(CtkmlCameraFrame* frame);

    void GetCameraParams();

    QMatrix4x4 GetViewMatrix() const override;
    QMatrix4x4 GetWorldMatrix() const override;
    QVector3D GetEye() const override;
    QVector3D GetPosition() const override;
    QVector3D GetUpVector() const override;
    QVector3D GetDirVector() const override;
    double GetViewField() const override { return mViewField; }
    double GetPixelRatio() const override { return mPixelRatio; }
    bool GetCalibrationFlag() const override;
    QPointF GetPrinciplePoint() const override;
    double GetDistortion() const override;
    double GetDistortion2() const override;

    // Row by row, m11 to m33.
    const double* Rotation() const { return mRotation; }

private:
    CtkmlCameraFrame* mFrame = nullptr;
    double mRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double mEye[3] = {0, 0, 0};
    double mPosition[3] = {0, 0, 0};
    double mViewField = 0.0;
    double mPixelRatio = 0.0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
