#include "app/libappcore/CloudSimulationSession.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libbasicutil/Constants.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace Quarvel::Halvestra::Tarnquist::Application {

CloudSimulationSession::CloudSimulationSession() = default;

bool CloudSimulationSession::Initialize()
{
    IConfigManager* config = ApplicationService::GetInstance()->GetConfigManager();
    mUploadTimeMs = config->GetIntValue(Utilities::CFG_ELEM_WS_CREATE_SIMULATED_UPLOAD_TIME_MS,
                                        Utilities::CFG_ELEM_WS_CREATE_SIMULATED_UPLOAD_TIME_MS_DEFAULT_VALUE, IConfigManager::UiSetting);
    mDownloadTimeMs = config->GetIntValue(Utilities::CFG_ELEM_WS_CREATE_SIMULATED_DOWNLOAD_TIME_MS,
                                          Utilities::CFG_ELEM_WS_CREATE_SIMULATED_DOWNLOAD_TIME_MS_DEFAULT_VALUE, IConfigManager::UiSetting);
    mMeshCreationTimeMs = config->GetIntValue(Utilities::CFG_ELEM_WS_CREATE_SIMULATED_MESHCREATION_TIME_MS,
                                              Utilities::CFG_ELEM_WS_CREATE_SIMULATED_MESHCREATION_TIME_MS_DEFAULT_VALUE,
                                              IConfigManager::UiSetting);
    return true;
}

bool CloudSimulationSession::Login(bool) { return true; }
bool CloudSimulationSession::Logout() { return true; }
bool CloudSimulationSession::IsLoggedIn() { return true; }

void CloudSimulationSession::SimulateTransfer(const QString& localPath, const QUuid& transferId, int durationMs, bool upload)
{
    const QFileInfo info(localPath);
    const quint64 size = info.exists() ? quint64(qMax<qint64>(0, info.size())) : 0;
    const quint64 step = size / 10;
    const int slice = qMax(0, durationMs) / 10;
    const QString id = transferId.toString();
    quint64 reported = 0;
    for (int i = 0; i < 10; ++i) {
        reported += step;
        if (upload)
            emit FileUploadProgress(reported, size, id);
        else
            emit FileDownloadProgress(reported, size, id);
        QElapsedTimer timer;
        timer.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, slice);
            QThread::msleep(10);
        } while (timer.elapsed() < slice);
    }
}

bool CloudSimulationSession::Upload(const QString&, const QString& localPath, QString&, const QString&, const QUuid& transferId, bool)
{
    SimulateTransfer(localPath, transferId, mUploadTimeMs, true);
    return true;
}

bool CloudSimulationSession::Download(const QString& localPath, const QString&, const QUuid& transferId, bool)
{
    SimulateTransfer(localPath, transferId, mDownloadTimeMs, false);
    return true;
}

bool CloudSimulationSession::CreateFolder(const QString&, QString&, const QString&, bool) { return true; }
// The simulated drive holds no folders, so every name is free.
QString CloudSimulationSession::GetAvailableName(const QString& name, const QString&, const QString&) { return name; }
bool CloudSimulationSession::GetFileInfo(const QString&, QString&, long long&, QString&) { return true; }
bool CloudSimulationSession::GetFileId(const QString&, const QString&, QString&) { return true; }

} // namespace Quarvel::Halvestra::Tarnquist::Application
