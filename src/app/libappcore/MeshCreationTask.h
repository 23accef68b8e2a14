// The record of one cloud mesh-creation job and the common base of the mesh-creation tasks.
// The tasks themselves and their service queries come with the cloud jobs.
#pragma once

#include "app/libappcore/ITask.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Quarvel::Halvestra::Tarnquist::Application {

class MeshCreationTask : public ITask
{
    Q_OBJECT
public:
    class CreationParameters
    {
    public:
        enum EMeshQuality : int { EMeshQuality_Draft = 0, EMeshQuality_Standard = 1, EMeshQuality_Best = 2 };

        CreationParameters();
        // Copies every field but meshIsZipped, which starts false in the copy.
        CreationParameters(const CreationParameters& other);
        CreationParameters& operator=(const CreationParameters& other) = default;
        virtual ~CreationParameters() = default;

        void Reset();

        EMeshQuality meshQuality;
        bool smartCrop;
        bool smartTexture;
        bool createMeshFolder;
        QString sceneName;
        QString localFolderPath;
        QString cloudFolderId;
        QString meshFileId;
        QString outputFileId;
        QString meshFolderId;
        qint64 meshFileSize;
        QDateTime creationDate;
        bool meshIsZipped;
    };

    enum ETaskStatus { ETaskStatus_Done = 0, ETaskStatus_Failed = 1, ETaskStatus_InProgress = 2 };

    virtual void SetSceneData(std::shared_ptr<ISceneData> sceneData) = 0;

    // Queries of the processing service for the signed-in user; each blocks the calling thread.
    static bool GetTasksByStatus(ETaskStatus status, QStringList& sceneIds);
    static bool GetTaskStatus(const QString& sceneId, ETaskStatus& status);
    static bool GetTaskCreationParameters(const QString& sceneId, CreationParameters& parameters);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
