#include "dashboardphotoprojectoption.h"

#include "dashboardnimbralistmodel.h"
#include "dashboardphotoprojectoption_form_p.h"
#include "dashboardthumbnaildelegate.h"
#include "dashboardworkspacelink.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libviewkit/taskdialog.h"

#include <QGraphicsDropShadowEffect>
#include <QMovie>
#include <QPainter>
#include <QReadLocker>
#include <QWriteLocker>
#include <QtConcurrent>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

using ViewKit::SCloudFile;
using ViewKit::SCloudFileInfo;

namespace {

CloudPlatformSession* PhotoOptionSession()
{
    ApplicationService* service = ApplicationService::GetInstance();
    return service ? service->CloudSession() : nullptr;
}

void Shadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(7);
    shadow->setOffset(0, 0);
    widget->setGraphicsEffect(shadow);
}

} // namespace

DashboardPhotoProjectOption::DashboardPhotoProjectOption(IWorkspacePlugin* dashboard, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
    , ui(new Ui_DashboardPhotoProjectOption)
    , mDashboard(dashboard)
    , mSpinner(new QMovie(QStringLiteral(":/images/loader-16x16.gif"), QByteArray(), this))
{
    ui->setupUi(this);
    Shadow(ui->close_button);
    Shadow(ui->ok_button);
    using View = ViewKit::ThumbnailListView;
    connect(ui->listView, &View::FakeMouseMove, this, &DashboardPhotoProjectOption::OnListViewMouseMove);
    connect(ui->listView, &View::Unhighlight, this, &DashboardPhotoProjectOption::OnViewUnhighlighted);
    connect(ui->listView, &View::ViewResized, this, &DashboardPhotoProjectOption::OnViewResized);
    ui->spinner->setMovie(mSpinner);
    mSpinner->start();
    Initialize();

    QWidget* workspaceWidget = dashboard ? dashboard->GetWorkspaceWidget() : nullptr;
    mJobListModel = new DashboardNimbraListModel(workspaceWidget, DashboardNimbraListModel::TaskTypeUploadOnly, this);
    connect(mJobListModel, &DashboardListModelBase::ThumbnailRemoved, this, &DashboardPhotoProjectOption::OnThumbnailRemoved);
    connect(mJobListModel, &DashboardNimbraListModel::InProgressThumbnailCreated, this,
            &DashboardPhotoProjectOption::OnInProgressThumbnailCreated);
    ui->listView->setModel(mJobListModel);
    mDelegate = new DashboardThumbnailDelegate(ui->listView);
    ui->listView->setItemDelegate(mDelegate);
    connect(ui->listView, &QAbstractItemView::clicked, this, &DashboardPhotoProjectOption::OnListViewThumbnailClicked);
}

DashboardPhotoProjectOption::~DashboardPhotoProjectOption()
{
    mStopping = true;
    for (QFuture<void>& job : mJobs) job.waitForFinished();
    ui->listView->setModel(nullptr);
    delete ui;
}

void DashboardPhotoProjectOption::Initialize()
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    ui->existing_folders_combobox->setEnabled(false);
    ui->new_project_line_edit->setEnabled(true);
    connect(this, &DashboardPhotoProjectOption::CloudFolderPopulated, this, &DashboardPhotoProjectOption::OnCloudFolderPopulated);
    connect(this, &DashboardPhotoProjectOption::CloudFolderPixmapRetrieved, this,
            &DashboardPhotoProjectOption::OnCloudFolderPixmapRetrieved);
    SCloudFile::RegisterMetaType();
}

const QVariant& DashboardPhotoProjectOption::ProjectParams() const { return mProjectParams; }

bool DashboardPhotoProjectOption::Stopping() const
{
    if (mStopping || !QCoreApplication::instance()) return true;
    ApplicationService* service = ApplicationService::GetInstance();
    return !service || service->IsAppClosing();
}

void DashboardPhotoProjectOption::KeepJob(const QFuture<void>& job)
{
    mJobs.erase(std::remove_if(mJobs.begin(), mJobs.end(), [](const QFuture<void>& f) { return f.isFinished(); }), mJobs.end());
    mJobs.append(job);
}

void DashboardPhotoProjectOption::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(240, 240, 240, 230));
}

void DashboardPhotoProjectOption::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Refresh();
}

void DashboardPhotoProjectOption::on_refresh_button_clicked() { Refresh(); }

void DashboardPhotoProjectOption::Refresh()
{
    CheckExistingProjects();
    ui->refresh_button->setEnabled(false);
    ui->spinner->show();
    KeepJob(QtConcurrent::run(this, &DashboardPhotoProjectOption::PopulateCloudFolders));
}

void DashboardPhotoProjectOption::CheckExistingProjects()
{
    const bool any = ui->existing_folders_combobox->count() > 0;
    ui->existing_project_radio_button->setEnabled(any);
    if (!any) ui->new_project_radio_button->setChecked(true);
    const bool newProject = ui->new_project_radio_button->isChecked();
    ui->existing_folders_combobox->setEnabled(!newProject);
    ui->new_project_line_edit->setEnabled(newProject);
}

void DashboardPhotoProjectOption::PopulateCloudFolders()
{
    if (Stopping()) return;
    CloudPlatformSession* session = PhotoOptionSession();
    const std::vector<FileInfo> entries = session ? session->ListFolderContents(QString(), QString()) : std::vector<FileInfo>();
    {
        QWriteLocker locker(&mFolderLock);
        mFolders.clear();
        for (const FileInfo& entry : entries)
            if (entry.isFolder) mFolders.append(SCloudFile(entry.name, entry.id));
        if (!mFolders.isEmpty() && mSelectedFolder.name.isEmpty()) mSelectedFolder = mFolders.first();
    }
    emit CloudFolderPopulated();
}

void DashboardPhotoProjectOption::OnCloudFolderPopulated()
{
    QComboBox* combo = ui->existing_folders_combobox;
    combo->clear();
    QList<SCloudFile> folders;
    {
        QReadLocker locker(&mFolderLock);
        folders = mFolders;
    }
    // Items go in without either side of the lock: making one current takes it.
    int current = 0;
    for (const SCloudFile& folder : qAsConst(folders)) {
        combo->addItem(folder.name, folder.id);
        QReadLocker locker(&mFolderLock);
        if (mSelectedFolder.name == folder.name && mSelectedFolder.id == folder.id) current = combo->count() - 1;
    }
    CheckExistingProjects();
    if (combo->count() > 0) combo->setCurrentIndex(current);
    ui->refresh_button->setEnabled(true);
    ui->spinner->hide();
    KeepJob(QtConcurrent::run(this, &DashboardPhotoProjectOption::RetrieveCloudFolderPixmaps,
                              DashboardWorkspaceLink::SupportedFileFormats(mDashboard)));
}

SCloudFile DashboardPhotoProjectOption::GetCloudFolderOnComboBoxSelection() const
{
    const QComboBox* combo = ui->existing_folders_combobox;
    if (combo->currentIndex() < 0) return SCloudFile();
    return SCloudFile(combo->currentText(), combo->currentData().toString());
}

void DashboardPhotoProjectOption::OnSelectExistingProjectSetPreview()
{
    QImage picture;
    {
        QWriteLocker locker(&mFolderLock);
        mSelectedFolder = GetCloudFolderOnComboBoxSelection();
        picture = mPreviews.value(mSelectedFolder);
    }
    ui->preview_label->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void DashboardPhotoProjectOption::on_existing_folders_combobox_currentIndexChanged(int index)
{
    Q_UNUSED(index);
    OnSelectExistingProjectSetPreview();
}

void DashboardPhotoProjectOption::on_existing_project_radio_button_clicked()
{
    OnSelectExistingProjectSetPreview();
    ui->existing_folders_combobox->setEnabled(true);
    ui->new_project_line_edit->setEnabled(false);
}

void DashboardPhotoProjectOption::on_new_project_radio_button_clicked()
{
    ui->preview_label->setPixmap(QPixmap());
    ui->existing_folders_combobox->setEnabled(false);
    ui->new_project_line_edit->setEnabled(true);
}

void DashboardPhotoProjectOption::RetrieveCloudFolderPixmaps(QStringList formats)
{
    SCloudFile selected;
    {
        QReadLocker locker(&mFolderLock);
        selected = mSelectedFolder;
    }
    if (!selected.id.isEmpty()) OnCloudFolderDownloadPreviewImage(selected, formats);
    QList<SCloudFile> folders;
    {
        QReadLocker locker(&mFolderLock);
        folders = mFolders;
    }
    for (const SCloudFile& folder : qAsConst(folders)) {
        if (Stopping()) return;
        if (folder.id.isEmpty()) continue;
        bool stored;
        {
            QReadLocker locker(&mFolderLock);
            stored = mPreviews.contains(folder);
        }
        if (!stored) OnCloudFolderDownloadPreviewImage(folder, formats);
    }
}

void DashboardPhotoProjectOption::OnCloudFolderDownloadPreviewImage(const SCloudFile& folder, const QStringList& formats)
{
    CloudPlatformSession* session = PhotoOptionSession();
    if (!session || Stopping()) return;
    const QImage picture = session->Thumbnail(folder.id, formats, CloudPlatformSession::Large);
    if (picture.isNull()) return;
    {
        QWriteLocker locker(&mFolderLock);
        mPreviews.insert(folder, picture);
    }
    emit CloudFolderPixmapRetrieved(folder);
}

void DashboardPhotoProjectOption::OnCloudFolderPixmapRetrieved(CloudFile cloudFolder)
{
    Q_UNUSED(cloudFolder);
    if (!ui->preview_label->pixmap(Qt::ReturnByValue).isNull()) return;
    QImage picture;
    {
        QReadLocker locker(&mFolderLock);
        picture = mPreviews.value(mSelectedFolder);
    }
    if (!picture.isNull()) ui->preview_label->setPixmap(QPixmap::fromImage(picture));
}

bool DashboardPhotoProjectOption::ValidateProject(const QString& name) const
{
    QReadLocker locker(&mFolderLock);
    for (const SCloudFile& folder : mFolders)
        if (folder.name.compare(name, Qt::CaseInsensitive) == 0) return false;
    return true;
}

void DashboardPhotoProjectOption::on_ok_button_clicked()
{
    SCloudFile chosen;
    if (ui->new_project_radio_button->isChecked()) {
        const QString name = ui->new_project_line_edit->text().trimmed();
        if (name.isEmpty()) {
            ViewKit::TaskDialog::ShowErrorMessage(this, tr("We need a project name to continue."));
            return;
        }
        if (!ValidateProject(name)) {
            ViewKit::TaskDialog::ShowErrorMessage(this, tr("Duplicate project. Please select another name."));
            return;
        }
        CloudPlatformSession* session = PhotoOptionSession();
        QString id;
        if (!session || !session->CreateFolder(name, id, QString(), false) || id.isEmpty()) {
            ViewKit::TaskDialog::ShowErrorMessage(this, tr("Unable to create project folder. Please try it again later."));
            return;
        }
        chosen = SCloudFile(name, id);
    } else {
        chosen = GetCloudFolderOnComboBoxSelection();
    }
    {
        QWriteLocker locker(&mFolderLock);
        mSelectedFolder = chosen;
    }
    mProjectParams = QVariant::fromValue(SCloudFileInfo(chosen, false));
    accept();
}

void DashboardPhotoProjectOption::on_close_button_clicked() { reject(); }

void DashboardPhotoProjectOption::OnViewResized(QListView* view) { Q_UNUSED(view); }
void DashboardPhotoProjectOption::OnViewUnhighlighted(QListView* view) { Q_UNUSED(view); }
void DashboardPhotoProjectOption::OnThumbnailRemoved(QString path) { Q_UNUSED(path); }

void DashboardPhotoProjectOption::OnListViewMouseMove(QListView* view)
{
    Q_UNUSED(view);
    auto* model = qobject_cast<DashboardNimbraListModel*>(ui->listView->model());
    if (!model) return;
    bool over = false;
    QModelIndex index;
    if (!ui->listView->FindHoveredModelIndex(over, index) || !index.isValid()) {
        model->Hover(nullptr, false);
        return;
    }
    const auto thumbnail = index.data(Qt::DisplayRole).value<QSharedPointer<DashboardThumbnailBase>>();
    if (!thumbnail) {
        model->Hover(nullptr, false);
        return;
    }
    const bool hand = model->Hover(thumbnail.data(), over);
    ui->listView->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DashboardPhotoProjectOption::OnListViewThumbnailClicked(QModelIndex index)
{
    const auto thumbnail = index.data(Qt::DisplayRole).value<QSharedPointer<DashboardThumbnailBase>>();
    if (!thumbnail) return;
    if (mProjectParams.canConvert<SCloudFileInfo>() && mProjectParams.userType() == qMetaTypeId<SCloudFileInfo>()) {
        SCloudFileInfo info = mProjectParams.value<SCloudFileInfo>();
        info.flag = true;
        mProjectParams = QVariant::fromValue(info);
    }
    accept();
}

void DashboardPhotoProjectOption::OnInProgressThumbnailCreated(QSharedPointer<DashboardThumbnailBase> thumbnailbase)
{
    SCloudFile key;
    {
        QReadLocker locker(&mFolderLock);
        key = mSelectedFolder;
    }
    auto it = mInProgressThumbnails.find(key);
    if (it != mInProgressThumbnails.end()) {
        if (it.value() && it.value() != thumbnailbase) mJobListModel->RemoveThumbnail(it.value().data());
        it.value() = thumbnailbase;
    } else {
        mInProgressThumbnails.insert(key, thumbnailbase);
    }
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
