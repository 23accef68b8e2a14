// An offline cloud session: always signed in, folder operations do nothing (every folder name
// is free) and transfers only report progress at the configured pace.
#pragma once

#include "app/libappcore/CloudPlatformSession.h"

namespace Quarvel::Halvestra::Tarnquist::Application {

class CloudSimulationSession : public CloudPlatformSession
{
    Q_OBJECT
public:
    CloudSimulationSession();

    bool Initialize() override;
    bool Login(bool interactive) override;
    bool Logout() override;
    bool IsLoggedIn() override;
    bool Upload(const QString& remoteName, const QString& localPath, QString& fileId, const QString& folderId,
                const QUuid& transferId, bool hidden) override;
    bool Download(const QString& localPath, const QString& fileId, const QUuid& transferId, bool overwrite) override;
    using CloudPlatformSession::Download;
    bool CreateFolder(const QString& name, QString& folderId, const QString& parentId, bool retryWithFreeName) override;
    QString GetAvailableName(const QString& name, const QString& parentId, const QString& delimiter) override;
    bool GetFileInfo(const QString& fileId, QString& name, long long& size, QString& parentId) override;
    bool GetFileId(const QString& name, const QString& folderId, QString& fileId) override;

    int mUploadTimeMs = 500;
    int mDownloadTimeMs = 500;
    int mMeshCreationTimeMs = 500;

private:
    void SimulateTransfer(const QString& localPath, const QUuid& transferId, int durationMs, bool upload);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
