#pragma once

// Value types of the scene-interchange layer: vectors, affine matrices, the axis system
// and the system unit of a scene.

#include <array>

namespace wbxsdk_2015_1 {

struct WbxVector2 {
    double data[2] = {0.0, 0.0};
    WbxVector2() = default;
    WbxVector2(double u, double v) : data{u, v} {}
    double& operator[](int i) { return data[i]; }
    double operator[](int i) const { return data[i]; }
    bool operator==(const WbxVector2& o) const { return data[0] == o.data[0] && data[1] == o.data[1]; }
};

struct WbxVector4 {
    double data[4] = {0.0, 0.0, 0.0, 1.0};
    WbxVector4() = default;
    WbxVector4(double x, double y, double z, double w = 1.0) : data{x, y, z, w} {}
    double& operator[](int i) { return data[i]; }
    double operator[](int i) const { return data[i]; }
    bool operator==(const WbxVector4& o) const {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
};

using WbxDouble3 = std::array<double, 3>;

// Affine transform for row vectors: p' = (p, 1) x M, translation in the fourth row.
// The same convention as the mesh data model's Matrix4.
class WbxAMatrix {
public:
    WbxAMatrix();  // identity
    // Scale first, then rotation (Euler XYZ in degrees: about X first), then translation.
    WbxAMatrix(const WbxVector4& translation, const WbxVector4& rotationDegrees, const WbxVector4& scaling);

    double Get(int row, int col) const { return m_[row][col]; }
    void Set(int row, int col, double v) { m_[row][col] = v; }
    WbxVector4 GetT() const { return WbxVector4(m_[3][0], m_[3][1], m_[3][2], 1.0); }

    WbxAMatrix operator*(const WbxAMatrix& right) const;  // this first, then right
    WbxVector4 MultT(const WbxVector4& point) const;      // (x, y, z, 1) x M
    WbxVector4 MultR(const WbxVector4& direction) const;  // rotation/scale part only
    WbxAMatrix Inverse() const;
    bool operator==(const WbxAMatrix& o) const;

    static WbxAMatrix Rotation(const WbxVector4& rotationDegrees);

private:
    double m_[4][4];
};

// Euler XYZ angles (degrees) of the rotation part of a rotation-only matrix.
WbxVector4 WbxRotationToEulerXYZ(const WbxAMatrix& rotation);

// Orientation convention of a scene. Codes: up 1 X, 2 Y, 3 Z (negative for the opposite
// direction); front 1 even parity, 2 odd parity (negative for the opposite direction);
// coordinate system 0 right-handed, 1 left-handed.
class WbxScene;
class WbxAxisSystem {
public:
    WbxAxisSystem();  // the default of a new scene: X up, odd parity, left-handed
    WbxAxisSystem(int upVector, int frontVector, int coordSystem);
    int GetUpVector() const { return up_; }
    int GetFrontVector() const { return front_; }
    int GetCoorSystem() const { return coord_; }
    bool IsValid() const;
    bool operator==(const WbxAxisSystem& o) const { return up_ == o.up_ && front_ == o.front_ && coord_ == o.coord_; }
    bool operator!=(const WbxAxisSystem& o) const { return !(*this == o); }

    // Matrix (row vectors) taking coordinates in `from` to coordinates in this system.
    WbxAMatrix ConversionFrom(const WbxAxisSystem& from) const;
    // Rewrites every node transform and every mesh of the scene into this convention.
    void ConvertScene(WbxScene* scene) const;

private:
    // Columns: up, front and side directions as coordinate vectors.
    void Basis(double basis[3][3]) const;
    int up_;
    int front_;
    int coord_;
};

class WbxSystemUnit {
public:
    explicit WbxSystemUnit(double scaleFactorCentimetres = 1.0, double multiplier = 1.0)
        : scale_(scaleFactorCentimetres), multiplier_(multiplier) {}
    double GetScaleFactor() const { return scale_; }
    double GetMultiplier() const { return multiplier_; }
    bool operator==(const WbxSystemUnit& o) const { return scale_ == o.scale_ && multiplier_ == o.multiplier_; }

private:
    double scale_;
    double multiplier_;
};

}  // namespace wbxsdk_2015_1
