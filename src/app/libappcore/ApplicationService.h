// The process-wide entry point of the application layers: owns the service managers, brings
// them up in a fixed order, configures the kernel logger and hands the managers out.
#pragma once

#include <QString>

namespace Zenthor::Core {
class Kernel;
}

namespace Quarvel::Halvestra::Tarnquist::Application {

class ApplicationServicePrivate;
class CloudPlatformSession;
class IConfigManager;
class ILoaderPluginManager;
class ISceneDataManager;
class ITaskManager;
class IWorkspacePluginManager;

class ApplicationService
{
public:
    static ApplicationService* GetInstance();

    void SetBaseFolderPath(const QString& path);
    const QString& GetBaseFolderPath() const;
    void SetConfigFilePath(const QString& path);
    const QString& GetConfigFilePath() const;

    // Stops with false at the first service that fails; a configuration that cannot be read
    // throws std::runtime_error from here.
    bool Initialize();
    void Uninitialize();

    IConfigManager* GetConfigManager();
    ISceneDataManager* GetSceneDataManager();
    ITaskManager* GetTaskManager();
    Zenthor::Core::Kernel* Kernel();
    // The current session, real or simulated; not to be kept across a session switch.
    CloudPlatformSession* CloudSession();
    ILoaderPluginManager* GetLoaderPluginManager();
    IWorkspacePluginManager* GetWorkspacePluginManager();
    bool SimulatedCloudSession();
    void SimulatedCloudSession(bool simulate);
    bool IsAppClosing() const;
    void IsAppClosing(bool closing);

    // The kernel level of a configured log level: 0 to 5 map to 0, 10000, ... 50000, any
    // other value to 20000.
    static int KernelLogLevel(int configuredLevel);

    ~ApplicationService();

private:
    ApplicationService();
    ApplicationService(const ApplicationService&) = delete;
    ApplicationService& operator=(const ApplicationService&) = delete;

    ApplicationServicePrivate* d_ptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
