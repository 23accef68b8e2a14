// Copies cloud files to local paths; an existing local file is replaced only by a complete copy.
#pragma once

#include "app/libappcore/ITask.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

class QThread;

namespace Quarvel::Halvestra::Tarnquist::Application {

class DownloadTaskPrivate;

class DownloadTask : public ITask
{
    Q_OBJECT
public:
    class Result
    {
    public:
        virtual ~Result() = default;
        int status = 0; // 0 downloaded, 99 cancelled
        QString cloudFileId;
        QString localFilePath;
    };

    class ProgressDetails
    {
    public:
        virtual ~ProgressDetails() = default;
        QString text;
        int currentFileProgress = 0;
        int currentFile = 0;
        int fileCount = 0;
        quint64 transferredBytes = 0;
        quint64 totalBytes = 0;
    };

    DownloadTask();
    ~DownloadTask() override;

    QFuture<QVariant> GetFuture() const override;
    std::shared_ptr<ISceneData> GetSceneData() const override;
    QFuture<QVariant> Run() override;

    // Pairs of (cloud file id, local path).
    virtual void SaveAs(const QList<QPair<QString, QString>>& files);
    virtual QThread* GetThread() const;

    static qint64 GetEstimatedTimeInSec(long long bytes);
    static Result ToResult(const QVariant& value);
    static bool ToDetails(const QString& text, ProgressDetails& details);
    static QString DetailsToText(const ProgressDetails& details);

private:
    friend class DownloadTaskPrivate;
    DownloadTaskPrivate* d;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::DownloadTask::Result)
