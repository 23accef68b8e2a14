// Client of the online gallery: terms-of-use check, asset uploads, project creation and the
// project list. Every operation blocks until its answers have arrived.
#pragma once

#include "app/libappcore/WebApiWrapperBase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkReply;
class QNetworkRequest;

namespace Quarvel::Halvestra::Tarnquist::Application {

class GalleryWebApiWrapper : public WebApiWrapperBase
{
    Q_OBJECT
public:
    enum EFileType { EFileType_Image = 0, EFileType_Model = 1 };

    class ProjectInfo
    {
    public:
        virtual ~ProjectInfo() = default;
        QString title;
        QString description;
        int categoryId = 1;
        QStringList tags;
        bool confirmed = false;
    };

    class AssetInfo
    {
    public:
        virtual ~AssetInfo() = default;
        virtual bool IsValid() const { return !id.isEmpty() && !token.isEmpty(); }
        QString id;
        QString token;
    };

    struct ProjectLink {
        ProjectInfo info;
        QString url;
        QString imageUrl;
    };

    GalleryWebApiWrapper();
    ~GalleryWebApiWrapper() override;

    virtual AssetInfo UploadFile(EFileType type, const QString& path);
    virtual bool HasUserAcceptedTermsOfUse(bool& accepted);
    virtual QString CreateNewProject(const ProjectInfo& info, const AssetInfo& primaryAsset, const QList<AssetInfo>& otherAssets);
    virtual QList<ProjectLink> GetExistingProjects();
    virtual QString UpdateProjectInfo(const QString& authenticityToken, const ProjectInfo& info, const AssetInfo& primaryAsset,
                                      const QList<AssetInfo>& otherAssets);

    static int GetFileSizeLimitInMB(EFileType type);
    static bool CheckFileSizeLimit(EFileType type, const QString& path);
    bool Validate(const ProjectInfo& info) const;

    // The gallery's https base address ("publishbaseaddr", else the deployment's site of the
    // selected server); empty when it is not https.
    QString GetBaseUrl() const;

private:
    using Reply = std::unique_ptr<QNetworkReply>;
    bool InitiatePublish(const QString& assetToken);
    QString GetNewProjectAuthenticityToken();
    QString ExtractAuthToken(Reply& reply);
    QString ExtractHRef(Reply& reply);
    QList<ProjectLink> ExtractProjectLinks(Reply& reply);
    bool HandleRedirection(Reply& reply);
    // A page request to a gallery address; null when the address is not on the gallery host.
    Reply Get(const QString& url);
    bool IsGalleryAddress(const QString& url) const;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
