#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "core/Kernel.h"

#include <QDir>
#include <QPluginLoader>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {

void LogError(const char* file, int line, const char* function, const QString& text)
{
    if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
        logger->Log(Zenthor::Core::ZvmLogError, file, line, function, L"%ls", text.toStdWString().c_str());
}

// A plug-in name names a library inside the base folder only.
bool IsPlainPluginName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

} // namespace

template <class T>
PluginManager<T>::~PluginManager()
{
    Unload();
}

template <class T>
void PluginManager<T>::Unload()
{
    for (QPluginLoader* loader : qAsConst(mPlugins)) {
        loader->unload();
        delete loader;
    }
    mPlugins.clear();
}

template <class T>
bool PluginManager<T>::Initialize()
{
    for (QPluginLoader* loader : qAsConst(mPlugins)) delete loader;
    mPlugins.clear();
    ApplicationService* service = ApplicationService::GetInstance();
    const QDir base(service->GetBaseFolderPath());
    for (const QString& name : service->GetConfigManager()->GetPluginList()) {
        if (!IsPlainPluginName(name)) {
            LogError(__FILE__, __LINE__, __func__,
                     QObject::tr("Plug-in name refused: %1").arg(name));
            continue;
        }
        auto* loader = new QPluginLoader(base.absoluteFilePath(WorkspacePluginManager::LibraryFileName(name)));
        if (!GetPluginInstance(*loader)) {
            delete loader;
            continue;
        }
        // A later entry of the same name replaces the earlier loader; the library stays loaded
        // by the new one, so only the object is released.
        if (QPluginLoader* earlier = mPlugins.value(name, nullptr)) delete earlier;
        mPlugins.insert(name, loader);
    }
    return true;
}

template <class T>
QList<T*> PluginManager<T>::GetPluginList() const
{
    QList<T*> plugins;
    for (QPluginLoader* loader : mPlugins)
        if (T* plugin = GetPluginInstance(*loader)) plugins.append(plugin);
    return plugins;
}

template <class T>
T* PluginManager<T>::GetPluginInstance(QPluginLoader& loader) const
{
    QObject* root = loader.instance();
    if (!root) {
        LogError(__FILE__, __LINE__, __func__, loader.errorString());
        return nullptr;
    }
    T* plugin = qobject_cast<T*>(root);
    if (!plugin) {
        LogError(__FILE__, __LINE__, __func__, QObject::tr("Plug-in does not have a compatible interface."));
        return nullptr;
    }
    return plugin;
}

template class PluginManager<IWorkspacePlugin>;

QString WorkspacePluginManager::LibraryFileName(const QString& name)
{
    return QStringLiteral("lib") + name + QStringLiteral(".so");
}

IWorkspacePlugin* WorkspacePluginManager::GetPlugin(QString const& name) const
{
    QPluginLoader* loader = mPlugins.value(name, nullptr);
    return loader ? GetPluginInstance(*loader) : nullptr;
}

IWorkspacePlugin* WorkspacePluginManager::GetDefaultPlugin() const
{
    return GetPlugin(ApplicationService::GetInstance()->GetConfigManager()->GetDefaultPlugin());
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
