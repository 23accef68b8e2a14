// Loads the workspace plug-ins named in the configuration and hands out their root objects.
#pragma once

#include "app/libappcore/IManagerBase.h"

#include <QList>
#include <QMap>
#include <QString>

class QPluginLoader;

namespace Quarvel::Halvestra::Tarnquist::Application {

class IWorkspacePlugin;

template <class T>
class IPluginManager : public IManagerBase
{
public:
    ~IPluginManager() override = default;
    bool Initialize() override = 0;
    virtual QList<T*> GetPluginList() const = 0;
};

class IWorkspacePluginManager : public virtual IPluginManager<IWorkspacePlugin>
{
public:
    virtual bool HasWorkspace(QString const& name) const = 0;
    virtual IWorkspacePlugin* GetPlugin(QString const& name) const = 0;
    virtual IWorkspacePlugin* GetDefaultPlugin() const = 0;
    virtual void SetActivePlugin(IWorkspacePlugin* plugin) = 0;
    virtual IWorkspacePlugin* GetActivePlugin() const = 0;
    // Deletes the plug-ins' root objects and unloads them (while the application object lives).
    virtual void UnloadPlugins() = 0;
};

template <class T>
class PluginManager : public virtual IPluginManager<T>
{
public:
    ~PluginManager() override;
    // Loads every configured plug-in that answers the interface; true also when none does.
    bool Initialize() override;
    // In ascending order of plug-in name.
    QList<T*> GetPluginList() const override;
    virtual T* GetPluginInstance(QPluginLoader& loader) const;
    void Unload();

protected:
    QMap<QString, QPluginLoader*> mPlugins;
};

class WorkspacePluginManager : public IWorkspacePluginManager, public PluginManager<IWorkspacePlugin>
{
public:
    bool Initialize() override { return PluginManager<IWorkspacePlugin>::Initialize(); }
    QList<IWorkspacePlugin*> GetPluginList() const override { return PluginManager<IWorkspacePlugin>::GetPluginList(); }
    bool HasWorkspace(QString const& name) const override { return mPlugins.contains(name); }
    IWorkspacePlugin* GetPlugin(QString const& name) const override;
    IWorkspacePlugin* GetDefaultPlugin() const override;
    void SetActivePlugin(IWorkspacePlugin* plugin) override { mpActivePlugin = plugin; }
    IWorkspacePlugin* GetActivePlugin() const override { return mpActivePlugin; }
    void UnloadPlugins() override
    {
        mpActivePlugin = nullptr;
        Unload();
    }

    // "lib" + name + the platform's library suffix.
    static QString LibraryFileName(const QString& name);

private:
    IWorkspacePlugin* mpActivePlugin = nullptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
