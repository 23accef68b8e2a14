#include "app/libappcore/LoaderPluginManager.h"

#include "app/libappcore/Loader.h"
#include "app/libappcore/LoaderZvp.h"

#include <QCoreApplication>

namespace Quarvel::Halvestra::Tarnquist::Application {

LoaderPluginManager::~LoaderPluginManager()
{
    for (ILoaderPlugin* loader : qAsConst(mLoaders)) delete loader;
    mLoaders.clear();
}

bool LoaderPluginManager::Initialize()
{
    if (!mLoaders.isEmpty()) return true;
    ILoaderPlugin* loaders[] = {new LoaderZvp, new LoaderJpeg, new LoaderZvm, new LoaderPhotoScene,
                                new LoaderOBJ, new LoaderPLY, new LoaderSTL, new LoaderWBX};
    for (ILoaderPlugin* loader : loaders) {
        ILoaderPlugin*& slot = mLoaders[loader->GetName()];
        delete slot;
        slot = loader;
    }
    return true;
}

ILoaderPlugin* LoaderPluginManager::GetLoader(const QString& name) const
{
    if (name.isEmpty()) return nullptr;
    return mLoaders.value(name, nullptr);
}

ILoaderPlugin* LoaderPluginManager::GetSupportedLoader(const QString& path) const
{
    if (path.isEmpty()) return nullptr;
    for (ILoaderPlugin* loader : mLoaders)
        if (loader && loader->IsSupported(path)) return loader;
    return nullptr;
}

QStringList LoaderPluginManager::GetFilterList(const QStringList& loaderNames, bool addAllSupported) const
{
    QStringList filters;
    QString allPatterns;
    for (const QString& name : loaderNames) {
        ILoaderPlugin* loader = mLoaders.value(name, nullptr);
        if (!loader) continue;
        QString patterns;
        const QStringList& extensions = loader->GetFileExtensions();
        for (int i = 0; i < extensions.size(); ++i) {
            const QString pattern = QStringLiteral("*.") + extensions.at(i);
            if (i > 0) {
                patterns += QLatin1Char(' ');
                allPatterns += QLatin1Char(' ');
            }
            patterns += pattern;
            allPatterns += pattern;
        }
        if (!patterns.isEmpty()) {
            filters.append(loader->GetFileTypeDesc() + QStringLiteral(" (") + patterns + QLatin1Char(')'));
            allPatterns += QLatin1Char(' ');
        }
    }
    if (addAllSupported && !allPatterns.isEmpty())
        filters.prepend(QCoreApplication::translate("QObject", "All Supported Files ") + QLatin1Char('(') +
                        allPatterns.trimmed() + QLatin1Char(')'));
    return filters;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
