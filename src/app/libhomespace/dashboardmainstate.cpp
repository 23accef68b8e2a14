#include "dashboardmainstate.h"

#include "dashboardnimbrataskmanager.h"
#include "dashboardrecentthumbnail.h"
#include "dashboardrecentthumbnailmodel.h"
#include "dashboardsigninwidget.h"
#include "dashboardthumbnailbuttonmanager.h"
#include "dashboardthumbnaildelegate.h"
#include "dashboardutil.h"
#include "dashboardwidget.h"
#include "workspaceplugindashboard.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libbasicutil/File.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/imagedecodelimits.h"
#include "app/libviewkit/taskdialog.h"
#include "io/exchange/PictureStructure.h"
#include "io/package/MeshIOService.h"

#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QScrollArea>
#include <QStandardPaths>
#include <QtConcurrent>

#include <algorithm>
#include <climits>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

using Thumbnail = QSharedPointer<DashboardThumbnailBase>;

CloudPlatformSession* Session()
{
    return ApplicationService::GetInstance()->CloudSession();
}

IConfigManager* Config()
{
    return ApplicationService::GetInstance()->GetConfigManager();
}

DashboardMainState::FileChooser& Chooser()
{
    static DashboardMainState::FileChooser chooser;
    return chooser;
}

bool SignedIn()
{
    CloudPlatformSession* session = Session();
    return session && session->IsLoggedIn();
}

} // namespace

#ifdef MW_TEST_AIDS
void DashboardMainState::SetFileChooser(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}
#endif

DashboardMainState::DashboardMainState(Workspace& workspace, QState* parent)
    : ADashboardState(workspace, parent), mThumbnailSize(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE)
{
    Initialize();
}

DashboardMainState::~DashboardMainState()
{
    for (QFuture<void>& job : mJobs) job.waitForFinished();
    // The models and delegates have no Qt parent; the views drop them when they go.
    delete mRecentFilesModel;
    delete mRecentFilesDelegate;
    delete mNimbraDelegate;
}

DashboardWidget* DashboardMainState::Page() const
{
    return mPage;
}

DashboardSignInWidget* DashboardMainState::SignInWidget() const
{
    return mSignInWidget;
}

void DashboardMainState::Initialize()
{
    InitializeMainWidget();
    OnThumbnailResized();
    InitializeViewSizes();
    // Below the room its tiles need the page scrolls instead of being cut.
    auto* scroller = new QScrollArea();
    scroller->setObjectName(QStringLiteral("dashboard_scroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // Tab goes from tile to tile (the area scrolls to the one taking focus), never to the area.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidget(mPage);
    scroller->viewport()->setAutoFillBackground(false);
    SetContentWidget(scroller);
    ConnectNimbraTaskManagerSignalSlots();
    if (UI::MainWindow* window = GetWorkspace().GetMainWindow()) {
        connect(window, &UI::MainWindow::SignInFailed, this, &DashboardMainState::OnSignInFailed);
        connect(window, &UI::MainWindow::MRUNewEntryAdded, this, &DashboardMainState::OnMRUNewEntryAdded);
        connect(window, &UI::MainWindow::MeshSaved, this, &DashboardMainState::UpdateThumbnailImage);
    }
    qRegisterMetaType<MRUFile>("MRUFile");
    connect(this, &DashboardMainState::LocalThumbnailImageLoaded, this, &DashboardMainState::OnLocalThumbnailImageLoaded);
    connect(this, &DashboardMainState::LocalThumbnailImageUpdated, this,
            &DashboardMainState::OnLocalThumbnailImageUpdated);
    connect(this, &DashboardMainState::LocalThumbnailImagesLoaded, this,
            &DashboardMainState::OnLocalThumbnailImagesLoaded);
}

void DashboardMainState::InitializeMainWidget()
{
    mPage = new DashboardWidget();
    Workspace* workspace = &GetWorkspace();
    connect(mPage, &DashboardWidget::FakeMouseMove, this, &DashboardMainState::OnListViewMouseMove);
    connect(mPage, &DashboardWidget::Unhighlight, this, &DashboardMainState::OnUnhighlightThumbnails);
    connect(mPage, &DashboardWidget::SetSortMethod, this, &DashboardMainState::OnSetSortMethod);
    connect(mPage, &DashboardWidget::RefreshRemoteProjects, this, &DashboardMainState::OnRefreshRemoteProjects);
    connect(mPage, &DashboardWidget::ViewResized, this, &DashboardMainState::OnViewResized);
    connect(mPage, &DashboardWidget::EmptyTrash, this, &DashboardMainState::OnEmptyTrash);
    connect(mPage, &DashboardWidget::BrowseForFile, this, &DashboardMainState::OnBrowseForFile);
    connect(mPage, &DashboardWidget::NewPhotoProject, workspace, &Workspace::OnCreatePhotoToMesh);
    connect(mPage, &DashboardWidget::NewScanProject, workspace, &Workspace::OnCreateScanToMesh);
    connect(mPage, &DashboardWidget::NewArtecProject, workspace, &Workspace::OnCreateArtec);
    connect(mPage, &DashboardWidget::NimbraHome, workspace, &Workspace::OnNimbraHome);
    InitializeRecentFilesListView(*mPage);
    InitializeNimbraFilesListView(*mPage);
    InitializeSignInWidget(*mPage);
}

void DashboardMainState::InitializeRecentFilesListView(DashboardWidget& page)
{
    QListView* view = page.RecentFileListView();
    connect(view, &QListView::clicked, this, &DashboardMainState::OnRecentFileThumbnailClicked);
    mRecentFilesModel = new DashboardListModel();
    connect(mRecentFilesModel, &DashboardListModelBase::ThumbnailRemoved, this,
            &DashboardMainState::OnRecentFileThumbnailRemoved);
    view->setModel(mRecentFilesModel);
    mRecentFilesDelegate = new DashboardThumbnailDelegate(nullptr);
    view->setItemDelegate(mRecentFilesDelegate);
}

void DashboardMainState::InitializeNimbraFilesListView(DashboardWidget& page)
{
    QListView* view = page.RemoteFileListView();
    connect(view, &QListView::clicked, this, &DashboardMainState::OnNimbraFileThumbnailClicked);
    mNimbraModel = new DashboardNimbraListModel(&page, DashboardNimbraListModel::TaskTypeProcessing, this);
    connect(mNimbraModel, &DashboardNimbraListModel::DownloadComplete, this,
            &DashboardMainState::OnNimbraFileDownloadComplete);
    connect(mNimbraModel, &DashboardNimbraListModel::ProjectDeleted, this, &DashboardMainState::OnNimbraProjectDeleted);
    connect(mNimbraModel, &DashboardNimbraListModel::Update, this, &DashboardMainState::OnNimbraListViewUpdate);
    connect(mNimbraModel, &DashboardNimbraListModel::UploadComplete, this,
            &DashboardMainState::UpdateRemoteStorageUsage);
    view->setModel(mNimbraModel);
    mNimbraDelegate = new DashboardThumbnailDelegate(nullptr);
    view->setItemDelegate(mNimbraDelegate);
    connect(mNimbraDelegate, &DashboardThumbnailDelegate::RequestUpdate, view,
            static_cast<void (QAbstractItemView::*)(const QModelIndex&)>(&QAbstractItemView::update));
}

void DashboardMainState::InitializeSignInWidget(DashboardWidget& page)
{
    mSignInWidget = new DashboardSignInWidget(page.RemoteFileListView());
    connect(mSignInWidget, &DashboardSignInWidget::SignIn, this, &DashboardMainState::OnSignIn);
    page.adjustSize();
    AdjustSignInWidgetGeometry(page);
    mSignInWidget->hide();
}

void DashboardMainState::OnThumbnailResized()
{
    if (!mPage) return;
    for (QListView* view : {mPage->RecentFileListView(), mPage->RemoteFileListView()}) {
        view->setIconSize(mThumbnailSize);
        view->setGridSize(mThumbnailSize);
        if (auto* model = qobject_cast<DashboardListModelBase*>(view->model())) model->SetThumbnailSize(mThumbnailSize);
    }
}

void DashboardMainState::InitializeViewSizes()
{
    if (!mPage) return;
    mNimbraModel->SetViewSize(mPage->RemoteFileListView()->size());
    mRecentFilesModel->SetViewSize(mPage->RecentFileListView()->size());
}

void DashboardMainState::ConnectNimbraTaskManagerSignalSlots()
{
    DashboardNimbraTaskManager* manager = DashboardNimbraTaskManager::Instance();
    connect(manager, &DashboardNimbraTaskManager::SyncingTasks, this, &DashboardMainState::OnSyncingTasks);
    connect(manager, &DashboardNimbraTaskManager::SyncTasksFailed, this, &DashboardMainState::OnSyncTasksFailed);
    connect(manager, &DashboardNimbraTaskManager::SyncTasksCompleted, mNimbraModel,
            &DashboardNimbraListModel::OnReloadCompleted);
    connect(manager, &DashboardNimbraTaskManager::SyncTasksCompleted, this, &DashboardMainState::OnSyncTasksCompleted);
}

void DashboardMainState::onEntry(QEvent* event)
{
    ADashboardState::onEntry(event);
    if (!mLoaded) {
        LoadRecentFilesInfo();
        LoadNimbraProjectsInfo();
        mLoaded = true;
    }
}

void DashboardMainState::onExit(QEvent* event)
{
    ADashboardState::onExit(event);
}

void DashboardMainState::LoadInfo(bool load)
{
    if (!load) return;
    LoadRecentFilesInfo();
    LoadNimbraProjectsInfo();
}

// ---- recent local files

void DashboardMainState::LoadRecentFilesInfo()
{
    ++mRecentLoad;
    mRecentFilesModel->RemoveAll();
    IConfigManager* config = Config();
    if (!config) return;
    QList<MRUFile> samples = config->RetrieveSampleFileList();
    const QList<MRUFile> recent = config->RetrieveRecentFileList();
    for (const MRUFile& file : recent) {
        if (samples.isEmpty()) break;
        const QFileInfo info(file.path);
        for (int i = 0; i < samples.size(); ++i) {
            if (QFileInfo(samples[i].path) == info) {
                samples.removeAt(i);
                break;
            }
        }
    }
    AddLocalListModelEntry(samples + recent, false, false);
}

void DashboardMainState::AddLocalListModelEntry(const QList<MRUFile>& files, bool ignoreExistance, bool insertToTop)
{
    const int load = mRecentLoad;
    KeepJob(QtConcurrent::run([this, files, ignoreExistance, insertToTop, load] {
        GetThumbnailImageFromLocalFiles(files, ignoreExistance, insertToTop, load);
    }));
}

void DashboardMainState::GetThumbnailImageFromLocalFiles(const QList<MRUFile>& files, bool ignoreExistance,
                                                         bool insertToTop, int load)
{
    for (const MRUFile& file : files) {
        const QString path = QFileInfo(file.path).absoluteFilePath();
        if (!ignoreExistance && !QFileInfo::exists(path)) {
            if (IConfigManager* config = Config()) config->RemoveFromRecentFileList(path);
            continue;
        }
        emit LocalThumbnailImageLoaded(file, insertToTop, GetPreviewImageFromLocalFile(path), load);
    }
    emit LocalThumbnailImagesLoaded();
}

QImage DashboardMainState::GetPreviewImageFromLocalFile(QString path)
{
    QImage image;
    unsigned long size = 0;
    std::shared_ptr<unsigned char> data;
    if (Zenthor::IO::MeshIOService* service = Zenthor::IO::GetMeshIOService())
        data = service->GetThumbnailData(Utilities::File::WidePath(path), size);
    if (data && size > 0) {
        // A damaged PNG could make the reader reserve what a chunk claims before the size is known.
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.get()),
                                                         int(qMin<unsigned long>(size, unsigned(INT_MAX))));
        if (Zenthor::IO::PictureStructureIsSound(bytes)) image.loadFromData(bytes);
        return image;
    }
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return image;
    const QString picture = path.left(dot) + QStringLiteral(".png");
    if (QFileInfo(picture).isFile()) image = ViewKit::ImageDecodeLimits::Decode(picture);
    return image;
}

void DashboardMainState::OnLocalThumbnailImageLoaded(MRUFile mruFile, bool insertToTop, QImage image, int load)
{
    if (load != mRecentLoad) return;
    MRUFile record{QFileInfo(mruFile.path).absoluteFilePath(), mruFile.isNew};
    auto* thumbnail = new DashboardThumbnail(record, QPixmap::fromImage(image), mThumbnailSize, nullptr);
    Thumbnail added;
    if (insertToTop) mRecentFilesModel->InsertThumbnail(0, thumbnail, added);
    else mRecentFilesModel->AddThumbnail(thumbnail, added);
}

void DashboardMainState::KeepJob(const QFuture<void>& job)
{
    mJobs.erase(std::remove_if(mJobs.begin(), mJobs.end(), [](const QFuture<void>& f) { return f.isFinished(); }),
                mJobs.end());
    mJobs.append(job);
}

void DashboardMainState::OnLocalThumbnailImagesLoaded()
{
    mRecentFilesModel->UpdateThumbnailViewSizes(Thumbnail());
}

void DashboardMainState::OnMRUNewEntryAdded(QString filePath, bool isNewFile, bool ignoreExistance)
{
    // The window replaced or removed entries (an empty path): the tiles follow the stored list.
    if (filePath.isEmpty()) {
        LoadRecentFilesInfo();
        return;
    }
    Thumbnail existing;
    if (mRecentFilesModel->FindThumbnail(filePath, existing)) {
        mRecentFilesModel->MoveThumbnail(0, existing);
        return;
    }
    AddLocalListModelEntry({MRUFile{filePath, isNewFile}}, ignoreExistance, true);
}

void DashboardMainState::UpdateThumbnailImage(QString filePath)
{
    KeepJob(QtConcurrent::run([this, filePath] { UpdateThumbnailImageFromLocalFile(filePath); }));
}

void DashboardMainState::UpdateThumbnailImageFromLocalFile(const QString& filePath)
{
    const QString path = QFileInfo(filePath).absoluteFilePath();
    emit LocalThumbnailImageUpdated(path, GetPreviewImageFromLocalFile(path));
}

void DashboardMainState::OnLocalThumbnailImageUpdated(QString filePath, QImage image)
{
    if (image.isNull()) return;
    Thumbnail found;
    if (!mRecentFilesModel->FindThumbnail(filePath, found)) return;
    if (DashboardThumbnail* thumbnail = DashboardListModel::ToPointer(found))
        thumbnail->SetPixmap(QPixmap::fromImage(image));
}

void DashboardMainState::OnRecentFileThumbnailClicked(QModelIndex index)
{
    const Thumbnail found = OnModelIndexGetThumbnail<Thumbnail>(index);
    DashboardThumbnail* thumbnail = DashboardListModel::ToPointer(found);
    if (!thumbnail) return;
    const QString path = thumbnail->Uri();
    if (DashboardUtil::FileExists(path)) {
        thumbnail->SetIsNew(false);
        if (!thumbnail->HasPreview()) {
            const QImage image = GetPreviewImageFromLocalFile(path);
            if (!image.isNull()) thumbnail->SetPixmap(QPixmap::fromImage(image));
        }
        if (UI::MainWindow* window = GetWorkspace().GetMainWindow()) window->SetFileToOpenAfterTransitIn(true, path);
        GetWorkspace().OnReturnToMeshEditWorkspace();
        return;
    }
    const int answer = ViewKit::TaskDialog::ShowMessage(mPage, tr("File does not exist"),
                                                        tr("Do you want to delete this entry from the list?"),
                                                        ViewKit::DialogButtonsNoYes, ViewKit::DialogIconNone);
    if (answer == ViewKit::DialogResultYes) mRecentFilesModel->RemoveThumbnail(thumbnail);
}

void DashboardMainState::OnRecentFileThumbnailRemoved(QString filePath)
{
    if (UI::MainWindow* window = GetWorkspace().GetMainWindow()) window->RemoveFromRecentFileList(filePath);
    LoadRecentFilesInfo();
}

void DashboardMainState::OnBrowseForFile()
{
    namespace Str = Resource::String;
    QStringList filters;
    if (ILoaderPluginManager* loaders = ApplicationService::GetInstance()->GetLoaderPluginManager())
        filters = loaders->GetFilterList({Str::FILE_LOADER_ZVM, Str::FILE_LOADER_OBJ, Str::FILE_LOADER_STL,
                                          Str::FILE_LOADER_PLY},
                                         true);
    QString folder;
    if (IConfigManager* config = Config()) {
        folder = config->GetLastOpenedFolderPath(true);
        if (folder.isEmpty()) {
            const QString recent = config->RetrieveRecentFileList(0).path;
            if (!recent.isEmpty()) folder = QFileInfo(recent).absolutePath();
        }
    }
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString filter = filters.join(QStringLiteral(";;"));
    const QString chosen = Chooser() ? Chooser()(mPage, Str::OPEN_FILE_DIALOG_TITLE, folder, filter)
                                     : QFileDialog::getOpenFileName(mPage, Str::OPEN_FILE_DIALOG_TITLE, folder, filter);
    if (chosen.isEmpty() || !DashboardUtil::FileExists(chosen)) return;
    // The next dialog opens where this file was chosen.
    if (IConfigManager* config = Config()) config->SaveLastOpenedFolderPath(QFileInfo(chosen).absolutePath(), true);
    if (UI::MainWindow* window = GetWorkspace().GetMainWindow()) window->SetFileToOpenAfterTransitIn(true, chosen);
    GetWorkspace().OnReturnToMeshEditWorkspace();
}

// ---- cloud projects and sign-in

bool DashboardMainState::CheckSignInStatus()
{
    const bool signedIn = SignedIn();
    ShowHideSignInWidget(!signedIn);
    EnableRemoteFileListView(signedIn);
    return signedIn;
}

void DashboardMainState::ShowHideSignInWidget(bool show)
{
    if (mSignInWidget && mSignInWidget->isHidden() == show) mSignInWidget->setVisible(show);
}

void DashboardMainState::ShowHideRemoteSpinner(bool show) const
{
    if (mPage) mPage->RemoteSpinner()->setVisible(show);
}

void DashboardMainState::EnableRemoteFileListView(bool enable)
{
    mNimbraModel->EnableThumbnail(enable, Thumbnail());
}

void DashboardMainState::LoadNimbraProjectsInfo()
{
    if (!mPage) return;
    const bool signedIn = CheckSignInStatus();
    ShowHideRemoteSpinner(signedIn);
    if (!signedIn) return;
    UpdateRemoteStorageUsage();
    DashboardNimbraTaskManager* manager = DashboardNimbraTaskManager::Instance();
    if (manager->IsSyncing()) return;
    mNimbraModel->ReloadAll();
    mNimbraModel->SyncAllNonProcessTasks();
    manager->Sync();
}

void DashboardMainState::CheckRemoteTrashBinInfo()
{
    if (!mPage) return;
    long long count = 0;
    CloudPlatformSession* session = Session();
    const bool enable = session && session->IsLoggedIn() && session->GetTrashContentCount(count) && count != 0;
    mPage->SetEmptyTrashEnabled(enable);
}

void DashboardMainState::UpdateRemoteStorageUsage()
{
    if (!mPage) return;
    CloudPlatformSession* session = Session();
    if (!session || !session->IsLoggedIn()) return;
    long long quota = 0;
    long long usage = 0;
    if (!session->GetStorageInfo(quota, usage)) quota = usage = 0;
    mPage->UpdateStorageInfo(quota, usage);
}

void DashboardMainState::OnSignIn()
{
    if (!mSignInWidget) return;
    if (CheckSignInStatus()) return;
    mSignInWidget->EnableSignInButton(false);
    if (UI::MainWindow* window = GetWorkspace().GetMainWindow()) window->SignIn(this, true);
    mSignInWidget->EnableSignInButton(true);
}

void DashboardMainState::OnSignedIn()
{
    if (!mPage) return;
    ShowHideSignInWidget(false);
    CheckRemoteTrashBinInfo();
    LoadNimbraProjectsInfo();
}

void DashboardMainState::OnSignedOut()
{
    if (!mPage) return;
    ShowHideRemoteSpinner(false);
    ShowHideSignInWidget(true);
    EnableRemoteFileListView(false);
}

void DashboardMainState::OnSignInFailed()
{
    if (!mPage || !mSignInWidget) return;
    ShowHideRemoteSpinner(false);
    ShowHideSignInWidget(true);
    mSignInWidget->EnableSignInButton(true);
}

void DashboardMainState::Update()
{
    UpdateSignInWidgetContent();
}

void DashboardMainState::UpdateSignInWidgetContent()
{
    if (!mSignInWidget || mSignInWidget->isHidden()) return;
    SignedIn();
    mSignInWidget->SetCheckingStaus(false);
}

void DashboardMainState::OnSyncingTasks() {}

void DashboardMainState::OnSyncTasksFailed(QString) {}

void DashboardMainState::OnSyncTasksCompleted()
{
    ShowHideRemoteSpinner(false);
}

void DashboardMainState::OnRefreshRemoteProjects()
{
    CheckRemoteTrashBinInfo();
    LoadNimbraProjectsInfo();
}

void DashboardMainState::OnNimbraProjectDeleted()
{
    CheckRemoteTrashBinInfo();
    UpdateRemoteStorageUsage();
}

void DashboardMainState::OnEmptyTrash()
{
    if (!mPage) return;
    CloudPlatformSession* session = Session();
    if (!session || !session->IsLoggedIn()) return;
    const int answer = ViewKit::TaskDialog::ShowWarningMessage(
        mPage, tr("You are going to empty trash on your Nimbra Drive. Continue?"),
        tr("All files in your trash bin will be permanently deleted."), ViewKit::DialogButtonsNoYes);
    if (answer != ViewKit::DialogResultYes) return;
    if (!session->EmptyTrash())
        ViewKit::TaskDialog::ShowErrorMessage(mPage, tr("Failed to empty trash."), tr("Please try again later"));
    CheckRemoteTrashBinInfo();
    UpdateRemoteStorageUsage();
}

void DashboardMainState::OnSetSortMethod(ESortModel method, bool isAscending)
{
    mNimbraModel->SetSortMethod(method, isAscending);
}

void DashboardMainState::OnNimbraFileThumbnailClicked(QModelIndex index)
{
    // Cloud projects act through their thumbnails' action buttons.
    OnModelIndexGetThumbnail<Thumbnail>(index);
}

void DashboardMainState::OnNimbraFileDownloadComplete(QString zvmFilePath)
{
    if (UI::MainWindow* window = GetWorkspace().GetMainWindow()) window->AddToRecentFileList(zvmFilePath, true);
}

// ---- hover, cursor and resizing

bool DashboardMainState::FindHoveredModelIndex(QListView* view, bool& onItem, QModelIndex& index)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model || model->rowCount() == 0) return false;
    index = DashboardUtil::GetModelIndexAt(view);
    onItem = true;
    if (!index.isValid()) {
        onItem = false;
        index = model->index(0, 0);
    }
    return true;
}

void DashboardMainState::OnListViewMouseMove(QListView* listView)
{
    if (!mPage) return;
    if (listView == mPage->RemoteFileListView()) OnNimbraFileListViewMouseMove(listView);
    else if (listView == mPage->RecentFileListView()) OnRecentFileListViewMouseMove(listView);
}

void DashboardMainState::RefreshListView(bool remote)
{
    if (!mPage) return;
    if (remote) OnNimbraFileListViewMouseMove(mPage->RemoteFileListView());
    else OnRecentFileListViewMouseMove(mPage->RecentFileListView());
}

void DashboardMainState::OnNimbraListViewUpdate()
{
    RefreshListView(true);
}

void DashboardMainState::OnRecentFileListViewMouseMove(QListView* view)
{
    bool onItem = false;
    QModelIndex index;
    if (FindHoveredModelIndex(view, onItem, index)) {
        if (const Thumbnail thumbnail = OnModelIndexGetThumbnail<Thumbnail>(index)) {
            SetListViewCursor(view, mRecentFilesModel->Hover(thumbnail.data(), onItem));
            return;
        }
    } else {
        onItem = false;
    }
    mRecentFilesModel->Hover(nullptr, onItem);
}

void DashboardMainState::OnNimbraFileListViewMouseMove(QListView* view)
{
    bool onItem = false;
    QModelIndex index;
    if (FindHoveredModelIndex(view, onItem, index)) {
        if (const Thumbnail thumbnail = OnModelIndexGetThumbnail<Thumbnail>(index)) {
            mNimbraModel->Hover(thumbnail.data(), onItem);
            if (!onItem) SetListViewCursor(view, false);
            EThumbnailAction action = EThumbnailAction(0);
            const bool hovered = DashboardThumbnailButtonManager::Instance()->IsHovered(
                thumbnail.data(), view->mapFromGlobal(QCursor::pos()), action);
            SetListViewCursor(view, hovered);
            return;
        }
    }
    mNimbraModel->Hover(nullptr, false);
}

void DashboardMainState::OnUnhighlightThumbnails(QListView* listView)
{
    if (!mPage) return;
    DashboardListModelBase* model = mRecentFilesModel;
    if (listView == mPage->RemoteFileListView()) model = mNimbraModel;
    SetListViewCursor(listView, model->Hover(nullptr, false));
}

void DashboardMainState::SetListViewCursor(QListView* view, bool hand)
{
    if (view) view->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DashboardMainState::OnViewResized(QListView* listView)
{
    if (!mPage) return;
    DashboardListModelBase* model = nullptr;
    if (listView == mPage->RemoteFileListView()) model = mNimbraModel;
    else if (listView == mPage->RecentFileListView()) model = mRecentFilesModel;
    if (model) {
        model->SetViewSize(listView->size());
        model->UpdateThumbnailViewSizes(Thumbnail());
    }
    AdjustSignInWidgetGeometry(*mPage);
}

void DashboardMainState::AdjustSignInWidgetGeometry(DashboardWidget& page)
{
    if (!mSignInWidget) return;
    QListView* view = page.RemoteFileListView();
    mSignInWidget->move(0, 0);
    mSignInWidget->setFixedSize(view->size());
    mSignInWidget->updateGeometry();
}

// ---- closing

bool DashboardMainState::CanCancelProcess()
{
    if (mNimbraModel->IsSafeToCloseApp()) return true;
    return PromptCancelMessage();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
