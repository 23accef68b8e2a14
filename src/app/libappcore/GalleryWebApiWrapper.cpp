#include "app/libappcore/GalleryWebApiWrapper.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/DeploymentSettings.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/NetworkHelper.h"
#include "app/libappcore/RequestParameterList.h"
#include "app/libbasicutil/Constants.h"
#include "app/libuiresources/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {

const char MIME_TYPE_IMAGE_PNG[] = "image/png";
const char MIME_TYPE_OCTET_STREAM[] = "application/octet-stream";
const char FORM_DATA_FILENAME[] = "form-data; name=\"FileName\"";
const char FORM_DATA_CONTENT_TYPE[] = "form-data; name=\"Content-Type\"";
constexpr qint64 kMaxGalleryAnswerBytes = 16 * 1024 * 1024;

QByteArray UserAgent() { return Resource::String::PROJECT_NAME.toUtf8(); }

void InitializeHttpRequest(QNetworkRequest& request, const QString& url)
{
    request.setUrl(QUrl(url));
    request.setRawHeader("Accept", "text/html");
    request.setRawHeader("User-Agent", UserAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

void InitializeHttpRequestForPost(QNetworkRequest& request, const QString& url, const QByteArray& credential)
{
    request.setUrl(QUrl(url));
    request.setRawHeader("Authorization", "Basic " + credential);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Connection", "close");
    request.setRawHeader("User-Agent", UserAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

QString TrimLeadingTrailingSquareBrackets(const QString& text)
{
    QString result = text.trimmed();
    if (result.endsWith(']')) result.chop(1);
    if (result.startsWith('[')) result.remove(0, 1);
    return result;
}

// An HTML answer parsed without network access, scripts or sub-resources; queried by XPath.
class HtmlPage
{
public:
    explicit HtmlPage(const QByteArray& body)
    {
        const int nul = body.indexOf('\0');
        const QByteArray text = nul >= 0 ? body.left(nul) : body;
        mDocument = htmlReadMemory(text.constData(), text.size(), nullptr, "ISO-8859-1",
                                   HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
        if (mDocument) mContext = xmlXPathNewContext(mDocument);
    }
    ~HtmlPage()
    {
        if (mContext) xmlXPathFreeContext(mContext);
        if (mDocument) xmlFreeDoc(mDocument);
    }
    HtmlPage(const HtmlPage&) = delete;
    HtmlPage& operator=(const HtmlPage&) = delete;

    QList<xmlNodePtr> Nodes(const char* path, xmlNodePtr from = nullptr) const
    {
        QList<xmlNodePtr> nodes;
        if (!mContext) return nodes;
        mContext->node = from ? from : xmlDocGetRootElement(mDocument);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), mContext);
        if (result && result->nodesetval)
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes << result->nodesetval->nodeTab[i];
        if (result) xmlXPathFreeObject(result);
        return nodes;
    }
    QString First(const char* path, xmlNodePtr from = nullptr) const
    {
        const QList<xmlNodePtr> nodes = Nodes(path, from);
        return nodes.isEmpty() ? QString() : Text(nodes.first());
    }
    static QString Text(xmlNodePtr node)
    {
        xmlChar* content = xmlNodeGetContent(node);
        const QString text = content ? QString::fromUtf8(reinterpret_cast<const char*>(content)) : QString();
        if (content) xmlFree(content);
        return text;
    }
    xmlNodePtr First(const QList<xmlNodePtr>& nodes) const { return nodes.isEmpty() ? nullptr : nodes.first(); }

private:
    htmlDocPtr mDocument = nullptr;
    xmlXPathContextPtr mContext = nullptr;
};

#define MW_CLASS(name) "contains(concat(' ', normalize-space(@class), ' '), ' " name " ')"

QByteArray GalleryCredential()
{
    DeploymentSettings settings;
    settings.Load(DeploymentSettings::ConfiguredPath());
    return settings.Value("gallerycredential").toLatin1();
}

} // namespace

GalleryWebApiWrapper::GalleryWebApiWrapper() = default;
GalleryWebApiWrapper::~GalleryWebApiWrapper() = default;

int GalleryWebApiWrapper::GetFileSizeLimitInMB(EFileType type) { return type == EFileType_Model ? 200 : 50; }

bool GalleryWebApiWrapper::CheckFileSizeLimit(EFileType type, const QString& path)
{
    return QFileInfo(path).size() <= qint64(GetFileSizeLimitInMB(type)) * 1024 * 1024;
}

bool GalleryWebApiWrapper::Validate(const ProjectInfo& info) const { return !info.title.isEmpty() && info.categoryId <= 19 && info.confirmed; }

QString GalleryWebApiWrapper::GetBaseUrl() const
{
    ApplicationService* service = ApplicationService::GetInstance();
    QString base = service->GetConfigManager()->GetStringValue(Utilities::CFG_ELEM_PUBLISH_BASE_ADDR, QString(), IConfigManager::SystemSetting);
    if (base.isEmpty()) {
        const bool staging = service->CloudSession() && service->CloudSession()->Server() == CloudPlatformSession::Staging;
        DeploymentSettings settings;
        settings.Load(DeploymentSettings::ConfiguredPath());
        base = settings.Value(staging ? "galleryaddress1" : "galleryaddress0");
    }
    const QUrl url(base);
    return url.scheme() == "https" && !url.host().isEmpty() ? base : QString();
}

bool GalleryWebApiWrapper::IsGalleryAddress(const QString& address) const
{
    const QUrl base(GetBaseUrl()), url(address);
    return !base.isEmpty() && url.isValid() && url.scheme() == "https" && url.host().compare(base.host(), Qt::CaseInsensitive) == 0
        && url.port(443) == base.port(443);
}

GalleryWebApiWrapper::Reply GalleryWebApiWrapper::Get(const QString& url)
{
    if (!IsGalleryAddress(url)) return nullptr;
    QNetworkRequest request;
    InitializeHttpRequest(request, url);
    Reply reply(GetNetworkManager()->get(request));
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [r = reply.get()](qint64 received, qint64) {
        if (received > kMaxGalleryAnswerBytes) r->abort();
    });
    return reply;
}

bool GalleryWebApiWrapper::InitiatePublish(const QString& assetToken)
{
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (!session) return false;
    RequestParameterList query;
    query.Add("uid", session->GetLoginUserName());
    query.Add("email", session->GetUserEmail());
    query.Add("first_name", session->GetUserFirstName());
    query.Add("last_name", session->GetUserLastName());
    query.Add("userid", session->GetUserId());
    query.Add("xdioid", QString(""));
    query.Add("asset_token", assetToken.isEmpty() ? QString("1") : assetToken);
    Reply reply = Get(GetBaseUrl() + "/share_to_gallery/start?" + query.ToString("@"));
    return reply && WaitForFinished(reply.get(), false);
}

bool GalleryWebApiWrapper::HasUserAcceptedTermsOfUse(bool& accepted)
{
    if (!InitiatePublish(QString())) return false;
    Reply reply = Get(GetBaseUrl() + "/share_to_gallery/isUserAgreedToU");
    if (!reply || !WaitForFinished(reply.get(), false)) return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply->read(kMaxGalleryAnswerBytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject map = document.object();
    if (map.contains("error")) return false;
    accepted = map.value("status").toVariant().toBool();
    return true;
}

GalleryWebApiWrapper::AssetInfo GalleryWebApiWrapper::UploadFile(EFileType type, const QString& path)
{
    AssetInfo asset;
    const char* contentType = nullptr;
    if (type == EFileType_Model)
        contentType = MIME_TYPE_OCTET_STREAM;
    else if (type == EFileType_Image)
        contentType = MIME_TYPE_IMAGE_PNG;
    else
        return asset;
    QFile file(path);
    const QString base = GetBaseUrl();
    const QByteArray credential = GalleryCredential();
    if (!file.open(QIODevice::ReadOnly) || base.isEmpty() || credential.isEmpty()) return asset;
    const QByteArray content = file.readAll();
    file.close();
    QNetworkRequest request;
    InitializeHttpRequestForPost(request, base + "/share_to_gallery/upload", credential);
    auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    multi->append(NetworkHelper::CreateHttpPart(FORM_DATA_FILENAME, QFileInfo(path).filePath().toUtf8()));
    multi->append(NetworkHelper::CreateHttpPart(FORM_DATA_CONTENT_TYPE, QByteArray(contentType)));
    multi->append(NetworkHelper::CreateHttpPart(NetworkHelper::FileFormDisposition("file", QFileInfo(path).fileName()), QString(contentType), content));
    Reply reply(GetNetworkManager()->post(request, multi.get()));
    if (WaitForFinished(reply.get(), false)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(reply->read(kMaxGalleryAnswerBytes), &error);
        if (error.error == QJsonParseError::NoError && document.isObject() && !document.object().contains("error")) {
            const QJsonObject data = document.object().value("data").toObject();
            asset.id = data.value("id").toVariant().toString();
            asset.token = data.value("asset_token").toVariant().toString();
        }
    }
    reply.reset();
    return asset;
}

QString GalleryWebApiWrapper::CreateNewProject(const ProjectInfo& info, const AssetInfo& primaryAsset, const QList<AssetInfo>& otherAssets)
{
    if (info.title.isEmpty() || info.categoryId > 19 || !info.confirmed) return QString();
    if (!primaryAsset.IsValid()) return QString();
    if (!InitiatePublish(primaryAsset.token)) return QString();
    const QString token = GetNewProjectAuthenticityToken();
    if (token.isEmpty()) return QString();
    return UpdateProjectInfo(token, info, primaryAsset, otherAssets);
}

QString GalleryWebApiWrapper::GetNewProjectAuthenticityToken()
{
    Reply reply = Get(GetBaseUrl() + "/share_to_gallery/projects/new?xdioid=");
    if (!reply || !WaitForFinished(reply.get(), false)) return QString();
    return ExtractAuthToken(reply);
}

QString GalleryWebApiWrapper::UpdateProjectInfo(const QString& authenticityToken, const ProjectInfo& info, const AssetInfo& primaryAsset,
                                                const QList<AssetInfo>& otherAssets)
{
    const QString base = GetBaseUrl();
    const QByteArray credential = GalleryCredential();
    if (base.isEmpty() || credential.isEmpty()) return QString();
    QNetworkRequest request;
    InitializeHttpRequestForPost(request, base + "/share_to_gallery/projects", credential);
    QStringList ids{primaryAsset.id};
    for (const AssetInfo& asset : otherAssets) ids << asset.id;
    RequestParameterList fields;
    fields.Add("utf8", "%E2%9C%93");
    fields.Add("authenticity_token", authenticityToken);
    fields.Add("project[asset_ids]", ids.join(","));
    fields.Add("project[title]", info.title);
    fields.Add("project[category_ids]", QString::number(info.categoryId));
    fields.Add("project[description]", info.description);
    fields.Add("project[products][]", "Veskaro");
    fields.Add("project[products][]", QString(""));
    fields.Add("project[custom_product]", "0");
    fields.Add("project[other_product]", QString(""));
    fields.Add("project[tags]", info.tags.join(","));
    fields.Add("commit", "Publish");
    fields.Add("user[agreeToU]", QString(""));
    auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    fields.ToHttpFormDataMultiPart(*multi);
    Reply reply(GetNetworkManager()->post(request, multi.get()));
    if (!WaitForFinished(reply.get(), false)) return QString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() == 302 && !HandleRedirection(reply)) return QString();
    return ExtractHRef(reply);
}

bool GalleryWebApiWrapper::HandleRedirection(Reply& reply)
{
    const QString address = ExtractHRef(reply);
    // Only a page of the gallery itself is followed.
    Reply next = Get(address);
    reply = std::move(next);
    return reply && WaitForFinished(reply.get(), false);
}

QString GalleryWebApiWrapper::ExtractAuthToken(Reply& reply)
{
    const HtmlPage page(reply->read(kMaxGalleryAnswerBytes));
    return page.First("//meta[@name='csrf-token']/@content");
}

QString GalleryWebApiWrapper::ExtractHRef(Reply& reply)
{
    const HtmlPage page(reply->read(kMaxGalleryAnswerBytes));
    const QList<xmlNodePtr> links = page.Nodes("(//a)[1]");
    if (links.isEmpty()) return QString();
    return QUrl(page.First("@href", links.first())).toString();
}

QList<GalleryWebApiWrapper::ProjectLink> GalleryWebApiWrapper::GetExistingProjects()
{
    if (!InitiatePublish(QString())) return {};
    Reply reply = Get(GetBaseUrl() + "/share_to_gallery/projects?xdioid=");
    if (!reply || !WaitForFinished(reply.get(), false)) return {};
    return ExtractProjectLinks(reply);
}

QList<GalleryWebApiWrapper::ProjectLink> GalleryWebApiWrapper::ExtractProjectLinks(Reply& reply)
{
    QList<ProjectLink> links;
    const HtmlPage page(reply->read(kMaxGalleryAnswerBytes));
    for (xmlNodePtr project : page.Nodes("//div[" MW_CLASS("project") "]")) {
        ProjectLink link;
        link.imageUrl = page.First("(.//div[" MW_CLASS("image") "]//img)[1]/@src", project);
        if (xmlNodePtr anchor = page.First(page.Nodes("(.//div[" MW_CLASS("link") "]//a)[1]", project))) {
            link.url = page.First("@href", anchor);
            link.info.title = HtmlPage::Text(anchor);
        }
        link.info.description = page.First("(.//div[" MW_CLASS("description") "])[1]", project);
        link.info.categoryId = TrimLeadingTrailingSquareBrackets(page.First("(.//div[" MW_CLASS("category") "])[1]", project)).toInt();
        const QStringList parts =
            TrimLeadingTrailingSquareBrackets(page.First("(.//div[" MW_CLASS("tags") "])[1]", project)).split(',', Qt::SkipEmptyParts);
        for (QString tag : parts) {
            tag = tag.trimmed();
            if (tag.endsWith('"')) tag.chop(1);
            if (tag.startsWith('"')) tag.remove(0, 1);
            link.info.tags << tag;
        }
        links << link;
    }
    return links;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
