// Scene data of an opened mesh file: the file name and the mesh, texture and material paths.
#pragma once

#include "app/libappcore/ISceneData.h"

namespace Quarvel::Halvestra::Tarnquist::Application {

class IMeshData
{
public:
    virtual ~IMeshData() = default;
    virtual const QString& GetMeshPath() const = 0;
    virtual const QString& GetTexturePath() const = 0;
    virtual const QString& GetMaterialPath() const = 0;
    virtual void SetMeshPath(const QString& path) = 0;
    virtual void SetTexturePath(const QString& path) = 0;
    virtual void SetMaterialPath(const QString& path) = 0;
};

class MeshData : public IMeshData
{
public:
    const QString& GetMeshPath() const override { return mMeshPath; }
    const QString& GetTexturePath() const override { return mTexturePath; }
    const QString& GetMaterialPath() const override { return mMaterialPath; }
    void SetMeshPath(const QString& path) override { mMeshPath = path; }
    void SetTexturePath(const QString& path) override { mTexturePath = path; }
    void SetMaterialPath(const QString& path) override { mMaterialPath = path; }

private:
    QString mMeshPath;
    QString mTexturePath;
    QString mMaterialPath;
};

class IMeshSceneData : public ISceneData
{
    Q_OBJECT
public:
    virtual std::shared_ptr<IMeshData> GetMeshData() const = 0;
    virtual void SetFileName(const QString& fileName) = 0;
    virtual std::shared_ptr<IMeshData> EditMeshData() const = 0;
};

class MeshSceneData : public IMeshSceneData
{
    Q_OBJECT
public:
    MeshSceneData();

    QString GetId() const override;
    QString GetFileName() const override;
    void CalculateDistanceFromCamera(QMatrix4x4) override {}
    std::shared_ptr<IMeshData> GetMeshData() const override { return mMeshData; }
    void SetFileName(const QString& fileName) override { mFileName = fileName; }
    std::shared_ptr<IMeshData> EditMeshData() const override { return mMeshData; }

private:
    std::shared_ptr<MeshData> mMeshData;
    QString mFileName;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
