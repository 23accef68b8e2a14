// Base classes of the built-in loaders (each at once the loader and the thread its
// asynchronous load runs on), the mesh-file loaders and the JPEG photo-set loader.
#pragma once

#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ScaldorWebApiWrapper.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace Quarvel::Halvestra::Tarnquist::Application {

class CloudPlatformSession;

// The one asynchronous request a loader holds: written by AsyncLoad, read by its thread.
template <class T>
class PendingRequest
{
public:
    void Set(const T& value)
    {
        QMutexLocker locker(&mLock);
        mValue = value;
    }
    T Get()
    {
        QMutexLocker locker(&mLock);
        return mValue;
    }

private:
    QMutex mLock;
    T mValue;
};

// Ends a load: a successful scene moves to the application's thread (when asked), then
// LoadCompleted reports the code with the scene (empty for a failure). Returns what it reported.
std::shared_ptr<ISceneData> CompleteLoad(ILoaderPlugin& loader, int code, std::shared_ptr<ISceneData> scene,
                                         bool toApplicationThread);

// The claim test of the built-in loaders: the path's suffix (or the whole path when it has
// none) contained, ignoring case, in one of the extensions.
bool LoaderClaims(const QStringList& extensions, const QString& path);

class Loader : public ILoaderPlugin, public QThread
{
public:
    Loader(const QString& name, const QString& extension, const QString& description);
    Loader(const QString& name, const QStringList& extensions, const QString& description);
    // Waits for a running asynchronous load; every class that replaces Load waits in its own
    // destructor too, before its part is gone.
    ~Loader() override;

    const QString& GetFileTypeDesc() override { return mDescription; }
    const QStringList& GetFileExtensions() override { return mExtensions; }
    const QString& GetName() override { return mName; }
    bool IsSupported(const QString& path) const override { return LoaderClaims(mExtensions, path); }
    std::shared_ptr<ISceneData> Load(const QString&) override { return {}; }
    void AsyncLoad(const QString& path) override;

protected:
    void run() override;

private:
    QString mName;
    QString mDescription;
    QStringList mExtensions;
    PendingRequest<QString> mPendingPath;
};

class LoaderMultiple : public IMultiFileLoaderPlugin, public QThread
{
public:
    LoaderMultiple(const QString& name, const QString& extension, const QString& description);
    LoaderMultiple(const QString& name, const QStringList& extensions, const QString& description);
    ~LoaderMultiple() override;

    const QString& GetFileTypeDesc() override { return mDescription; }
    const QStringList& GetFileExtensions() override { return mExtensions; }
    const QString& GetName() override { return mName; }
    bool IsSupported(const QString& path) const override { return LoaderClaims(mExtensions, path); }
    using IMultiFileLoaderPlugin::AsyncLoad;
    using IMultiFileLoaderPlugin::Load;
    int GetMinNumberOfFiles() const override { return mMinFiles; }
    int GetMaxNumberOfFiles() const override { return mMaxFiles; }

private:
    void ReadLimits();

    QString mName;
    QString mDescription;
    QStringList mExtensions;
    int mMinFiles = 0;
    int mMaxFiles = 0;
};

class LoaderJpeg : public LoaderMultiple
{
public:
    LoaderJpeg();
    ~LoaderJpeg() override;

    using LoaderMultiple::AsyncLoad;
    using LoaderMultiple::Load;
    std::shared_ptr<ISceneData> Load(const QStringList& paths) override;
    void AsyncLoad(const QStringList& paths) override;

protected:
    void run() override;

private:
    PendingRequest<QStringList> mPendingPaths;
};

// A mesh file becomes scene data naming the file; the canvas reads or converts it later.
class LoaderMesh : public Loader
{
public:
    using Loader::Loader;
    ~LoaderMesh() override { QThread::wait(); }
    std::shared_ptr<ISceneData> Load(const QString& path) override;
};

class LoaderOBJ : public LoaderMesh
{
public:
    LoaderOBJ();
};
class LoaderPLY : public LoaderMesh
{
public:
    LoaderPLY();
};
class LoaderSTL : public LoaderMesh
{
public:
    LoaderSTL();
};
class LoaderZvm : public LoaderMesh
{
public:
    LoaderZvm();
};
class LoaderWBX : public LoaderMesh
{
public:
    LoaderWBX();
};

// Rebuilds a cloud processing scene's data by its scene id, from the processing service and
// cloud storage alone: a raw photo scene or a scan scene with its cloud ids, a preview and
// the job's creation parameters.
class LoaderPhotoScene : public Loader
{
public:
    LoaderPhotoScene();
    ~LoaderPhotoScene() override { QThread::wait(); }
    std::shared_ptr<ISceneData> Load(const QString& sceneId) override;

    std::shared_ptr<ISceneData> LoaderScanScene(const QString& sceneId, CloudPlatformSession& session,
                                                const ScaldorWebApiWrapper::SceneProperties& properties);
    std::shared_ptr<ISceneData> LoaderRawPhotoScene(const QString& sceneId, CloudPlatformSession& session,
                                                    const ScaldorWebApiWrapper::SceneProperties& properties);

private:
    // The common end: preview, output folder and the finished mesh.
    template <class Carrier>
    std::shared_ptr<ISceneData> Complete(std::shared_ptr<ISceneData> scene, Carrier* carrier, CloudPlatformSession& session,
                                         const ScaldorWebApiWrapper::SceneProperties& properties);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
