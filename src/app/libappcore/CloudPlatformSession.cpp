#include "app/libappcore/CloudPlatformSession.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/DeploymentSettings.h"
#include "app/libappcore/NetworkHelper.h"
#include "app/libappcore/WebServicesClientAuthenticator.h"
#include "core/ILogger.h"
#include "core/Kernel.h"
#include "platform/kobaweb/Kobaweb.h"
#include "platform/webservices/WebServices.h"
#include "platform/webservices/WebServicesUI.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QReadWriteLock>
#include <QSslError>
#include <QStandardPaths>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <vector>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {

std::atomic<bool> wasConnectionLost{false};

void Log(Zenthor::Core::EZvmLogLevel level, const wchar_t* text)
{
    if (auto* logger = ApplicationService::GetInstance()->Kernel()->Logger()) logger->Log(level, L"%ls", text);
}

bool OnApplicationThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs a function on the global pool at most once per interval; callers wait for the
// latest result.
template <typename T>
class ThrottledTask
{
public:
    ThrottledTask(long long interval, std::function<T()> function) : mInterval(interval), mFunction(std::move(function)) {}

    T Result()
    {
        if (!mFuture.isRunning() && (mLastRun.isNull() || mLastRun.msecsTo(QDateTime::currentDateTime()) >= mInterval)) {
            if (mLock.tryLockForWrite()) {
                mFuture = QtConcurrent::run([this] {
                    const T value = mFunction ? mFunction() : T();
                    mLastRun = QDateTime::currentDateTime();
                    return value;
                });
                mLock.unlock();
            }
        }
        QReadLocker lock(&mLock);
        mFuture.waitForFinished();
        return mFuture.result();
    }

private:
    long long mInterval;
    std::function<T()> mFunction;
    QDateTime mLastRun;
    QFuture<T> mFuture;
    QReadWriteLock mLock;
};

using UserGetter = int (Quarvel::WebServices::WebServicesManager::*)(wchar_t*, int) const;

QString GetUserInfo(UserGetter getter)
{
    auto* manager = Quarvel::WebServices::WebServicesManager::GetInstance();
    const int n = (manager->*getter)(nullptr, 0);
    if (n < 1) return QString();
    std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1, L'\0');
    (manager->*getter)(buffer.data(), n + 1);
    return QString::fromWCharArray(buffer.data(), -1);
}

} // namespace

class CloudPlatformSessionPrivate
{
public:
    class LoginStatusAccessLock
    {
    public:
        virtual ~LoginStatusAccessLock() = default;
        QReadWriteLock lock;
    };

    CloudPlatformSessionPrivate() : mConnectionCheck(5000, &CloudPlatformSessionPrivate::IsInternetConnectionAvailable) {}
    // The disk cache belongs to the manager and goes with it.
    ~CloudPlatformSessionPrivate() { mpNetworkManager->deleteLater(); }

    static bool IsInternetConnectionAvailable() { return true; }
    static int SignRequest(const char* url, const char* method, void* context, void (*done)(const char*, void*));

    // Try-lock on the application's thread (never blocks widgets), blocking elsewhere.
    static bool LockForWrite(QReadWriteLock& lock)
    {
        if (OnApplicationThread()) return lock.tryLockForWrite();
        lock.lockForWrite();
        return true;
    }
    static bool LockForRead(QReadWriteLock& lock)
    {
        if (OnApplicationThread()) return lock.tryLockForRead();
        lock.lockForRead();
        return true;
    }

    void OpenStorageSession()
    {
        const int deployment = CloudPlatformSession::StorageDeployment(mServerType);
        const char* address = Kobaweb_Auth_getServerAddress(deployment);
        // A handle from an earlier attempt is closed, not leaked.
        if (mStorageSessionId >= 0) Kobaweb_Auth_closeSession(mStorageSessionId);
        mStorageSessionId = Kobaweb_Auth_openExternalSession(&CloudPlatformSessionPrivate::SignRequest, address);
        if (mStorageSessionId >= 0) Quarvel::WebServices::WebServicesManager::GetInstance()->RestoreLogin();
    }

    LoginStatusAccessLock mLoginStatusLock;
    QNetworkAccessManager* mpNetworkManager = new QNetworkAccessManager;
    QNetworkDiskCache* mpNetworkCache = new QNetworkDiskCache(mpNetworkManager);
    long mStorageSessionId = -1;
    CloudPlatformSession::ServerType mServerType = CloudPlatformSession::Production;
    ThrottledTask<bool> mConnectionCheck;
    QList<QUuid> mCancelledUploads;
    QReadWriteLock mCancelLock;
};

int CloudPlatformSessionPrivate::SignRequest(const char* url, const char* method, void* context, void (*done)(const char*, void*))
{
    const QString target = QString::fromUtf8(url ? url : "");
    const QString verb = QString::fromUtf8(method ? method : "");
    using namespace Quarvel::WebServices;
    HttpMethod value = HttpGet;
    if (verb == "POST")
        value = HttpPost;
    else if (verb == "PUT")
        value = HttpPut;
    else if (verb == "DELETE")
        value = HttpDelete;
    wchar_t* signature = WebServicesManager::GetInstance()->SignRequest(target.toStdWString().c_str(), nullptr, 0, value, ParsingQuery,
                                                                        nullptr, nullptr, &WebServicesClientAuthenticator);
    const QByteArray text = (target + (signature ? QString::fromWCharArray(signature) : QString())).toUtf8();
    if (done) done(text.constData(), context);
    const bool signedOk = signature != nullptr;
    delete[] signature;
    return signedOk ? 1 : -1;
}

CloudPlatformSession::CloudPlatformSession() : QObject(nullptr), d(new CloudPlatformSessionPrivate) {}

CloudPlatformSession::~CloudPlatformSession()
{
    CloudPlatformSession::Uninitialize();
    delete d;
}

int CloudPlatformSession::StorageDeployment(int serverType)
{
    switch (serverType) {
    case Staging: return 2;
    case Other: return 0;
    default: return 3;
    }
}

CloudPlatformSession::ServerType CloudPlatformSession::Server() const { return d->mServerType; }
void CloudPlatformSession::Server(ServerType type) { d->mServerType = type; }

bool CloudPlatformSession::Initialize()
{
    d->mpNetworkCache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    d->mpNetworkManager->setCache(d->mpNetworkCache);
    if (!Quarvel::WebServicesUI::WebServicesUIManager::Initialize()) return false;

    DeploymentSettings settings;
    if (!settings.Load(DeploymentSettings::ConfiguredPath())) {
        Log(Zenthor::Core::ZvmLogError, L"The cloud deployment settings cannot be read");
        return false;
    }
    const int type = (d->mServerType == Staging || d->mServerType == Other) ? d->mServerType : 0;
    const QString n = QString::number(type);
    const QString consumerKey = settings.Value("consumerkey" + n), consumerSecret = settings.Value("consumersecret" + n);
    const QString signIn = settings.Value("signinaddress" + n), clientKey = settings.Value("clientkey");
    const QByteArray storageAuth = settings.Value("storageauthaddress" + n).toUtf8(), storage = settings.Value("storageaddress" + n).toUtf8();
    if (consumerKey.isEmpty() || consumerSecret.isEmpty() || signIn.isEmpty() || clientKey.isEmpty()
        || Kobaweb_Config_setServerAddresses(StorageDeployment(type), storageAuth.constData(), storage.constData()) != 1) {
        Log(Zenthor::Core::ZvmLogError, L"The cloud deployment settings are incomplete");
        return false;
    }
    SetClientAuthenticatorKey(clientKey.toLatin1());

    Quarvel::WebServices::WebServicesConfiguration configuration;
    configuration.SetServer(static_cast<Quarvel::WebServices::Server>(type));
    configuration.SetConsumerKey(consumerKey.toStdWString().c_str());
    configuration.SetConsumerSecret(consumerSecret.toStdWString().c_str());
    configuration.SetProductLineCode(L"ProjectVeskaro");
    configuration.SetServerAddress(signIn);
    configuration.SetClientKey(clientKey);
    configuration.SetTokenFile(settings.Value("tokenfile"));
    return Quarvel::WebServices::WebServicesManager::GetInstance()->SetConfiguration(configuration);
}

void CloudPlatformSession::Uninitialize()
{
    if (d->mStorageSessionId >= 0) {
        Kobaweb_Auth_closeSession(d->mStorageSessionId);
        d->mStorageSessionId = -1;
    }
}

bool CloudPlatformSession::Login(bool interactive)
{
    using Quarvel::WebServices::WebServicesManager;
    using Quarvel::WebServicesUI::WebServicesUIManager;
    if (IsLoggedIn()) return true;
    if (!QCoreApplication::instance()) return false;
    QReadWriteLock& lock = d->mLoginStatusLock.lock;
    if (!CloudPlatformSessionPrivate::LockForWrite(lock)) return false;
    Log(Zenthor::Core::ZvmLogDebug, L"Lock for login.");
    d->OpenStorageSession();
    if (!WebServicesManager::GetInstance()->IsLoggedIn()) {
        const bool shown = interactive && !WebServicesUIManager::GetInstance()->IsLoginInProgress()
            && WebServicesUIManager::GetInstance()->Login();
        if (!shown) {
            Log(Zenthor::Core::ZvmLogDebug, L"Unlock for login.");
            lock.unlock();
            return false;
        }
    }
    QFutureWatcher<bool> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([this] { return PostLoginWorker(); }));
    if (!watcher.isFinished()) loop.exec();
    const bool result = watcher.future().result();
    Log(Zenthor::Core::ZvmLogDebug, L"Unlock for login.");
    lock.unlock();
    if (result) {
        emit LoggedIn();
        return true;
    }
    Log(Zenthor::Core::ZvmLogDebug, L"Error when signing in: ");
    return false;
}

bool CloudPlatformSession::PostLoginWorker()
{
    auto* manager = Quarvel::WebServices::WebServicesManager::GetInstance();
    if (!manager->IsLoggedIn()) return false;
    manager->InvalidateCache(Quarvel::WebServices::CacheUser);
    if (Kobaweb_Auth_completeLogin(d->mStorageSessionId, nullptr, nullptr) < 0) {
        manager->Logout();
        return false;
    }
    return true;
}

bool CloudPlatformSession::RestoreLoginWorker()
{
    d->OpenStorageSession();
    if (d->mStorageSessionId < 0) return false;
    return Quarvel::WebServices::WebServicesManager::GetInstance()->RestoreLogin();
}

bool CloudPlatformSession::Logout()
{
    if (!Quarvel::WebServices::WebServicesManager::GetInstance()->IsLoggedIn()) return true;
    if (d->mStorageSessionId >= 0) {
        Kobaweb_Auth_closeSession(d->mStorageSessionId);
        d->mStorageSessionId = -1;
    }
    if (!QCoreApplication::instance()) return false;
    QReadWriteLock& lock = d->mLoginStatusLock.lock;
    if (!CloudPlatformSessionPrivate::LockForWrite(lock)) return false;
    Log(Zenthor::Core::ZvmLogDebug, L"Lock for logout.");
    const bool done = Quarvel::WebServicesUI::WebServicesUIManager::GetInstance()->Logout();
    lock.unlock();
    Log(Zenthor::Core::ZvmLogDebug, L"Unlock for logout.");
    if (done) emit LoggedOut();
    return done;
}

bool CloudPlatformSession::IsLoggedIn()
{
    using Quarvel::WebServices::WebServicesManager;
    if (!QCoreApplication::instance()) return false;
    QReadWriteLock& lock = d->mLoginStatusLock.lock;
    if (!CloudPlatformSessionPrivate::LockForRead(lock)) return false;
    bool result = false;
    if (!IsInternetConnectionAvailable()) {
        wasConnectionLost = true;
    } else {
        if (wasConnectionLost.exchange(false)) WebServicesManager::GetInstance()->RefreshToken(false);
        result = WebServicesManager::IsInitialized() && WebServicesManager::GetInstance()->IsLoginValid()
            && Kobaweb_Auth_isUserLoggedIn(d->mStorageSessionId) == 1;
    }
    lock.unlock();
    return result;
}

bool CloudPlatformSession::IsInternetConnectionAvailable() { return d->mConnectionCheck.Result(); }

bool CloudPlatformSession::ValidateSslForLogin(QList<QSslError>& errors)
{
    const QUrl url(QString::fromUtf8(Kobaweb_Auth_getServerAddress(StorageDeployment(d->mServerType))));
    return NetworkHelper::ValidateSslConnection(url, errors, 5000);
}

QString CloudPlatformSession::GetUserId() const { return GetUserInfo(&Quarvel::WebServices::WebServicesManager::GetUserId); }
QString CloudPlatformSession::GetUserEmail() const { return GetUserInfo(&Quarvel::WebServices::WebServicesManager::GetUserEmail); }
QString CloudPlatformSession::GetLoginUserName() const
{
    return GetUserInfo(&Quarvel::WebServices::WebServicesManager::GetLoginUserName);
}
QString CloudPlatformSession::GetUserFirstName() const
{
    return GetUserInfo(&Quarvel::WebServices::WebServicesManager::GetUserFirstName);
}
QString CloudPlatformSession::GetUserLastName() const { return GetUserInfo(&Quarvel::WebServices::WebServicesManager::GetUserLastName); }

QString CloudPlatformSession::GetStorageApiVersion() const { return QStringLiteral("v1"); }
QString CloudPlatformSession::GetStorageServerAddr() const
{
    return QString::fromUtf8(Kobaweb_Storage_getServerAddress(StorageDeployment(d->mServerType)));
}

// ---- cloud storage: not available yet; every operation reports failure.

namespace {
void StorageUnavailable(const wchar_t* operation)
{
    if (auto* logger = ApplicationService::GetInstance()->Kernel()->Logger())
        logger->Log(Zenthor::Core::ZvmLogWarning, L"Cloud storage operation %ls is not available", operation);
}
} // namespace

bool CloudPlatformSession::Upload(const QString&, const QString&, QString&, const QString&, const QUuid&, bool)
{
    StorageUnavailable(L"Upload");
    return false;
}
void CloudPlatformSession::CancelUpload(const QUuid& transferId)
{
    QWriteLocker lock(&d->mCancelLock);
    if (!d->mCancelledUploads.contains(transferId)) d->mCancelledUploads.append(transferId);
}
void CloudPlatformSession::RestoreUpload()
{
    QWriteLocker lock(&d->mCancelLock);
    d->mCancelledUploads.clear();
}
bool CloudPlatformSession::Update(const QString&, const QString&, const QString&, const QString&)
{
    StorageUnavailable(L"Update");
    return false;
}
bool CloudPlatformSession::Download(const QString&, const QString&, const QUuid&, bool)
{
    StorageUnavailable(L"Download");
    return false;
}
bool CloudPlatformSession::Download(const QString&, const QUrl&, bool)
{
    StorageUnavailable(L"Download");
    return false;
}
QByteArray CloudPlatformSession::Download(const QUrl&)
{
    StorageUnavailable(L"Download");
    return QByteArray();
}
QImage CloudPlatformSession::Thumbnail(const QString&, ThumbnailSize)
{
    StorageUnavailable(L"Thumbnail");
    return QImage();
}
QImage CloudPlatformSession::Thumbnail(const QString&, const QStringList&, ThumbnailSize)
{
    StorageUnavailable(L"Thumbnail");
    return QImage();
}
bool CloudPlatformSession::FindFilesInFolder(const QString&, const QStringList&, QList<FileInfo>&, bool)
{
    StorageUnavailable(L"FindFilesInFolder");
    return false;
}
bool CloudPlatformSession::FindFilesInFolder(const QString&, const QStringList&, QStringList&, bool)
{
    StorageUnavailable(L"FindFilesInFolder");
    return false;
}
bool CloudPlatformSession::CreateFolder(const QString&, QString&, const QString&, bool)
{
    StorageUnavailable(L"CreateFolder");
    return false;
}
bool CloudPlatformSession::RemoveFolder(const QString&, const QString&, bool)
{
    StorageUnavailable(L"RemoveFolder");
    return false;
}
bool CloudPlatformSession::GetTrashContentCount(long long&)
{
    StorageUnavailable(L"GetTrashContentCount");
    return false;
}
bool CloudPlatformSession::EmptyTrash()
{
    StorageUnavailable(L"EmptyTrash");
    return false;
}
QString CloudPlatformSession::GetAvailableName(const QString&, const QString&, const QString&)
{
    StorageUnavailable(L"GetAvailableName");
    return QString();
}
bool CloudPlatformSession::GetStorageInfo(long long&, long long&)
{
    StorageUnavailable(L"GetStorageInfo");
    return false;
}
bool CloudPlatformSession::GetFileInfo(const QString&, QString&, long long&, QString&)
{
    StorageUnavailable(L"GetFileInfo");
    return false;
}
bool CloudPlatformSession::GetFileId(const QString&, const QString&, QString&)
{
    StorageUnavailable(L"GetFileId");
    return false;
}
bool CloudPlatformSession::Rename(const QString&, const QString&)
{
    StorageUnavailable(L"Rename");
    return false;
}
std::vector<FileInfo> CloudPlatformSession::ListFolderContents(const QString&, const QString&)
{
    StorageUnavailable(L"ListFolderContents");
    return {};
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
