// The record of one cloud mesh-creation job and the common base of the mesh-creation tasks.
// The tasks themselves and their service queries come with the cloud jobs.
#pragma once

#include "app/libappcore/ITask.h"

#include <QDateTime>
#include <QString>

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

    virtual void SetSceneData(std::shared_ptr<ISceneData> sceneData) = 0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
