#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/applog_p.h"

#include "common/XmlDepth.h"
#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/DeploymentSettings.h"
#include "app/libappcore/NetworkHelper.h"
#include "app/libappcore/WebServicesClientAuthenticator.h"
#include "common/imageio/PngChunks.h"
#include "core/ILogger.h"
#include "core/Kernel.h"
#include "platform/kobaweb/Kobaweb.h"
#include "platform/webservices/WebServices.h"
#include "platform/webservices/WebServicesUI.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QNetworkReply>
#include <QFileInfo>
#include <QMutex>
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
#include <QUrl>

#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <sstream>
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
    ~CloudPlatformSessionPrivate()
    {
        if (mpNetworkManager) mpNetworkManager->deleteLater();
    }

    static bool IsInternetConnectionAvailable() { return true; }
    static int UpdateUploadProgress(void* context, unsigned long, unsigned long, unsigned long long transferred, unsigned long long total);
    static int UpdateDownloadProgress(void* context, unsigned long, unsigned long, unsigned long long transferred,
                                      unsigned long long total);
    bool IsUploadingCanceling(const QUuid& transferId);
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
    // Made when the session starts: a network manager starts Qt's network polling thread, which
    // a process that stops before the session starts would race at its exit.
    QNetworkAccessManager* mpNetworkManager = nullptr;
    QNetworkDiskCache* mpNetworkCache = nullptr;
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
    if (!d->mpNetworkManager) {
        d->mpNetworkManager = new QNetworkAccessManager;
        d->mpNetworkCache = new QNetworkDiskCache(d->mpNetworkManager);
    }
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
    // An address that is not https stops the start with its name and where it is set.
    for (const QString& address : {signIn, QString::fromUtf8(storageAuth), QString::fromUtf8(storage)}) {
        const QUrl url(address);
        if (!address.isEmpty() && (url.scheme() != QLatin1String("https") || url.host().isEmpty()))
            throw std::runtime_error(QStringLiteral("The cloud address \"%1\" in %2 is refused: only https addresses are used.")
                                         .arg(address, QDir::toNativeSeparators(DeploymentSettings::ConfiguredPath()))
                                         .toStdString());
    }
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
// ---- cloud storage: end points, listing, names and folders

namespace {

template <typename... Args>
void SessionLogF(Zenthor::Core::EZvmLogLevel level, const wchar_t* format, const Args&... texts)
{
    if (auto* logger = ApplicationService::GetInstance()->Kernel()->Logger()) logger->Log(level, format, texts.toStdWString().c_str()...);
}

class KobawebStorageEndPoint
{
public:
    KobawebStorageEndPoint(long sessionId, int deployment, const QString& service)
    {
        QMutexLocker lock(&create_endpoint_mutex);
        mHandle = Kobaweb_Storage_createEndPoint(sessionId, Kobaweb_Storage_getServerAddress(deployment), nullptr,
                                                 service.toUtf8().constData(), nullptr, nullptr);
        if (mHandle < 0) SessionLogF(Zenthor::Core::ZvmLogError, L"Could not create storage end-point (service='%ls')!", service);
    }
    virtual ~KobawebStorageEndPoint()
    {
        QMutexLocker lock(&create_endpoint_mutex);
        Kobaweb_Storage_destroyEndPoint(mHandle);
        mHandle = -1;
    }
    long Handle() const { return mHandle; }
    bool IsValid() const { return mHandle >= 0; }

private:
    static QMutex create_endpoint_mutex;
    long mHandle = -1;
};

QMutex KobawebStorageEndPoint::create_endpoint_mutex;

struct NodeDescription {
    QString id;
    QString name;
    QString parentId;
    long long size = 0;
    bool isFolder = true;
    QStringList thumbnails;
};

void DescribeNodes(void* context, unsigned long, unsigned long, const char* s1, const char* s2, const char*, const char* s4,
                   const char* s5, const char*, const char*, const char*, const char*, const char*, const char* s11,
                   unsigned long long size)
{
    if (!context) return;
    NodeDescription node;
    node.id = QString::fromUtf8(s4);
    node.name = QString::fromUtf8(s2);
    node.parentId = QString::fromUtf8(s5);
    node.size = static_cast<long long>(size);
    node.isFolder = !s11 || !*s11;
    // The property tree recurses once per level: a description nested too deeply gives no thumbnail.
    if (s1 && *s1 && XmlWithinDepth(QByteArray(s1))) {
        try {
            std::istringstream stream(QString::fromUtf8(s1).toStdString());
            boost::property_tree::ptree tree;
            boost::property_tree::read_xml(stream, tree);
            if (auto links = tree.get_child_optional("File.Links")) {
                for (const auto& child : *links) {
                    if (child.first == "<xmlattr>") continue;
                    if (child.second.get<std::string>("<xmlattr>.rel", std::string()) != "thumbnail") continue;
                    if (auto href = child.second.get_optional<std::string>("<xmlattr>.href"))
                        node.thumbnails << QString::fromStdString(*href);
                }
            }
        } catch (const boost::property_tree::ptree_error&) {
            node.thumbnails.clear();
        }
    }
    static_cast<std::vector<NodeDescription>*>(context)->push_back(node);
}

void ContentCreated(void* context, unsigned long, unsigned long, const char*, const char*, const char*, const char* s4,
                    const char*, const char*, const char*, const char*, const char*, const char*, const char*, unsigned long long)
{
    if (context) *static_cast<QString*>(context) = QString::fromLatin1(s4);
}

std::vector<NodeDescription>* ListContents(KobawebStorageEndPoint& endPoint, const QString& folderId, const QString& filter)
{
    if (!endPoint.IsValid()) return nullptr;
    auto* nodes = new std::vector<NodeDescription>;
    const QByteArray folder = folderId.toUtf8();
    const int result = filter.isEmpty()
        ? Kobaweb_Storage_listContents(endPoint.Handle(), folder.constData(), &DescribeNodes, nodes)
        : Kobaweb_Storage_listFilteredContents(endPoint.Handle(), folder.constData(), &DescribeNodes, nodes, filter.toUtf8().constData());
    if (result < 0) {
        SessionLogF(Zenthor::Core::ZvmLogDebug, L"Failed to list folder '%ls' (filter=%ls)", folderId, filter);
        delete nodes;
        return nullptr;
    }
    return nodes;
}

} // namespace

std::vector<FileInfo> CloudPlatformSession::ListFolderContents(const QString& folderId, const QString& filter)
{
    std::vector<FileInfo> result;
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    std::unique_ptr<std::vector<NodeDescription>> nodes(ListContents(endPoint, folderId, filter));
    if (!nodes) return result;
    for (const NodeDescription& node : *nodes) {
        FileInfo info;
        info.id = node.id;
        info.name = node.name;
        info.size = node.size;
        info.parentId = node.parentId;
        info.isFolder = node.isFolder;
        info.thumbnailUrl = node.thumbnails.isEmpty() ? QString("") : node.thumbnails.value(2, node.thumbnails.last());
        result.push_back(info);
    }
    return result;
}

bool CloudPlatformSession::FindFilesInFolder(const QString& folderId, const QStringList& extensions, QList<FileInfo>& files, bool recursive)
{
    files.clear();
    CloudPlatformSession* current = ApplicationService::GetInstance()->CloudSession();
    const std::vector<FileInfo> entries = (current ? current : this)->ListFolderContents(folderId, QString(""));
    for (const FileInfo& entry : entries) {
        if (recursive && entry.isFolder) {
            QList<FileInfo> inner;
            if (!FindFilesInFolder(entry.id, extensions, inner, true)) return false;
            files += inner;
            continue;
        }
        for (const QString& extension : extensions) {
            if (!entry.name.contains(extension, Qt::CaseInsensitive)) continue;
            qCDebug(appDebug) << "File file with extension" << extension << "-" << entry.name;
            files.append(entry);
        }
    }
    return true;
}

bool CloudPlatformSession::FindFilesInFolder(const QString& folderId, const QStringList& extensions, QStringList& names, bool recursive)
{
    QList<FileInfo> files;
    if (!FindFilesInFolder(folderId, extensions, files, recursive)) return false;
    names.clear();
    for (const FileInfo& file : files) names << file.name;
    return true;
}

QString CloudPlatformSession::GetAvailableName(const QString& name, const QString& parentId, const QString& delimiter)
{
    if (name.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Remote folder name not specified.");
        return QString();
    }
    if (delimiter.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Sequence delimeter not specified.");
        return QString();
    }
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    std::unique_ptr<std::vector<NodeDescription>> nodes(ListContents(endPoint, parentId, QString()));
    if (!nodes) return QString();
    if (nodes->empty()) return name;

    QString base = QFileInfo(name).completeBaseName();
    const QString suffix = name.mid(base.size());
    unsigned int counter = 1;
    const int at = base.lastIndexOf(delimiter, -2, Qt::CaseSensitive);
    if (at >= 0) {
        bool ok = false;
        const unsigned int n = base.mid(at + delimiter.size()).toUInt(&ok, 10);
        if (ok && n >= 1 && n <= 511) {
            base = base.left(at);
            counter = n + 1;
        }
    }
    auto taken = [&nodes](const QString& candidate) {
        for (const NodeDescription& node : *nodes)
            if (node.name.compare(candidate, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    QString candidate = name;
    for (;;) {
        if (counter > 512) return QString();
        if (!taken(candidate)) return candidate;
        candidate = QString("%1%2%3%4").arg(base, delimiter, QString::number(counter), suffix);
        ++counter;
    }
}

bool CloudPlatformSession::CreateFolder(const QString& name, QString& folderId, const QString& parentId, bool retryWithFreeName)
{
    SessionLogF(Zenthor::Core::ZvmLogDebug, L"Create folder: '%ls'", name);
    folderId = QString();
    if (name.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Remote folder name not specified.");
        return false;
    }
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    if (!endPoint.IsValid()) return false;
    const QByteArray parent = parentId.toUtf8();
    int result = Kobaweb_Storage_createFolder(endPoint.Handle(), parent.constData(), name.toUtf8().constData(), &ContentCreated, &folderId);
    if (result != 1 && retryWithFreeName) {
        const QString freeName = GetAvailableName(name, parentId, " ");
        result = Kobaweb_Storage_createFolder(endPoint.Handle(), parent.constData(), freeName.toUtf8().constData(), &ContentCreated, &folderId);
        SessionLogF(Zenthor::Core::ZvmLogDebug, L"Retrying create folder: '%ls'", freeName);
    }
    if (result == 1) {
        SessionLogF(Zenthor::Core::ZvmLogDebug, L"Created folder (id='%ls').", folderId);
        return true;
    }
    Log(Zenthor::Core::ZvmLogDebug, L"Create folder failed!");
    return false;
}

bool CloudPlatformSession::RemoveFolder(const QString& folderId, const QString& fileId, bool permanent)
{
    if (folderId.isEmpty() && fileId.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Remote folder id and file id not specified.");
        return false;
    }
    const bool file = !fileId.isEmpty();
    if (file)
        SessionLogF(Zenthor::Core::ZvmLogDebug, L"Remove file: '%ls'", fileId);
    else
        SessionLogF(Zenthor::Core::ZvmLogDebug, L"Remove folder: '%ls'", folderId);
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    if (!endPoint.IsValid()) return false;
    const int result = Kobaweb_Storage_remove(endPoint.Handle(), folderId.toUtf8().constData(), fileId.toUtf8().constData(), permanent ? 0 : 1);
    if (result == 1) {
        if (file)
            SessionLogF(Zenthor::Core::ZvmLogDebug, L"Removed file (id='%ls').", fileId);
        else
            SessionLogF(Zenthor::Core::ZvmLogDebug, L"Removed folder (id='%ls').", folderId);
        return true;
    }
    Log(Zenthor::Core::ZvmLogDebug, file ? L"Remove file failed!" : L"Remove folder failed!");
    return false;
}

bool CloudPlatformSession::GetFileInfo(const QString& fileId, QString& name, long long& size, QString& parentId)
{
    SessionLogF(Zenthor::Core::ZvmLogDebug, L"Get file info: '%ls'", fileId);
    name = QString();
    parentId = QString();
    size = 0;
    if (fileId.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Remote file id not specified.");
        return false;
    }
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    if (!endPoint.IsValid()) return false;
    std::vector<NodeDescription> nodes;
    if (Kobaweb_Storage_getFileInfo(endPoint.Handle(), fileId.toUtf8().constData(), &DescribeNodes, &nodes) != 1 || nodes.empty())
        return false;
    name = nodes.front().name;
    size = nodes.front().size;
    parentId = nodes.front().parentId;
    return true;
}

bool CloudPlatformSession::GetFileId(const QString& name, const QString& folderId, QString& fileId)
{
    SessionLogF(Zenthor::Core::ZvmLogDebug, L"Get file id: '%ls'", name);
    fileId = QString();
    if (name.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Remote file name not specified.");
        return false;
    }
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    if (!endPoint.IsValid()) return false;
    std::unique_ptr<std::vector<NodeDescription>> nodes(ListContents(endPoint, folderId, QString()));
    if (!nodes) return false;
    for (const NodeDescription& node : *nodes) {
        if (node.name == name) {
            fileId = node.id;
            return true;
        }
    }
    return false;
}

bool CloudPlatformSession::Rename(const QString& fileId, const QString& newName)
{
    SessionLogF(Zenthor::Core::ZvmLogDebug, L"Renaming: '%ls' -> '%ls'", fileId, newName);
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    if (!endPoint.IsValid()) return false;
    return Kobaweb_Storage_updateFile(endPoint.Handle(), nullptr, fileId.toUtf8().constData(), newName.toUtf8().constData(), nullptr,
                                      nullptr, nullptr, 2, nullptr, nullptr, nullptr, nullptr, nullptr) == 1;
}

// ---- cloud storage: transfers, thumbnails, trash and usage

namespace {

struct TransferContext {
    QUuid transferId;
    CloudPlatformSession* session = nullptr;
};

void LogBytes(const wchar_t* format, unsigned long long bytes)
{
    if (auto* logger = ApplicationService::GetInstance()->Kernel()->Logger()) logger->Log(Zenthor::Core::ZvmLogDebug, format, bytes);
}

// A server-given link is fetched only over https from the storage host.
bool IsStorageLink(const QUrl& url, const QString& storageAddress)
{
    const QUrl storage(storageAddress);
    return url.isValid() && url.scheme() == "https" && storage.scheme() == "https" && !url.host().isEmpty()
        && url.host().compare(storage.host(), Qt::CaseInsensitive) == 0 && url.port(443) == storage.port(443);
}

// A new file next to path (exclusive, 0600) that is renamed over path once complete.
QString NewSiblingPath(const QString& path)
{
    return QFileInfo(path).dir().filePath("." + QFileInfo(path).fileName() + "." + QUuid::createUuid().toString(QUuid::Id128) + ".part");
}

int SelectedLink(int size, int count) { return size >= 0 && size < count ? size : count - 1; }

QStringList ThumbnailLinks(KobawebStorageEndPoint& endPoint, const QString& fileId)
{
    if (!endPoint.IsValid()) return {};
    std::vector<NodeDescription> nodes;
    if (Kobaweb_Storage_getFileInfo(endPoint.Handle(), fileId.toUtf8().constData(), &DescribeNodes, &nodes) != 1 || nodes.empty())
        return {};
    return nodes.front().thumbnails;
}

} // namespace

int CloudPlatformSessionPrivate::UpdateUploadProgress(void* context, unsigned long, unsigned long, unsigned long long transferred,
                                                      unsigned long long total)
{
    auto* transfer = static_cast<TransferContext*>(context);
    if (transfer && transfer->session && !transfer->transferId.isNull()) {
        CloudPlatformSessionPrivate* d = transfer->session->d;
        if (d->IsUploadingCanceling(transfer->transferId)) {
            QWriteLocker lock(&d->mCancelLock);
            d->mCancelledUploads.removeAll(transfer->transferId);
            return 1;
        }
        emit transfer->session->FileUploadProgress(transferred, total, transfer->transferId.toString());
    }
    if (transferred == total) LogBytes(L"Uploaded: %llu bytes", transferred);
    return 0;
}

int CloudPlatformSessionPrivate::UpdateDownloadProgress(void* context, unsigned long, unsigned long, unsigned long long transferred,
                                                        unsigned long long total)
{
    auto* transfer = static_cast<TransferContext*>(context);
    if (transfer && transfer->session && !transfer->transferId.isNull())
        emit transfer->session->FileDownloadProgress(transferred, total, transfer->transferId.toString());
    if (transferred == total) LogBytes(L"Downloaded: %llu bytes", transferred);
    return 0;
}

bool CloudPlatformSessionPrivate::IsUploadingCanceling(const QUuid& transferId)
{
    QReadLocker lock(&mCancelLock);
    return mCancelledUploads.contains(transferId);
}

bool CloudPlatformSession::Upload(const QString& remoteName, const QString& localPath, QString& fileId, const QString& folderId,
                                  const QUuid& transferId, bool hidden)
{
    SessionLogF(Zenthor::Core::ZvmLogDebug, L"Uploading: '%ls' -> '%ls'", localPath, remoteName);
    fileId = QString();
    if (localPath.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Local file path not specified.");
        return false;
    }
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    if (!endPoint.IsValid()) return false;
    auto context = std::make_shared<TransferContext>(TransferContext{transferId, this});
    const QByteArray path = localPath.toUtf8(), name = remoteName.toUtf8();
    const char* paths[] = {path.constData()};
    const char* names[] = {name.constData()};
    const char* headers[] = {"x-vnt-visibility:hide"};
    const int result = Kobaweb_Storage_uploadFiles(endPoint.Handle(), folderId.toUtf8().constData(), paths, remoteName.isEmpty() ? nullptr : names,
                                                   hidden ? headers : nullptr, 1, context.get(),
                                                   &CloudPlatformSessionPrivate::UpdateUploadProgress, &fileId, &ContentCreated);
    if (result == 1) {
        SessionLogF(Zenthor::Core::ZvmLogDebug, L"Uploaded file (id='%ls').", fileId);
        return true;
    }
    Log(Zenthor::Core::ZvmLogDebug, L"Upload failed!");
    return false;
}

bool CloudPlatformSession::Update(const QString& localPath, const QString& fileId, const QString& folderId, const QString& name)
{
    SessionLogF(Zenthor::Core::ZvmLogDebug, L"Updating: '%ls'", fileId);
    if (localPath.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Local file path not specified.");
        return false;
    }
    if (folderId.isEmpty() || fileId.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Remote folder id or file id not specified.");
        return false;
    }
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    if (!endPoint.IsValid()) return false;
    const int result = Kobaweb_Storage_updateFile(endPoint.Handle(), folderId.toUtf8().constData(), fileId.toUtf8().constData(),
                                                  name.toUtf8().constData(), nullptr, nullptr, nullptr, 2, localPath.toUtf8().constData(),
                                                  nullptr, nullptr, nullptr, nullptr);
    if (result == 1) {
        SessionLogF(Zenthor::Core::ZvmLogDebug, L"Updated file (id='%ls').", fileId);
        return true;
    }
    Log(Zenthor::Core::ZvmLogDebug, L"Update failed!");
    return false;
}

bool CloudPlatformSession::Download(const QString& localPath, const QString& fileId, const QUuid& transferId, bool overwrite)
{
    SessionLogF(Zenthor::Core::ZvmLogDebug, L"Downloading: '%ls' -> '%ls'", fileId, localPath);
    if (fileId.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Remote file-id not specified.");
        return false;
    }
    if (localPath.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Local file path not specified.");
        return false;
    }
    if (QFileInfo::exists(localPath) && !overwrite) {
        Log(Zenthor::Core::ZvmLogError, L"File exists at local file path.");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(localPath).absolutePath())) {
        Log(Zenthor::Core::ZvmLogError, L"Failed to create output directory.");
        return false;
    }
    KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
    if (!endPoint.IsValid()) return false;
    // The old file stays until the new one is complete.
    const QString partial = NewSiblingPath(localPath);
    auto context = std::make_shared<TransferContext>(TransferContext{transferId, this});
    int result = Kobaweb_Storage_downloadFileById(endPoint.Handle(), fileId.toUtf8().constData(),
                                                  QFileInfo(partial).dir().path().toUtf8().constData(),
                                                  QFileInfo(partial).fileName().toUtf8().constData(), context.get(),
                                                  &CloudPlatformSessionPrivate::UpdateDownloadProgress, nullptr, &ContentCreated);
    // A failed download has already removed what it wrote; only a complete one left unrenamed
    // is ours to remove.
    if (result == 1 && ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(localPath).constData()) != 0) {
        QFile::remove(partial);
        result = -1;
    }
    if (result != 1) Log(Zenthor::Core::ZvmLogDebug, L"Download failed!");
    return result == 1;
}

QByteArray CloudPlatformSession::Download(const QUrl& url)
{
    if (!d->mpNetworkManager || !IsStorageLink(url, GetStorageServerAddr())) {
        SessionLogF(Zenthor::Core::ZvmLogError, L"Failed to download: '%ls'", url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        return QByteArray();
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = d->mpNetworkManager->get(request);
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBytes) reply->abort();
    });
    QByteArray body;
    if (NetworkHelper::WaitForFinished(reply, nullptr) && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2)
        body = reply->read(kMaxBytes);
    else
        SessionLogF(Zenthor::Core::ZvmLogError, L"Failed to download: '%ls'", url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    delete reply;
    return body;
}

bool CloudPlatformSession::Download(const QString& localPath, const QUrl& url, bool)
{
    const QString partial = NewSiblingPath(localPath);
    const int fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const QByteArray body = Download(url);
    bool ok = !body.isEmpty() && ::write(fd, body.constData(), static_cast<size_t>(body.size())) == body.size();
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(localPath).constData()) == 0;
    if (!ok) QFile::remove(partial);
    return ok;
}

void CloudPlatformSession::LoadThumbnail(const QUrl& url, const QString& id, int invalidLevel, QImage& image)
{
    if (url.isValid()) {
        const QByteArray body = Download(url);
        // A damaged PNG could make the reader reserve what a chunk claims before the size is known.
        if (!body.isEmpty() && Quarvel::Dorimund::IO::PngChunksAreSound(reinterpret_cast<const unsigned char*>(body.constData()),
                                                                        std::size_t(body.size())))
            image.loadFromData(body);
    } else {
        SessionLogF(static_cast<Zenthor::Core::EZvmLogLevel>(invalidLevel), L"Invalid thumbnail URL '%ls' for: '%ls'.", url.toString(QUrl::RemoveQuery), id);
    }
}

QImage CloudPlatformSession::Thumbnail(const QString& fileId, ThumbnailSize size)
{
    SessionLogF(Zenthor::Core::ZvmLogDebug, L"Downloading thumbnail: '%ls'", fileId);
    QImage image;
    if (fileId.isEmpty()) {
        Log(Zenthor::Core::ZvmLogError, L"Remote file id not specified.");
        return image;
    }
    QUrl url;
    {
        KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
        const QStringList links = ThumbnailLinks(endPoint, fileId);
        if (!links.isEmpty()) url = QUrl::fromEncoded(links.at(SelectedLink(size, links.size())).toUtf8());
    }
    LoadThumbnail(url, fileId, Zenthor::Core::ZvmLogWarning, image);
    return image;
}

QImage CloudPlatformSession::Thumbnail(const QString& folderId, const QStringList& suffixes, ThumbnailSize size)
{
    QImage image;
    QStringList links;
    QString nodeId;
    {
        KobawebStorageEndPoint endPoint(d->mStorageSessionId, StorageDeployment(d->mServerType), "my");
        std::unique_ptr<std::vector<NodeDescription>> nodes(ListContents(endPoint, folderId, QString()));
        if (!nodes) return image;
        for (const NodeDescription& node : *nodes) {
            if (node.isFolder || node.name.startsWith("tex_")) continue;
            if (!suffixes.contains(QFileInfo(node.name).suffix(), Qt::CaseInsensitive)) continue;
            links = node.thumbnails;
            nodeId = node.id;
            break;
        }
    }
    if (links.isEmpty()) return image;
    const QUrl url = QUrl::fromEncoded(links.at(SelectedLink(size, links.size())).toUtf8());
    LoadThumbnail(url, nodeId, Zenthor::Core::ZvmLogDebug, image);
    return image;
}

namespace {

// Sends a signed storage-service request with the session's manager and returns the answer
// as a document; false when it cannot be signed, fails or is not XML.
bool StorageRequest(QNetworkAccessManager* manager, Quarvel::WebServices::HttpMethod method, const QString& url,
                    const QStringList& parameters, QDomDocument* answer)
{
    QNetworkRequest request;
    if (!manager || !NetworkHelper::InitializeHttpRequest(request, method, url, parameters)) return false;
    QNetworkReply* reply = nullptr;
    if (method == Quarvel::WebServices::HttpDelete) {
        request.setRawHeader("x-vnt-deletemode", "empty");
        reply = manager->deleteResource(request);
    } else {
        reply = manager->get(request);
    }
    bool ok = NetworkHelper::WaitForFinished(reply, nullptr);
    if (ok && answer) {
        const QByteArray bytes = reply->read(16 * 1024 * 1024);
        // The DOM recurses once per level: an answer nested too deeply is refused before it.
        ok = XmlWithinDepth(bytes) && answer->setContent(bytes);
    }
    delete reply;
    return ok;
}

} // namespace

bool CloudPlatformSession::GetTrashContentCount(long long& count)
{
    if (!IsLoggedIn()) return false;
    const QString url = QString("%1/storage/folders/%2/user/%3/service/my/folder/@any")
                            .arg(GetStorageServerAddr(), GetStorageApiVersion(),
                                 QString::fromLatin1(QUrl::toPercentEncoding(GetUserId(), QByteArray(), ".")));
    const QString filter = "filter=" + QString::fromLatin1(QUrl::toPercentEncoding("x-vnt-state='Deleted'", "="));
    QDomDocument answer;
    if (!StorageRequest(d->mpNetworkManager, Quarvel::WebServices::HttpGet, url, {filter}, &answer)) return false;
    const QDomNodeList results = answer.elementsByTagName("totalResults");
    if (results.size() != 1) return false;
    bool ok = false;
    const long long value = results.at(0).toElement().text().toLongLong(&ok, 10);
    if (ok) count = value;
    return ok;
}

bool CloudPlatformSession::EmptyTrash()
{
    if (!IsLoggedIn()) return false;
    const QString url = QString("%1/storage/folders/%2/user/%3/service/my/folder/@any")
                            .arg(GetStorageServerAddr(), GetStorageApiVersion(),
                                 QString::fromLatin1(QUrl::toPercentEncoding(GetUserId(), QByteArray(), ".")));
    return StorageRequest(d->mpNetworkManager, Quarvel::WebServices::HttpDelete, url, {}, nullptr);
}

bool CloudPlatformSession::GetStorageInfo(long long& quota, long long& usage)
{
    if (!IsLoggedIn()) return false;
    const QString url = QString("%1/storage/usage/%2/user/%3/service/my").arg(GetStorageServerAddr(), GetStorageApiVersion(),
                                 QString::fromLatin1(QUrl::toPercentEncoding(GetUserId(), QByteArray(), ".")));
    QDomDocument answer;
    if (!StorageRequest(d->mpNetworkManager, Quarvel::WebServices::HttpGet, url, {}, &answer)) return false;
    const QDomNodeList quotas = answer.elementsByTagName("Quota"), usages = answer.elementsByTagName("CurrentUsage");
    if (quotas.isEmpty() || usages.isEmpty()) return false;
    bool ok = false;
    quota = quotas.at(0).toElement().text().toLongLong(&ok, 10);
    if (!ok) {
        quota = 0;
        return false;
    }
    const long long used = usages.at(0).toElement().text().toLongLong(&ok, 10);
    if (ok) usage = used;
    return ok;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
