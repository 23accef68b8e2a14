#include "app/libappcore/ScaldorWebApiWrapper.h"

#include "common/XmlDepth.h"
#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ConfigManager.h"
#include "app/libappcore/DeploymentSettings.h"
#include "app/libappcore/NetworkHelper.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Timer.h"
#include "core/ILogger.h"
#include "core/Kernel.h"
#include "platform/webservices/WebServices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <vector>

using Quarvel::Halvestra::Tarnquist::Application::ScaldorWebApiWrapper;

void ScaldorWebApiRequestParameterList::AddClientIdAndTimestamp()
{
    Add("clientID", ScaldorWebApiWrapper::GetClientId());
    Add("timestamp", Quarvel::Halvestra::Tarnquist::Application::Utilities::Timer::GetUtcTimestamp());
}

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {

const QString SCALDOR_API_CURRENT_VERSION = QStringLiteral("3.2");
constexpr qint64 kMaxSceneAnswerBytes = 16 * 1024 * 1024;

void LogSceneError(const QString& format, const QString& argument)
{
    auto* logger = ApplicationService::GetInstance()->Kernel()->Logger();
    if (!logger) return;
    // The answer goes in as an argument of a fixed format.
    logger->Log(Zenthor::Core::ZvmLogError, format.toStdWString().c_str(), argument.toStdWString().c_str());
}

QString DocumentText(const QDomDocument& document) { return document.toString(-1); }

// An id as one path segment: every character but letters, digits, '.', '-', '_' and '~' is
// percent-encoded, so an id never adds a segment or a query. An empty id or a dot segment
// gives an empty segment, which Send refuses.
QString PathSegment(const QString& id)
{
    if (id.isEmpty() || id == "." || id == "..") return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// An answer that does not parse is an empty document: every element looked for is missing.
template <typename Text>
QDomDocument Parse(const Text& answer)
{
    QDomDocument document;
    // The DOM recurses once per level: an answer nested too deeply is refused before it.
    if (!XmlWithinDepth(answer) || !document.setContent(answer)) document = QDomDocument();
    return document;
}

QString UserEmail()
{
    auto* manager = Quarvel::WebServices::WebServicesManager::GetInstance();
    const int n = manager->GetUserEmail(nullptr, 0);
    if (n <= 0) return QString();
    std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1, L'\0');
    manager->GetUserEmail(buffer.data(), n + 1);
    return QString::fromWCharArray(buffer.data(), -1);
}

// "callback" = "email://<address>" when the signed-in user has an address.
void AddEmailCallback(ScaldorWebApiRequestParameterList& list)
{
    const QString email = UserEmail();
    if (!email.isEmpty()) list.Add("callback", QString("email://%1").arg(email));
}

int CountElements(const QDomDocument& document, const QString& name) { return document.elementsByTagName(name).size(); }

QString FirstText(const QDomDocument& document, const QString& name)
{
    const QDomNodeList nodes = document.elementsByTagName(name);
    return nodes.isEmpty() ? QString() : nodes.at(0).toElement().text();
}

} // namespace

int ToMeshQualityInt(ScaldorWebApiWrapper::EMeshQuality quality)
{
    switch (quality) {
    case ScaldorWebApiWrapper::High: return 9;
    case ScaldorWebApiWrapper::Medium: return 8;
    default: return 7;
    }
}

ScaldorWebApiWrapper::EMeshQuality ToMeshQuality(int code)
{
    return code == 9 ? ScaldorWebApiWrapper::High : code == 8 ? ScaldorWebApiWrapper::Medium : ScaldorWebApiWrapper::Low;
}

QString ToFileTypeText(ScaldorWebApiWrapper::EFileType type)
{
    switch (type) {
    case ScaldorWebApiWrapper::Source: return "source";
    case ScaldorWebApiWrapper::Scan: return "scan";
    default: return "image";
    }
}

ScaldorWebApiWrapper::EProgressStatus ToProgressStatus(const QString& text)
{
    if (text.compare("created", Qt::CaseInsensitive) == 0) return ScaldorWebApiWrapper::Created;
    if (text.compare("processing", Qt::CaseInsensitive) == 0) return ScaldorWebApiWrapper::Processing;
    if (text.compare("done", Qt::CaseInsensitive) == 0) return ScaldorWebApiWrapper::Done;
    return ScaldorWebApiWrapper::Failed;
}

QString ToStatusText(const ScaldorWebApiWrapper::EProgressStatus& status)
{
    switch (status) {
    case ScaldorWebApiWrapper::Created:
    case ScaldorWebApiWrapper::Processing: return "in process";
    case ScaldorWebApiWrapper::Failed: return "error";
    default: return "done";
    }
}

ScaldorWebApiWrapper::ScaldorWebApiWrapper() = default;
ScaldorWebApiWrapper::~ScaldorWebApiWrapper() = default;

QString ScaldorWebApiWrapper::GetClientId()
{
    auto* config = static_cast<ConfigManager*>(ApplicationService::GetInstance()->GetConfigManager());
    DeploymentSettings settings;
    settings.Load(DeploymentSettings::ConfiguredPath());
    if (config->GetServerType() == 1)
        return config->GetStringValue(Utilities::CFG_ELEM_SCALDOR_WEB_CLIENT_ID, settings.Value("processingstagingclientid"),
                                      IConfigManager::SystemSetting);
    return settings.Value("processingclientid");
}

QString ScaldorWebApiWrapper::GetApiBaseAddr()
{
    ApplicationService* service = ApplicationService::GetInstance();
    IConfigManager* config = service->GetConfigManager();
    const QString version = config->IsDebugEnabled()
        ? config->GetStringValue(Utilities::CFG_ELEM_SCALDOR_WEB_API_VERSION, SCALDOR_API_CURRENT_VERSION, IConfigManager::SystemSetting)
        : SCALDOR_API_CURRENT_VERSION;
    const bool staging = service->CloudSession() && service->CloudSession()->Server() == CloudPlatformSession::Staging;
    DeploymentSettings settings;
    settings.Load(DeploymentSettings::ConfiguredPath());
    const QString host = settings.Value(staging ? "processingaddress1" : "processingaddress0");
    const QUrl url(host);
    if (url.scheme() != "https" || url.host().isEmpty()) return QString();
    return QString(host + "/%1/API").arg(version);
}

void ScaldorWebApiWrapper::ResetErrorCode() { errorCode = 0; }

bool ScaldorWebApiWrapper::WaitForFinished(QNetworkReply* reply, bool ignoreAbort)
{
    errorCode = 0;
    return WebApiWrapperBase::WaitForFinished(reply, ignoreAbort);
}

void ScaldorWebApiWrapper::ExtractErrorCode(const QDomDocument& document)
{
    errorCode = 0;
    const QDomNodeList errors = document.elementsByTagName("Error");
    if (errors.isEmpty()) return;
    const QDomElement code = errors.at(0).firstChildElement("code");
    if (code.isNull()) return;
    bool ok = false;
    const int value = code.text().toInt(&ok, 10);
    errorCode = ok ? value : 0;
}

bool ScaldorWebApiWrapper::IsProcessStarted(const QDomDocument& document)
{
    const QDomNodeList errors = document.elementsByTagName("Error");
    if (errors.isEmpty()) return true;
    ExtractErrorCode(document);
    QString text;
    for (int i = 0; i < errors.size(); ++i) text += errors.at(i).toElement().text() + ";";
    LogSceneError(QCoreApplication::translate("ScaldorWebApiWrapper", "Failed to process scene: %ls"), text);
    return false;
}

QString ScaldorWebApiWrapper::ExtractSceneId(const QDomDocument& document)
{
    const QDomNodeList ids = document.elementsByTagName("photosceneid");
    return ids.isEmpty() ? QString("") : ids.at(0).toElement().text();
}

bool ScaldorWebApiWrapper::GetTotalFilesAddedToSceneId(QNetworkReply& reply, int& count)
{
    const QDomDocument document = Parse(reply.read(kMaxSceneAnswerBytes));
    const int files = CountElements(document, "file");
    if (files > 0) {
        count = files;
        return true;
    }
    ExtractErrorCode(document);
    LogSceneError(QCoreApplication::translate("ScaldorWebApiWrapper", "Failed to add file to scene: %ls"), DocumentText(document));
    return false;
}

bool ScaldorWebApiWrapper::Send(int method, const QString& path, ScaldorWebApiRequestParameterList& list, QByteArray& answer,
                                bool ignoreAbort)
{
    const QString base = GetApiBaseAddr();
    if (base.isEmpty()) return false;
    // An empty segment is an id that could not be placed in the path.
    if (path.contains("//") || path.endsWith('/')) return false;
    QNetworkRequest request;
    if (!NetworkHelper::InitializeHttpRequest(request, static_cast<Quarvel::WebServices::HttpMethod>(method), base + path,
                                              list.ToStringList(QByteArray())))
        return false;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QHttpMultiPart> multi;
    QByteArray body;
    std::unique_ptr<QBuffer> buffer;
    QNetworkReply* reply = nullptr;
    if (method == Quarvel::WebServices::HttpPost) {
        multi.reset(new QHttpMultiPart(QHttpMultiPart::FormDataType));
        list.ToHttpFormDataMultiPart(*multi);
        reply = GetNetworkManager()->post(request, multi.get());
    } else if (method == Quarvel::WebServices::HttpDelete) {
        const QByteArray boundary = QHttpMultiPart(QHttpMultiPart::FormDataType).boundary();
        list.ToHttpFormDataMultiPart(boundary, request, body);
        buffer.reset(new QBuffer(&body));
        buffer->open(QIODevice::ReadOnly);
        reply = GetNetworkManager()->sendCustomRequest(request, "DELETE", buffer.get());
    } else {
        reply = GetNetworkManager()->get(request);
    }
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxSceneAnswerBytes) reply->abort();
    });
    const bool ok = WaitForFinished(reply, ignoreAbort);
    if (ok) answer = reply->read(kMaxSceneAnswerBytes);
    delete reply;
    return ok;
}

bool ScaldorWebApiWrapper::GetServerDate()
{
    const QString base = GetApiBaseAddr();
    if (base.isEmpty()) return false;
    ScaldorWebApiRequestParameterList list;
    list.AddClientIdAndTimestamp();
    QNetworkRequest request;
    if (!NetworkHelper::InitializeHttpRequest(request, Quarvel::WebServices::HttpGet, base + "/service/date", list.ToStringList(QByteArray())))
        return false;
    QNetworkReply* reply = GetNetworkManager()->get(request);
    if (reply) QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply != nullptr;
}

QString ScaldorWebApiWrapper::CreatePhotoScene(const QString& sceneName, EMeshQuality meshQuality, bool smartCrop, bool smartTexture,
                                               const QString& outputLocation, bool notifyByEmail, bool createStitchingInput)
{
    ScaldorWebApiRequestParameterList list;
    list.Add("scenename", sceneName);
    list.Add("meshquality", ToMeshQualityInt(meshQuality));
    list.Add("format", "zvm");
    if (!outputLocation.isEmpty()) list.Add("outputLocation", outputLocation);
    if (notifyByEmail) AddEmailCallback(list);
    QList<QPair<QString, QString>> metadata;
    if (createStitchingInput) metadata.append(qMakePair(QString("StitchingCreateInputFile"), QString("1")));
    metadata.append(qMakePair(QString("StitchingQuality"), QString("2")));
    if (smartCrop) metadata.append(qMakePair(QString("smartCrop"), QString("1")));
    if (smartTexture) metadata.append(qMakePair(QString("smartTex"), QString("1")));
    for (int i = 0; i < metadata.size(); ++i) {
        list.Add(QString("metadata_name[%1]").arg(i), metadata[i].first);
        list.Add(QString("metadata_value[%1]").arg(i), metadata[i].second);
    }
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    if (!Send(Quarvel::WebServices::HttpPost, "/photoscene", list, answer)) return QString();
    const QDomDocument document = Parse(QString::fromUtf8(answer));
    if (CountElements(document, "photosceneid") == 1) return FirstText(document, "photosceneid");
    ExtractErrorCode(document);
    LogSceneError(QCoreApplication::translate("ScaldorWebApiWrapper", "Failed to create photo-scene: %ls"), DocumentText(document));
    return QString();
}

QString ScaldorWebApiWrapper::CreateScanScene(const QString& sceneName, EMeshQuality meshQuality, const QString& outputLocation,
                                              bool notifyByEmail)
{
    ScaldorWebApiRequestParameterList list;
    list.Add("scenename", sceneName);
    list.Add("meshquality", ToMeshQualityInt(meshQuality));
    if (notifyByEmail) AddEmailCallback(list);
    list.Add("format", "zvm");
    list.Add("outputLocation", outputLocation);
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    if (!Send(Quarvel::WebServices::HttpPost, "/scan/scan2meshscene", list, answer)) return QString();
    const QDomDocument document = Parse(QString::fromUtf8(answer));
    if (CountElements(document, "scansceneid") == 1) return FirstText(document, "scansceneid");
    ExtractErrorCode(document);
    LogSceneError(QCoreApplication::translate("ScaldorWebApiWrapper", "Failed to create scan-scene: %ls"), DocumentText(document));
    return QString();
}

bool ScaldorWebApiWrapper::AddFilesToScene(const QString& sceneId, EFileType type, const QList<QPair<QString, QString>>& files, int& count)
{
    ScaldorWebApiRequestParameterList list;
    list.Add("photosceneid", sceneId);
    list.Add("type", ToFileTypeText(type));
    for (int i = 0; i < files.size(); ++i) {
        list.Add(QString("file[%1]").arg(i), files[i].first);
        list.Add(QString("filename[%1]").arg(i), files[i].second);
    }
    list.AddClientIdAndTimestamp();
    const QString base = GetApiBaseAddr();
    if (base.isEmpty()) return false;
    QNetworkRequest request;
    if (!NetworkHelper::InitializeHttpRequest(request, Quarvel::WebServices::HttpPost, base + "/file", list.ToStringList(QByteArray())))
        return false;
    QHttpMultiPart multi(QHttpMultiPart::FormDataType);
    list.ToHttpFormDataMultiPart(multi);
    QNetworkReply* reply = GetNetworkManager()->post(request, &multi);
    bool ok = WaitForFinished(reply, false);
    if (ok) ok = GetTotalFilesAddedToSceneId(*reply, count);
    delete reply;
    return ok;
}

bool ScaldorWebApiWrapper::AddFilesToScene(const QString& sceneId, EFileType type, const QStringList& paths, int& count)
{
    ScaldorWebApiRequestParameterList list;
    list.Add("photosceneid", sceneId);
    list.Add("type", ToFileTypeText(type));
    list.AddClientIdAndTimestamp();
    auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    list.ToHttpFormDataMultiPart(*multi);
    for (int i = 0; i < paths.size(); ++i) {
        QFile file(paths[i]);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QFileInfo info(paths[i]);
        QString contentType = "application/octet-stream";
        if (type == Image) {
            QString suffix = info.suffix().toLower();
            if (suffix == "jpg") suffix = "jpeg";
            contentType = "image/" + suffix;
        }
        multi->append(NetworkHelper::CreateHttpPart(NetworkHelper::FileFormDisposition(QString("file[%1]").arg(i), info.fileName()),
                                                    contentType, file.readAll()));
    }
    const QString base = GetApiBaseAddr();
    if (base.isEmpty()) return false;
    QNetworkRequest request;
    if (!NetworkHelper::InitializeHttpRequest(request, Quarvel::WebServices::HttpPost, base + "/file", list.ToStringList(QByteArray())))
        return false;
    QNetworkReply* reply = GetNetworkManager()->post(request, multi.get());
    bool ok = WaitForFinished(reply, false);
    if (ok) ok = GetTotalFilesAddedToSceneId(*reply, count);
    delete reply;
    return ok;
}

QString ScaldorWebApiWrapper::ProcessScene(const QString& path, const char* idName, const QString& sceneId)
{
    ScaldorWebApiRequestParameterList list;
    list.Add(idName, sceneId);
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    if (!Send(Quarvel::WebServices::HttpPost, path.arg(PathSegment(sceneId)), list, answer)) return QString();
    const QDomDocument document = Parse(answer);
    if (!IsProcessStarted(document)) return QString();
    return ExtractSceneId(document);
}

QString ScaldorWebApiWrapper::ProcessPhotoScene(const QString& sceneId) { return ProcessScene("/photoscene/%1", "photosceneid", sceneId); }
QString ScaldorWebApiWrapper::ProcessMergedPhotoScene(const QString& sceneId)
{
    return ProcessScene("/photoscene/%1/merge_stitch", "photosceneid", sceneId);
}
QString ScaldorWebApiWrapper::ProcessScanScene(const QString& sceneId) { return ProcessScene("/scan/%1", "scansceneid", sceneId); }

bool ScaldorWebApiWrapper::QueryProgress(const QString& sceneId, double& progress, EProgressStatus& status)
{
    ScaldorWebApiRequestParameterList list;
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    if (!Send(Quarvel::WebServices::HttpGet, QString("/photoscene/%1/progress").arg(PathSegment(sceneId)), list, answer)) return false;
    const QDomDocument document = Parse(QString::fromUtf8(answer));
    if (CountElements(document, "progressmsg") != 1 || CountElements(document, "progress") != 1) {
        ExtractErrorCode(document);
        return false;
    }
    const QString text = FirstText(document, "progress"), message = FirstText(document, "progressmsg");
    bool ok = true;
    progress = text.isEmpty() ? 0.0 : double(text.toFloat(&ok));
    if (!ok) {
        progress = 0.0;
        ExtractErrorCode(document);
        return false;
    }
    status = ToProgressStatus(message);
    if (auto* logger = ApplicationService::GetInstance()->Kernel()->Logger())
        logger->Log(Zenthor::Core::ZvmLogDebug, L"Query scene progress (%ls): %ls %f percent.", sceneId.toStdWString().c_str(),
                    message.toStdWString().c_str(), progress);
    return true;
}

bool ScaldorWebApiWrapper::QueryProperties(const QString& sceneId, SceneProperties& properties)
{
    ScaldorWebApiRequestParameterList list;
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    if (!Send(Quarvel::WebServices::HttpGet, QString("/photoscene/%1/properties").arg(PathSegment(sceneId)), list, answer)) return false;
    const QDomDocument document = Parse(QString::fromUtf8(answer));
    const QDomNodeList scenes = document.elementsByTagName("Photoscene");
    if (scenes.isEmpty()) {
        ExtractErrorCode(document);
        return false;
    }
    const QDomElement scene = scenes.at(0).toElement();
    const char* required[] = {"type", "name", "meshQuality", "userOutputFilename"};
    for (const char* name : required) {
        const QDomElement element = scene.firstChildElement(name);
        if (element.isNull()) {
            ExtractErrorCode(document);
            return false;
        }
        const QString text = element.text();
        if (qstrcmp(name, "type") == 0) {
            properties.type = text.compare("all", Qt::CaseInsensitive) == 0 ? 1 : text.compare("scan2mesh", Qt::CaseInsensitive) == 0 ? 2 : 0;
        } else if (qstrcmp(name, "name") == 0) {
            properties.name = text;
        } else if (qstrcmp(name, "meshQuality") == 0) {
            properties.meshQuality = ToMeshQuality(text.toInt(nullptr, 10));
        } else {
            const QStringList pieces = text.split("://");
            properties.outputFileName = pieces.size() < 2 ? text : pieces.at(1);
        }
    }
    const QDomElement errorId = scene.firstChildElement("error_msg_id");
    if (!errorId.isNull()) properties.errorMessageId = errorId.text().toUInt(nullptr, 10);
    const QDomElement created = scene.firstChildElement("creationDate");
    if (!created.isNull()) properties.creationDate = QDateTime::fromString(created.text(), "yyyy-MM-dd'T'hh:mm:ss");
    const QDomElement files = scene.firstChildElement("Files");
    if (files.isNull()) {
        ExtractErrorCode(document);
        LogSceneError(QCoreApplication::translate("ScaldorWebApiWrapper", "Failed to query for scene properties: %ls"), DocumentText(document));
        return true;
    }
    for (QDomElement file = files.firstChildElement("file"); !file.isNull(); file = file.nextSiblingElement("file")) {
        const QDomElement id = file.firstChildElement("fileid"), name = file.firstChildElement("filename");
        if (!id.isNull() && !name.isNull()) properties.files.append(qMakePair(id.text(), name.text()));
    }
    return true;
}

bool ScaldorWebApiWrapper::QuerySceneIds(const EProgressStatus& status, QStringList& sceneIds)
{
    ScaldorWebApiRequestParameterList list;
    list.Add("photosceneStatus", ToStatusText(status));
    list.Add("limit", -1);
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    if (!Send(Quarvel::WebServices::HttpGet, "/photoscene/foruser", list, answer)) return false;
    const QDomDocument document = Parse(QString::fromUtf8(answer));
    const QDomNodeList ids = document.elementsByTagName("photosceneid");
    if (ids.isEmpty()) {
        ExtractErrorCode(document);
        return false;
    }
    sceneIds.clear();
    for (int i = ids.size() - 1; i >= 0; --i) sceneIds << ids.at(i).toElement().text();
    return true;
}

bool ScaldorWebApiWrapper::QueryWorkerQueueDepth(int& depth)
{
    depth = -1;
    ScaldorWebApiRequestParameterList list;
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    if (!Send(Quarvel::WebServices::HttpGet, "/queue/traffic", list, answer)) return false;
    const QDomDocument document = Parse(QString::fromUtf8(answer));
    const QDomNodeList values = document.elementsByTagName("nbprojectinqueue");
    bool any = false;
    for (int i = 0; i < values.size(); ++i) {
        bool ok = false;
        const int v = values.at(i).toElement().text().toInt(&ok, 10);
        if (!ok) continue;
        depth = (depth >= 0 ? depth : 0) + v;
        any = true;
    }
    return any && depth >= 0;
}

void ScaldorWebApiWrapper::CancelPhotoScene(const QString& sceneId)
{
    ScaldorWebApiRequestParameterList list;
    list.Add("photosceneid", sceneId);
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    Send(Quarvel::WebServices::HttpPost, QString("/photoscene/%1/cancel").arg(PathSegment(sceneId)), list, answer, true);
}

bool ScaldorWebApiWrapper::DeletePhotoScene(const QString& sceneId)
{
    ScaldorWebApiRequestParameterList list;
    list.Add("photosceneid", sceneId);
    list.AddClientIdAndTimestamp();
    QByteArray answer;
    if (!Send(Quarvel::WebServices::HttpDelete, QString("/photoscene/%1").arg(PathSegment(sceneId)), list, answer, true)) return false;
    const QDomDocument document = Parse(QString::fromUtf8(answer));
    return CountElements(document, "deleted") == 1;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
