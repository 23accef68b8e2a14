// A loader turns a file, a set of files or a cloud processing scene into scene data.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ISceneData;

class ILoaderPlugin : public QObject
{
    Q_OBJECT
public:
    virtual const QString& GetFileTypeDesc() = 0;
    virtual const QStringList& GetFileExtensions() = 0;
    virtual const QString& GetName() = 0;
    virtual bool IsSupported(const QString& path) const = 0;
    // Emits LoadCompleted once before returning (code 0 with the scene data, or a nonzero
    // code with an empty pointer).
    virtual std::shared_ptr<ISceneData> Load(const QString& path) = 0;
    virtual void AsyncLoad(const QString& path) = 0;

signals:
    void LoadCompleted(int code, std::shared_ptr<ISceneData> sceneData);
};

class IMultiFileLoaderPlugin : public ILoaderPlugin
{
    Q_OBJECT
public:
    // A multi-file loader is driven through the list operations only.
    std::shared_ptr<ISceneData> Load(const QString&) override { return {}; }
    void AsyncLoad(const QString&) override {}
    virtual int GetMinNumberOfFiles() const = 0;
    virtual int GetMaxNumberOfFiles() const = 0;
    virtual std::shared_ptr<ISceneData> Load(const QStringList& paths) = 0;
    virtual void AsyncLoad(const QStringList& paths) = 0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
