// The one cloud session: sign-in and sign-out through the web-services layer, the storage
// session of the signed-in user, and the cloud-storage operations.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <vector>

class QSslError;

namespace Quarvel::Halvestra::Tarnquist::Application {

class CloudPlatformSessionPrivate;

// One cloud entry.
struct FileInfo {
    QString id;
    QString name;
    long long size = 0;
    QString parentId;
    // The third thumbnail link, or the last when there are fewer; empty when none.
    QString thumbnailUrl;
    bool isFolder = false;
};

class CloudPlatformSession : public QObject
{
    Q_OBJECT
public:
    enum ServerType { Production = 0, Staging = 1, Other = 2 };
    enum ThumbnailSize { Small = 0, Medium = 1, Large = 2 };

    CloudPlatformSession();
    ~CloudPlatformSession() override;

    virtual bool Initialize();
    virtual void Uninitialize();
    virtual bool Login(bool interactive);
    virtual bool Logout();
    virtual bool IsLoggedIn();
    virtual bool ValidateSslForLogin(QList<QSslError>& errors);
    virtual QString GetUserId() const;
    virtual QString GetUserEmail() const;
    virtual QString GetLoginUserName() const;
    virtual QString GetUserFirstName() const;
    virtual QString GetUserLastName() const;

    // Cloud storage: transfers, thumbnails, listing, names, folders, trash and usage.
    virtual bool Upload(const QString& remoteName, const QString& localPath, QString& fileId, const QString& folderId,
                        const QUuid& transferId, bool hidden);
    virtual void CancelUpload(const QUuid& transferId);
    virtual void RestoreUpload();
    virtual bool Update(const QString& localPath, const QString& fileId, const QString& folderId, const QString& name);
    virtual bool Download(const QString& localPath, const QString& fileId, const QUuid& transferId, bool overwrite);
    virtual bool Download(const QString& localPath, const QUrl& url, bool);
    virtual QByteArray Download(const QUrl& url);
    virtual QImage Thumbnail(const QString& fileId, ThumbnailSize size);
    virtual QImage Thumbnail(const QString& folderId, const QStringList& suffixes, ThumbnailSize size);
    virtual bool FindFilesInFolder(const QString& folderId, const QStringList& extensions, QList<FileInfo>& files, bool recursive);
    virtual bool FindFilesInFolder(const QString& folderId, const QStringList& extensions, QStringList& names, bool recursive);
    virtual bool CreateFolder(const QString& name, QString& folderId, const QString& parentId, bool retryWithFreeName);
    virtual bool RemoveFolder(const QString& folderId, const QString& fileId, bool permanent);
    virtual bool GetTrashContentCount(long long& count);
    virtual bool EmptyTrash();
    virtual QString GetAvailableName(const QString& name, const QString& parentId, const QString& delimiter);
    virtual bool GetStorageInfo(long long& quota, long long& usage);
    virtual bool GetFileInfo(const QString& fileId, QString& name, long long& size, QString& parentId);
    virtual bool GetFileId(const QString& name, const QString& folderId, QString& fileId);
    virtual bool Rename(const QString& fileId, const QString& newName);
    virtual std::vector<FileInfo> ListFolderContents(const QString& folderId, const QString& filter);

    ServerType Server() const;
    void Server(ServerType type);
    bool IsInternetConnectionAvailable();
    bool PostLoginWorker();
    bool RestoreLoginWorker();
    QString GetStorageApiVersion() const;
    QString GetStorageServerAddr() const;

    // The storage deployment of a server type: 0 (and unknown values) 3, 1 2, 2 0.
    static int StorageDeployment(int serverType);

signals:
    void FileUploadProgress(quint64 bytes_transferred, quint64 bytes_total, QString transfer_id);
    void FileDownloadProgress(quint64 bytes_transferred, quint64 bytes_total, QString transfer_id);
    void LoggedIn();
    void LoggedOut();

private:
    // Downloads and decodes a thumbnail link; an invalid link is logged at invalidLevel.
    void LoadThumbnail(const QUrl& url, const QString& id, int invalidLevel, QImage& image);

    friend class CloudPlatformSessionPrivate;
    CloudPlatformSessionPrivate* d;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
