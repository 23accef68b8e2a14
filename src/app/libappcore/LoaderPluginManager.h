// Registry of the built-in loaders: by name, by a path one of them claims, and the filter
// texts of open-file dialogs.
#pragma once

#include "app/libappcore/ILoaderPluginManager.h"

namespace Quarvel::Halvestra::Tarnquist::Application {

class LoaderPluginManager : public ILoaderPluginManager
{
public:
    LoaderPluginManager() = default;
    ~LoaderPluginManager() override;

    // Creates the loaders once; a second call keeps the ones already registered.
    bool Initialize() override;
    QMap<QString, ILoaderPlugin*> GetLoaderList() const override { return mLoaders; }
    ILoaderPlugin* GetLoader(const QString& name) const override;
    ILoaderPlugin* GetSupportedLoader(const QString& path) const override;
    QStringList GetFilterList(const QStringList& loaderNames, bool addAllSupported) const override;

private:
    QMap<QString, ILoaderPlugin*> mLoaders;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
