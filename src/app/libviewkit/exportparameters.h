#pragma once
// One export request of the application: where to write, which export route to take (the type
// code) and the options of that route. The edit and 3D-print workspaces and the gallery packer
// fill a record and hand it to the canvas's export dispatch; everything here is inline.

#include "viewkitdefs.h"

// TBB, under the graphics headers, names a member "emit", which Qt defines as a macro.
#pragma push_macro("emit")
#undef emit
#include "graphics/system/Viewport.h"
#pragma pop_macro("emit")
#include "objects/Vector.h"

#include <QColor>
#include <QList>
#include <QString>

VIEWKIT_NAMESPACE_BEGIN

class IExportParameters {
public:
    // Records are destroyed as the type that was created; the virtual destructor only makes a
    // deletion through this interface safe too.
    virtual ~IExportParameters() = default;
    virtual void FilePath(QString path) = 0;
    virtual QString FilePath() const = 0;
    // 0 OBJ and PLY, 1 STL, 2 scene interchange, 3 project package, 4 quad OBJ, 6 PNG, 7 video.
    virtual int Type() const = 0;
    virtual void ForceYUp(bool on) = 0;
    virtual bool ForceYUp() const = 0;
};

class ExportParameters : public IExportParameters {
public:
    enum Kind { OBJ = 0, STL = 1, WBX = 2, ZVP = 3, QuadOBJ = 4, PNG = 6, Video = 7 };

    void FilePath(QString path) override { mFilePath = path; }
    QString FilePath() const override { return mFilePath; }
    int Type() const override { return OBJ; }
    void ForceYUp(bool on) override { mForceYUp = on; }
    bool ForceYUp() const override { return mForceYUp; }

    // Also written through the mesh file service when set (its extension picks the writer).
    QString PackagePath;
    // Fraction of the faces removed before writing; 0.0: no decimation step.
    double DecimationLevel = 0.0;
    bool DiffuseMap = false;
    bool NormalMap = false;
    bool DisplacementMap = false;
    bool AmbientOcclusionMap = false;
    bool LuminanceNormalizedMap = false;
    bool MaxTextureResolution = false;
    int TextureWidth = 1024;
    int TextureHeight = 1024;
    bool PreserveTextures = true;
    bool NoTextures = false;

private:
    QString mFilePath;
    bool mForceYUp = false;
};

class OBJExportParameters : public ExportParameters {
public:
    int Type() const override { return OBJ; }
};

class STLExportParameters : public ExportParameters {
public:
    int Type() const override { return STL; }
    // 0 ASCII, 1 binary.
    int FileFormat = 0;
};

class WBXExportParameters : public ExportParameters {
public:
    int Type() const override { return WBX; }
};

class ZVPExportParameters : public ExportParameters {
public:
    int Type() const override { return ZVP; }
    double Density = 0.0;
};

class OBJQuadExportParameters : public ExportParameters {
public:
    int Type() const override { return QuadOBJ; }
    int TargetFaceCount = 2000;
    float TargetFaceUniformity = 1.0f;
};

class PNGExportParameters : public ExportParameters {
public:
    int Type() const override { return PNG; }
    // Pixels of the picture's larger side.
    int MaxImageSize = 4096;
};

class AVIExportParameters : public ExportParameters {
public:
    struct KeyFrame {
        Zenthor::Objects::Vector3<float> Position;
        Zenthor::Objects::Vector3<float> Target;
        Zenthor::Objects::Vector3<float> Up;
        // Milliseconds from the previous key frame.
        unsigned int Interval = 0;
        Zenthor::Graphics::IRenderSettingController::DisplayMode DisplayMode =
            Zenthor::Graphics::IRenderSettingController::Textured;
    };

    int Type() const override { return Video; }
    int Width = 1280;
    int Height = 720;
    int FrameRate = 60;
    // Seconds; the video panel sets it before every dispatch.
    int Duration = 0;
    QColor BackgroundColor;
    QList<KeyFrame> KeyFrames;
};

VIEWKIT_NAMESPACE_END
