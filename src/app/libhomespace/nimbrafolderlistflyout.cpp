#include "nimbrafolderlistflyout.h"

#include "dashboardutil.h"
#include "dashboardworkspacelink.h"
#include "nimbrafolderlistflyout_form_p.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"

#include <QApplication>
#include <QMovie>
#include <QPixmap>
#include <QPixmapCache>
#include <QReadLocker>
#include <QWriteLocker>
#include <QtConcurrent>

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

using ViewKit::SCloudFile;

namespace {

void Keep(QList<QFuture<void>>& jobs, const QFuture<void>& job)
{
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [](const QFuture<void>& f) { return f.isFinished(); }), jobs.end());
    jobs.append(job);
}

void WaitAll(QList<QFuture<void>>& jobs)
{
    for (QFuture<void>& job : jobs) job.waitForFinished();
    jobs.clear();
}

CloudPlatformSession* FolderListSession()
{
    ApplicationService* service = ApplicationService::GetInstance();
    return service ? service->CloudSession() : nullptr;
}

} // namespace

NimbraFolderListFlyout::NimbraFolderListFlyout(QWidget* parent)
    : QWidget(parent), ui(new Ui_NimbraFolderListFlyout), mSpinner(new QMovie(QStringLiteral(":/images/loader-16x16.gif"), QByteArray(), this))
{
    ui->setupUi(this);
    Initialize();
}

NimbraFolderListFlyout::~NimbraFolderListFlyout()
{
    CancelPopulateCloudFolders();
    WaitAll(mVerifyJobs);
    delete ui;
}

void NimbraFolderListFlyout::Initialize()
{
    ui->spinner_label->setMovie(mSpinner);
    mSpinner->start();
    ui->spinner_label->hide();
    connect(this, &NimbraFolderListFlyout::CloudFolderPopulated, this, &NimbraFolderListFlyout::OnCloudFolderPopulated);
    connect(this, &NimbraFolderListFlyout::CloudFolderPixmapRetrieved, this, &NimbraFolderListFlyout::OnCloudFolderPixmapRetrieved);
    SCloudFile::RegisterMetaType();
    EnableWidgets();
}

void NimbraFolderListFlyout::SetWorkspace(IWorkspacePlugin* workspace) { mWorkspace = workspace; }
void NimbraFolderListFlyout::SetDataSourceType(ViewKit::EDataSourceType type) { mDataSourceType = type; }
const SCloudFile& NimbraFolderListFlyout::SelectedCloudFolder() const { return mSelectedFolder; }

bool NimbraFolderListFlyout::ApplicationGoing()
{
    if (!QCoreApplication::instance()) return false;
    ApplicationService* service = ApplicationService::GetInstance();
    return service && !service->IsAppClosing();
}

void NimbraFolderListFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    bool empty;
    {
        QReadLocker locker(&mFolderLock);
        empty = mFolders.isEmpty();
    }
    if (empty) StartPopulateCloudFolders();
}

void NimbraFolderListFlyout::on_refresh_toolButton_clicked() { StartPopulateCloudFolders(); }
void NimbraFolderListFlyout::on_open_button_clicked() { emit Open(); }

void NimbraFolderListFlyout::StartPopulateCloudFolders()
{
    ui->folder_listWidget->clear();
    EnableWidgets();
    ui->refresh_toolButton->setEnabled(false);
    ui->spinner_label->show();
    Keep(mPopulateJobs, QtConcurrent::run(this, &NimbraFolderListFlyout::PopulateCloudFolders, mPixmapJob));
}

void NimbraFolderListFlyout::CancelPopulateCloudFolders()
{
    // Holding the mutex stops the preview job at its next folder. The listing job takes the
    // mutex itself, so it is waited for only after the mutex is released.
    {
        std::lock_guard<std::mutex> hold(mCancelMutex);
        WaitAll(mPixmapJobs);
    }
    WaitAll(mPopulateJobs);
    WaitAll(mPixmapJobs);
}

void NimbraFolderListFlyout::PopulateCloudFolders(QFuture<void> previousPixmapJob)
{
    {
        std::lock_guard<std::mutex> hold(mCancelMutex);
        previousPixmapJob.waitForFinished();
    }
    if (!ApplicationGoing()) return;
    CloudPlatformSession* session = FolderListSession();
    const std::vector<FileInfo> entries = session ? session->ListFolderContents(QString(), QString()) : std::vector<FileInfo>();
    {
        QWriteLocker locker(&mFolderLock);
        mFolders.clear();
        for (const FileInfo& entry : entries)
            if (entry.isFolder) mFolders.prepend(SCloudFile(entry.name, entry.id));
        if (!mFolders.isEmpty() && mSelectedFolder.name.isEmpty()) mSelectedFolder = mFolders.first();
    }
    emit CloudFolderPopulated();
}

void NimbraFolderListFlyout::OnCloudFolderPopulated()
{
    QList<SCloudFile> folders;
    SCloudFile selected;
    {
        QWriteLocker locker(&mFolderLock);
        std::sort(mFolders.begin(), mFolders.end());
        folders = mFolders;
        selected = mSelectedFolder;
    }
    // The list is filled without either side of the lock: its current-item change takes it.
    ui->folder_listWidget->clear();
    int remembered = -1;
    for (int i = 0; i < folders.size(); ++i) {
        auto* item = new QListWidgetItem(folders[i].name);
        item->setData(Qt::UserRole, folders[i].id);
        ui->folder_listWidget->addItem(item);
        if (folders[i].name == selected.name && folders[i].id == selected.id) remembered = i;
    }
    if (ui->folder_listWidget->count() > 0) ui->folder_listWidget->setCurrentRow(remembered < 0 ? 0 : remembered);
    EnableWidgets();
    ui->refresh_toolButton->setEnabled(true);
    ui->spinner_label->hide();

    QSet<QString> cached;
    for (const SCloudFile& folder : qAsConst(folders)) {
        QPixmap found;
        if (!folder.id.isEmpty() && QPixmapCache::find(folder.id, &found)) cached.insert(folder.id);
    }
    {
        QReadLocker locker(&mFolderLock);
        selected = mSelectedFolder;
    }
    const QStringList formats = DashboardWorkspaceLink::SupportedFileFormats(mWorkspace);
    mPixmapJob = QtConcurrent::run(this, &NimbraFolderListFlyout::RetrieveCloudFolderPixmaps, selected, cached, formats);
    Keep(mPixmapJobs, mPixmapJob);
}

SCloudFile NimbraFolderListFlyout::GetCloudFolderOnListSelection() const
{
    const QListWidgetItem* item = ui->folder_listWidget->currentItem();
    if (!item) return SCloudFile();
    return SCloudFile(item->text(), item->data(Qt::UserRole).toString());
}

void NimbraFolderListFlyout::EnableWidgets()
{
    const QListWidget* list = ui->folder_listWidget;
    ui->open_button->setEnabled(list->count() > 0 && list->selectedItems().size() == 1);
}

void NimbraFolderListFlyout::on_folder_listWidget_currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous)
{
    Q_UNUSED(current);
    Q_UNUSED(previous);
    QString id;
    {
        QWriteLocker locker(&mFolderLock);
        mSelectedFolder = GetCloudFolderOnListSelection();
        id = mSelectedFolder.id;
    }
    QPixmap preview;
    if (!id.isEmpty() && QPixmapCache::find(id, &preview))
        ui->preview_photo_label->setPixmap(preview.copy());
    else
        ui->preview_photo_label->setPixmap(QPixmap());
}

void NimbraFolderListFlyout::RetrieveCloudFolderPixmaps(SCloudFile selected, QSet<QString> cachedIds, QStringList formats)
{
    QSet<QString> fetched;
    if (!selected.id.isEmpty()) {
        OnCloudFolderDownloadPreviewImage(selected, formats);
        fetched.insert(selected.id);
    }
    QList<SCloudFile> folders;
    {
        QReadLocker locker(&mFolderLock);
        folders = mFolders;
    }
    for (const SCloudFile& folder : qAsConst(folders)) {
        if (!mCancelMutex.try_lock()) return;
        mCancelMutex.unlock();
        if (!ApplicationGoing()) return;
        if (folder.id.isEmpty() || cachedIds.contains(folder.id) || fetched.contains(folder.id)) continue;
        OnCloudFolderDownloadPreviewImage(folder, formats);
        fetched.insert(folder.id);
    }
}

void NimbraFolderListFlyout::OnCloudFolderDownloadPreviewImage(const SCloudFile& folder, const QStringList& formats)
{
    if (!mWorkspace) return;
    CloudPlatformSession* session = FolderListSession();
    if (!session) return;
    const QImage picture = session->Thumbnail(folder.id, formats, CloudPlatformSession::Large);
    if (picture.isNull()) return;
    emit CloudFolderPixmapRetrieved(folder, picture);
}

QPixmap NimbraFolderListFlyout::RefinePreviewImage(const QPixmap& pixmap) const
{
    if (pixmap.isNull()) return pixmap;
    return pixmap.scaled(ui->preview_photo_label->width(), ui->preview_photo_label->height(), Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
}

void NimbraFolderListFlyout::OnCloudFolderPixmapRetrieved(CloudFile cloudFolder, QImage picture)
{
    if (picture.isNull()) return;
    const QPixmap refined = RefinePreviewImage(QPixmap::fromImage(DashboardUtil::RemoveImageBorder(picture)));
    if (refined.isNull()) return;
    QPixmapCache::insert(cloudFolder.id, refined);
    QString selectedId;
    {
        QReadLocker locker(&mFolderLock);
        selectedId = mSelectedFolder.id;
    }
    if (cloudFolder.id == selectedId) ui->preview_photo_label->setPixmap(refined);
}

void NimbraFolderListFlyout::VerifySelectedCloudFolder()
{
    SCloudFile folder;
    {
        QReadLocker locker(&mFolderLock);
        folder = mSelectedFolder;
    }
    Keep(mVerifyJobs, QtConcurrent::run(this, &NimbraFolderListFlyout::VerifySelectedCloudFolderInBackground, folder, mDataSourceType));
}

void NimbraFolderListFlyout::VerifySelectedCloudFolderInBackground(const SCloudFile& folder, ViewKit::EDataSourceType type)
{
    if (folder.id.isEmpty()) {
        emit CloudFolderVerified(false);
        return;
    }
    if (type == ViewKit::DataSourcePhotos) {
        emit CloudFolderVerified(true);
        return;
    }
    CloudPlatformSession* session = FolderListSession();
    if (!session || !session->IsLoggedIn()) {
        emit CloudFolderVerified(false);
        return;
    }
    const std::vector<FileInfo> entries = session->ListFolderContents(folder.id, QString());
    const bool found = std::any_of(entries.begin(), entries.end(),
                                   [](const FileInfo& e) { return e.name.endsWith(QLatin1String("zvp"), Qt::CaseInsensitive); });
    emit CloudFolderVerified(found);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
