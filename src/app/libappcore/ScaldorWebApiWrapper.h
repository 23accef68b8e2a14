// Client of the photo and scan processing service: scenes, their files, processing and the
// queries about them. Every operation sends one signed request and blocks until the answer.
#pragma once

#include "app/libappcore/RequestParameterList.h"
#include "app/libappcore/WebApiWrapperBase.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QDomDocument;
class QNetworkReply;

class ScaldorWebApiRequestParameterList : public Quarvel::Halvestra::Tarnquist::Application::RequestParameterList
{
public:
    // "clientID" and "timestamp", always the last two parameters.
    virtual void AddClientIdAndTimestamp();
};

namespace Quarvel::Halvestra::Tarnquist::Application {

class ScaldorWebApiWrapper : public WebApiWrapperBase
{
    Q_OBJECT
public:
    enum EMeshQuality { Low = 0, Medium = 1, High = 2 };
    enum EFileType { Image = 0, Source = 1, Scan = 2 };
    enum EProgressStatus { Created = 0, Processing = 1, Done = 2, Failed = 3 };

    struct SceneProperties {
        int type = 0;
        QString name;
        EMeshQuality meshQuality = Low;
        unsigned int errorMessageId = 0;
        QList<QPair<QString, QString>> files;
        QDateTime creationDate;
        QString outputFileName;
    };

    ScaldorWebApiWrapper();
    ~ScaldorWebApiWrapper() override;

    bool WaitForFinished(QNetworkReply* reply, bool ignoreAbort) override;
    virtual bool GetServerDate();
    virtual QString CreatePhotoScene(const QString& sceneName, EMeshQuality meshQuality, bool smartCrop, bool smartTexture,
                                     const QString& outputLocation, bool notifyByEmail, bool createStitchingInput);
    virtual QString CreateScanScene(const QString& sceneName, EMeshQuality meshQuality, const QString& outputLocation, bool notifyByEmail);
    virtual bool AddFilesToScene(const QString& sceneId, EFileType type, const QList<QPair<QString, QString>>& files, int& count);
    virtual bool AddFilesToScene(const QString& sceneId, EFileType type, const QStringList& paths, int& count);
    virtual QString ProcessPhotoScene(const QString& sceneId);
    virtual QString ProcessMergedPhotoScene(const QString& sceneId);
    virtual QString ProcessScanScene(const QString& sceneId);
    virtual bool QueryProgress(const QString& sceneId, double& progress, EProgressStatus& status);
    virtual bool QueryProperties(const QString& sceneId, SceneProperties& properties);
    virtual bool QuerySceneIds(const EProgressStatus& status, QStringList& sceneIds);
    virtual bool QueryWorkerQueueDepth(int& depth);
    virtual void CancelPhotoScene(const QString& sceneId);
    virtual bool DeletePhotoScene(const QString& sceneId);

    // Production: the deployment's client id; staging: "scaldorwebclientid", defaulting to
    // the deployment's staging id.
    static QString GetClientId();
    // The API base address of the selected server ("<host>/<version>/API"); empty without
    // an https host in the deployment settings.
    static QString GetApiBaseAddr();
    void ResetErrorCode();
    void ExtractErrorCode(const QDomDocument& document);
    bool GetTotalFilesAddedToSceneId(QNetworkReply& reply, int& count);
    bool IsProcessStarted(const QDomDocument& document);
    QString ExtractSceneId(const QDomDocument& document);

    int errorCode = 0;

private:
    // Signs and sends; false (nothing sent) when it cannot be signed. The answer's bytes
    // are capped.
    bool Send(int method, const QString& path, ScaldorWebApiRequestParameterList& list, QByteArray& answer, bool ignoreAbort = false);
    QString ProcessScene(const QString& path, const char* idName, const QString& sceneId);
};

int ToMeshQualityInt(ScaldorWebApiWrapper::EMeshQuality quality);
ScaldorWebApiWrapper::EMeshQuality ToMeshQuality(int code);
QString ToFileTypeText(ScaldorWebApiWrapper::EFileType type);
ScaldorWebApiWrapper::EProgressStatus ToProgressStatus(const QString& text);
QString ToStatusText(const ScaldorWebApiWrapper::EProgressStatus& status);

} // namespace Quarvel::Halvestra::Tarnquist::Application
