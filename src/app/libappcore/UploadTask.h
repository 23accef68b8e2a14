// Copies local files of a project into one cloud folder; one result per file, a progress record
// carried in the future's progress text.
#pragma once

#include "app/libappcore/ITask.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

class QThread;

namespace Quarvel::Halvestra::Tarnquist::Application {

class UploadTaskPrivate;

class UploadTask : public ITask
{
    Q_OBJECT
public:
    class Result
    {
    public:
        virtual ~Result() = default;
        int status = 0; // 0 uploaded, 5 cancelled; 99 while in work
        QString localFilePath;
        QString cloudFileId;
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
        QMap<QString, int> fileProgress;
    };

    UploadTask();
    ~UploadTask() override;

    QFuture<QVariant> GetFuture() const override;
    std::shared_ptr<ISceneData> GetSceneData() const override;
    QFuture<QVariant> Run() override;

    virtual void ClearSourceUrls();
    virtual void AddSourceUrls(const QStringList& paths);
    virtual void AddSourceUrls(const QStringList& paths, const QList<int>& pendingIndices);
    virtual void SetSourceSceneData(std::shared_ptr<ISceneData> sceneData);
    virtual const QStringList& GetSourceUrls() const;
    virtual void SetDestinationFolderUrl(const QUrl& url);
    virtual void SetRenameExistingDestinationFolder(bool rename);
    virtual bool RenameExistingDestinationFolder() const;
    virtual void SetLocalAndRemoteFileMap(const QString& localFilePath, const QString& cloudFileName, const QString& cloudFileId,
                                          const QString& cloudFolderId);
    virtual QThread* GetThread() const;

    void Pause();
    void Resume();
#ifdef MW_TEST_AIDS
    // Testing aid: how many times a run has stopped to wait for a resume.
    int PauseWaits() const;
#endif

    static qint64 GetEstimatedTimeInSec(long long bytes);
    static Result ToResult(const QVariant& value);
    static bool ToDetails(const QString& text, ProgressDetails& details);

    // The progress text of a record (";;" parts; "%", "," "|" and separator semicolons escaped).
    static QString DetailsToText(const ProgressDetails& details);

signals:
    void MapFile(QString localFilePath, QString cloudFileName, QString cloudFileId, QString cloudFolderId);
    void FileUploaded(QString filePath);

private:
    friend class UploadTaskPrivate;
    UploadTaskPrivate* d;
};

namespace ProgressText {
// Escapes "%", "," "|" and any semicolon that could join a ";;" separator; Unescape reverses it.
QString Escape(const QString& text);
QString Unescape(const QString& text);

// The six leading fields of the upload and download progress texts: text, current file's
// progress, current file, file count, transferred and total bytes.
template <class Details>
QString CommonFields(const Details& details)
{
    const QString sep = ITask::PROGRESS_STRING_SEPARATOR;
    return Escape(details.text) + sep + QString::number(details.currentFileProgress) + sep + QString::number(details.currentFile) +
           sep + QString::number(details.fileCount) + sep + QString::number(details.transferredBytes) + sep +
           QString::number(details.totalBytes);
}

// Reads the six leading fields from parts[0..5]; false when one is not a number.
template <class Details>
bool ReadCommonFields(const QStringList& parts, Details& details)
{
    if (parts.size() < 6) return false;
    details.text = Unescape(parts[0]);
    bool ok = false;
    details.currentFileProgress = parts[1].toInt(&ok, 10);
    if (!ok) return false;
    details.currentFile = parts[2].toInt(&ok, 10);
    if (!ok) return false;
    details.fileCount = parts[3].toInt(&ok, 10);
    if (!ok) return false;
    details.transferredBytes = parts[4].toULongLong(&ok, 10);
    if (!ok) return false;
    details.totalBytes = parts[5].toULongLong(&ok, 10);
    return ok;
}
} // namespace ProgressText

} // namespace Quarvel::Halvestra::Tarnquist::Application

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::UploadTask::Result)
