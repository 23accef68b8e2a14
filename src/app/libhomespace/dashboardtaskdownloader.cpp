#include "dashboardtaskdownloader.h"
#include "dashboardlog_p.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/DownloadTask.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libbasicutil/Compress.h"
#include "app/libbasicutil/Dir.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/taskdialog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <zip.h>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

using ViewKit::TaskDialog;

DashboardTaskDownloader::FolderChooser& FolderChooserSlot()
{
    static DashboardTaskDownloader::FolderChooser chooser;
    return chooser;
}

DashboardTaskDownloader::FileChooser& FileChooserSlot()
{
    static DashboardTaskDownloader::FileChooser chooser;
    return chooser;
}

QString AskFolder(QWidget* parent, const QString& caption, const QString& start)
{
    if (FolderChooserSlot()) return FolderChooserSlot()(parent, caption, start);
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}

QString AskFile(QWidget* parent, const QString& proposed, const QString& filter)
{
    if (FileChooserSlot()) return FileChooserSlot()(parent, proposed, filter);
    return QFileDialog::getSaveFileName(parent, QString(), proposed, filter);
}

// Copies the file to the target through a new file beside it, renamed over the target only
// once the copy is complete: a failed copy leaves an existing target as it was.
bool ReplaceWithCopy(const QString& source, const QString& target)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) return false;
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly)) return false;
    QByteArray buffer;
    while (!input.atEnd()) {
        buffer = input.read(1 << 20);
        if (buffer.isEmpty() && input.error() != QFileDevice::NoError) {
            output.cancelWriting();
            break;
        }
        if (output.write(buffer) != buffer.size()) {
            output.cancelWriting();
            break;
        }
    }
    return output.commit();
}

quint64 gMaxEntries = 65536;
quint64 gMaxBytes = quint64(32) << 30;

// Refuses an archive whose entries, or whose unpacked bytes, exceed the caps or the free space
// of the destination: the unpacking itself holds every entry to its recorded size.
bool ArchiveWithinLimits(const QString& archivePath, const QString& destination)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error);
    if (!archive) return false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    bool ok = count >= 0 && quint64(count) <= gMaxEntries;
    quint64 total = 0;
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            ok = false;
            break;
        }
        total += stat.size;
        if (total > gMaxBytes) ok = false;
    }
    zip_discard(archive);
    if (!ok) return false;
    const QStorageInfo storage(destination);
    return !storage.isValid() || storage.bytesAvailable() < 0 || total <= quint64(storage.bytesAvailable());
}

} // namespace

QString DashboardTaskDownloader::mLastDownloadFolder;

#ifdef MW_TEST_AIDS
void DashboardTaskDownloader::SetArchiveLimits(quint64 entries, quint64 bytes)
{
    gMaxEntries = entries;
    gMaxBytes = bytes;
}

void DashboardTaskDownloader::SetFolderChooser(FolderChooser chooser) { FolderChooserSlot() = std::move(chooser); }
void DashboardTaskDownloader::SetFileChooser(FileChooser chooser) { FileChooserSlot() = std::move(chooser); }
void DashboardTaskDownloader::SetLastDownloadFolder(const QString& folder) { mLastDownloadFolder = folder; }
#endif
QString DashboardTaskDownloader::LastDownloadFolder() { return mLastDownloadFolder; }

QString DashboardTaskDownloader::SafeSceneName(const QString& sceneName)
{
    QString name = sceneName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty).trimmed();
    QString cleaned;
    for (const QChar c : qAsConst(name))
        if (c.unicode() >= 0x20 && c != QChar(0x7f)) cleaned.append(c);
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String("..")) return QStringLiteral("Project");
    return cleaned;
}

DashboardTaskDownloader::DashboardTaskDownloader(QWidget* parentWidget, std::shared_ptr<ISceneData> sceneData, QObject* parent)
    : DashboardInProgressTaskWatcher(parentWidget, std::move(sceneData), parent)
{
}

DashboardTaskDownloader::~DashboardTaskDownloader()
{
    // An unpacking folder made for an attempt that did not end well goes with the downloader.
    if (!mCreatedFolder.isEmpty()) QDir(mCreatedFolder).removeRecursively();
    mTemporaryDir.reset();
}

QString DashboardTaskDownloader::GetZvmFilePath() const { return mZvmFilePath; }
QString DashboardTaskDownloader::FailureText() const { return mFailureText; }

bool DashboardTaskDownloader::DoDownload()
{
    const QSharedPointer<MeshCreationTask::CreationParameters> params = mSceneData ? mSceneData->GetCreationParams() : nullptr;
    if (!params) {
        emit Stopped(this, true);
        return false;
    }
    const QString sceneName = SafeSceneName(params->sceneName);
    mFailureText.clear();
    // The simulated session pretends the transfer but brings no file: nothing to ask where to put.
    if (ApplicationService::GetInstance()->SimulatedCloudSession()) {
        mCreatedFolder.clear();
        mTemporaryDir.reset();
        mDownloadFilePath.clear();
        mOutputFolder.clear();
        mZvmFilePath.clear();
        ResetProgress();
        BeginDownloadProcess();
        return true;
    }

    QString folder = params->localFolderPath;
    if (folder.isEmpty()) {
        folder = mLastDownloadFolder;
        if (folder.isEmpty()) folder = DashboardUtil::RetrieveMruFolder();
        if (folder.isEmpty()) folder = QDir::homePath();
        const QFileInfo downloads(QDir(folder).filePath(QStringLiteral("Downloads")));
        if (downloads.isDir()) folder = QDir::toNativeSeparators(downloads.absoluteFilePath());
    }
    qCDebug(dashboardDebug) << "output folder: " << folder << "creation param: " << params->localFolderPath << "member: " << mOutputFolder;

    // A retry starts from a clean state: the last attempt's folder and download go.
    if (!mCreatedFolder.isEmpty()) QDir(mCreatedFolder).removeRecursively();
    mCreatedFolder.clear();
    mTemporaryDir.reset();

    if (params->meshIsZipped) {
        const QString chosen = AskFolder(mParentWidget, tr("Select folder to extract mesh to"), folder);
        qCDebug(dashboardDebug) << "new folder: " << chosen;
        if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) {
            emit Stopped(this, true);
            return false;
        }
        const QDir parentDir(chosen);
        QString name = sceneName;
        for (int n = 1; QFileInfo::exists(parentDir.filePath(name)) || QFileInfo(parentDir.filePath(name)).isSymLink(); ++n)
            name = sceneName + QLatin1Char('-') + QString::number(n);
        if (!parentDir.mkdir(name)) {
            emit Stopped(this, true);
            return false;
        }
        mLastDownloadFolder = chosen;
        mOutputFolder = QFileInfo(parentDir.filePath(name)).absoluteFilePath();
        mCreatedFolder = mOutputFolder;
    } else {
        const QString chosen =
            AskFile(mParentWidget, Utilities::Dir::CombinePaths(folder, sceneName), Resource::String::FILE_FORMAT_ZVM_FILTER_TEXT);
        if (chosen.isEmpty()) {
            emit Stopped(this, true);
            return false;
        }
        mZvmFilePath = chosen;
        mOutputFolder = QFileInfo(mZvmFilePath).absolutePath();
        mLastDownloadFolder = mOutputFolder;
    }

    // The download goes into a folder private to this user, removed with the downloader.
    auto temporary = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("mw-download-XXXXXX")));
    if (!temporary->isValid()) {
        TaskDialog::ShowErrorMessage(mParentWidget, tr("I can't create a file on your machine."),
                                     tr("I may not have enough privilege or it's just a system error."));
        mZvmFilePath.clear();
        mDownloadFilePath.clear();
        mOutputFolder.clear();
        if (!mCreatedFolder.isEmpty()) QDir(mCreatedFolder).removeRecursively();
        mCreatedFolder.clear();
        emit Stopped(this, true);
        return false;
    }
    mTemporaryDir = std::move(temporary);
    mDownloadFilePath = mTemporaryDir->filePath(QStringLiteral("download"));

    ResetProgress();
    BeginDownloadProcess();
    return true;
}

void DashboardTaskDownloader::BeginDownloadProcess()
{
    const QSharedPointer<MeshCreationTask::CreationParameters> params = mSceneData->GetCreationParams();
    auto task = QSharedPointer<DownloadTask>::create();
    task->SaveAs({qMakePair(params->meshFileId, mDownloadFilePath)});
    mExtractArchive = params->meshIsZipped;
    mDownloadTask = task;
    ITaskManager* manager = ApplicationService::GetInstance()->GetTaskManager();
    WatchFuture(manager->Run(task));
}

bool DashboardTaskDownloader::DownloadSucceeded() const
{
    if (!mDownloadTask || mDownloadTask->Failed()) return false;
    const QFuture<QVariant> future = mDownloadTask->GetFuture();
    if (future.isCanceled()) return false;
    for (int i = 0; i < future.resultCount(); ++i)
        if (DownloadTask::ToResult(future.resultAt(i)).status != 0) return false;
    return QFileInfo(mDownloadFilePath).isFile();
}

void DashboardTaskDownloader::OnProgressUpdateCompleted()
{
    // A cancelled download has already stopped through the cancel notice.
    if (mDownloadTask && mDownloadTask->GetFuture().isCanceled()) return;
    if (ApplicationService::GetInstance()->SimulatedCloudSession() && !DownloadSucceeded()) {
        // Told on the job's tile: a retry or a connection would not bring a file either.
        mTemporaryDir.reset();
        mFailureText = tr("Simulated: no file");
        emit Stopped(this, true);
        return;
    }
    if (!DownloadSucceeded()) {
        mTemporaryDir.reset();
        if (!mCreatedFolder.isEmpty()) QDir(mCreatedFolder).removeRecursively();
        mCreatedFolder.clear();
        const int answer = TaskDialog::ShowMessage(mParentWidget, tr("I can't download the 3D mesh file."),
                                                   tr("Check your connection and try downloading it again."),
                                                   ViewKit::DialogButtonsNoYes, ViewKit::DialogIconError,
                                                   {{QString(), QStringLiteral("Cancel")},
                                                    {QStringLiteral(":/images/issue_fix.png"), QStringLiteral("Retry")}});
        if (answer == ViewKit::DialogResultYes)
            DoDownload();
        else
            emit Stopped(this, true);
        return;
    }

    QStringList candidates;
    if (mExtractArchive) {
        if (!ArchiveWithinLimits(mDownloadFilePath, mOutputFolder) || !Utilities::Compress::UnzipFile(mDownloadFilePath, mOutputFolder)) {
            mTemporaryDir.reset();
            if (!mCreatedFolder.isEmpty()) QDir(mCreatedFolder).removeRecursively();
            mCreatedFolder.clear();
            const int answer = TaskDialog::ShowMessage(
                mParentWidget, tr("I can't extract your project\ninto the selected folder..."),
                tr("Try downloading to a different location or\ncheck permissions on the selected folder"),
                ViewKit::DialogButtonsCancelOk, ViewKit::DialogIconNone,
                {{QString(), QStringLiteral("Close")}, {QStringLiteral(":/images/issue_fix.png"), QStringLiteral("Choose Folder")}});
            if (answer == ViewKit::DialogResultAccepted)
                DoDownload();
            else
                emit Stopped(this, true);
            return;
        }
        candidates = QDir(mOutputFolder).entryList(QStringList{QStringLiteral("*.zvm")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    } else {
        if (!ReplaceWithCopy(mDownloadFilePath, mZvmFilePath)) {
            mTemporaryDir.reset();
            TaskDialog::ShowErrorMessage(mParentWidget, tr("I can't create a file on your machine."),
                                         tr("I may not have enough privilege or it's just a system error."));
            emit Stopped(this, true);
            return;
        }
        candidates << mZvmFilePath;
    }

    if (candidates.isEmpty()) {
        mTemporaryDir.reset();
        if (!mCreatedFolder.isEmpty()) QDir(mCreatedFolder).removeRecursively();
        mCreatedFolder.clear();
        const int answer = TaskDialog::ShowMessage(
            mParentWidget, tr("I can't find the 3D mesh file.\nWant to try downloading it again?"),
            tr("It may have corrupted during download, but if the\nproblem continues cancel and try re-creating the mesh"),
            ViewKit::DialogButtonsNoYes, ViewKit::DialogIconNone,
            {{QStringLiteral(":/images/issue_ignore.png"), QStringLiteral("Cancel")},
             {QStringLiteral(":/images/issue_fix.png"), QStringLiteral("Retry")}});
        if (answer == ViewKit::DialogResultYes)
            DoDownload();
        else
            emit Stopped(this, true);
        return;
    }

    mZvmFilePath = Utilities::Dir::CombinePaths(mOutputFolder, candidates.first());
    mTemporaryDir.reset();
    mCreatedFolder.clear();
    emit Stopped(this, false);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
