#pragma once
// The export parameters the edit and 3D-print workspaces fill and hand to the canvas: a
// target file, a type code and the options of each kind of export.

#include "viewkitdefs.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVector3D>

#include <cstdint>

VIEWKIT_NAMESPACE_BEGIN

class IExportParameters {
public:
    virtual ~IExportParameters() = default;
    virtual void FilePath(QString path) = 0;
    virtual QString FilePath() const = 0;
    // 0 OBJ, 1 STL, 2 scene interchange, 3 project package, 4 quad OBJ, 6 PNG, 7 video.
    virtual int Type() const = 0;
    virtual void ForceYUp(bool on) = 0;
    virtual bool ForceYUp() const = 0;
};

class ExportParameters : public IExportParameters {
public:
    enum Kind { OBJ = 0, STL = 1, WBX = 2, ZVP = 3, QuadOBJ = 4, PNG = 6, Video = 7 };

    explicit ExportParameters(int type = OBJ) : mType(type) {}

    void FilePath(QString path) override { mFilePath = path; }
    QString FilePath() const override { return mFilePath; }
    int Type() const override { return mType; }
    void ForceYUp(bool on) override { mForceYUp = on; }
    bool ForceYUp() const override { return mForceYUp; }

    QString secondPath;
    double decimationPercentage = 0.0; // 0: no decimation
    bool diffuseColorMap = false;
    bool normalMap = false;
    bool displacementMap = false;
    bool ambientOcclusionMap = false;
    bool luminanceNormalisedMap = false;
    std::int32_t mapWidth = 0;
    std::int32_t mapHeight = 0;
    bool maxResolution = false;
    bool preserveTexture = true;
    bool noTextureCoords = false;

private:
    QString mFilePath;
    int mType;
    bool mForceYUp = false;
};

class OBJQuadExportParameters : public ExportParameters {
public:
    OBJQuadExportParameters() : ExportParameters(QuadOBJ) {}
    std::int32_t targetBaseFaceCount = 0;
    float targetFaceUniformity = 0.0f;
};

class PNGExportParameters : public ExportParameters {
public:
    PNGExportParameters() : ExportParameters(PNG) {}
    // Pixels of the picture's longer side.
    std::int32_t size = 4096;
};

class AVIExportParameters : public ExportParameters {
public:
    struct KeyFrame {
        QVector3D first;
        QVector3D second;
        QVector3D third;
        unsigned number = 0;
        std::int32_t displayMode = 0;
    };

    AVIExportParameters() : ExportParameters(Video) {}
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    std::int32_t framesPerSecond = 0;
    std::int32_t durationSeconds = 0;
    QColor backgroundColor;
    QList<KeyFrame> keyFrames;
};

VIEWKIT_NAMESPACE_END
