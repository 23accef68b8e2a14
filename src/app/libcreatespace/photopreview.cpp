#include "photopreview.h"

#include "cloudfolderphotoinfo.h"
#include "createmodelflyout.h"
#include "dragndropwidget.h"
#include "localstitchinginprogressdialog.h"
#include "photomodel.h"
#include "photothumbnailpainter.h"
#include "ui_photopreview.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libhomespace/dashboardthumbnaildelegate.h"
#include "app/libhomespace/dashboardutil.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/imagedecodelimits.h"
#include "io/exchange/PictureStructure.h"
#include "app/libviewkit/imageviewer.h"
#include "app/libviewkit/taskdialog.h"
#include "app/libviewkit/thumbnaillistview.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>
#include <QReadLocker>
#include <QSet>
#include <QTimer>
#include <QWriteLocker>
#include <QtConcurrent>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using Dashboard::DashboardThumbnailBase;
using ViewKit::SCloudFile;
using ThumbnailPtr = QSharedPointer<DbThumbnailBase>;

const QString PhotoPreview::INFO_LABEL_FORMAT = QObject::tr("%1 out of %3 photos selected / %2");
const QString PhotoPreview::INFO_AVAILABLE_SELECTION_FORMAT = QObject::tr("%1 available");
const QString PhotoPreview::INFO_UNSELECT_FORMAT = QObject::tr("<font color=\"red\">%1 over maximum limit</font>");
const QString PhotoPreview::STITCH_RESULT_TITLE_FORMAT = QObject::tr("Photo validation %1");
const QString PhotoPreview::STITCH_RESULT_TITLE_SUC_TEXT = QObject::tr("is completed");
const QString PhotoPreview::STITCH_RESULT_TITLE_FAIL_TEXT = QObject::tr("failed");
const QString PhotoPreview::STITCH_RESULT_CONTENT1_FORMAT =
    QObject::tr("%1 photo(s) did not stitch. If possible,\nretake them for better results.");
const QString PhotoPreview::STITCH_RESULT_CONTENT2_FORMAT = QObject::tr("All of the %1 photos stitched well.");

namespace {

PhotoItemPainter* PreviewPhoto(const ThumbnailPtr& thumbnail)
{
    return qobject_cast<PhotoItemPainter*>(thumbnail.data());
}

bool PreviewAppClosing()
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return true;
    ApplicationService* service = ApplicationService::GetInstance();
    return !service || service->IsAppClosing();
}

CloudPlatformSession* Session()
{
    return ApplicationService::GetInstance()->CloudSession();
}

// Downloaded bytes decoded under the toolkit's caps; null when refused or undecodable.
QImage DecodeCapped(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > ViewKit::ImageDecodeLimits::MaxFileBytes() ||
        !Zenthor::IO::PictureStructureIsSound(bytes))
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > ViewKit::ImageDecodeLimits::MaxPixels())
        return QImage();
    return reader.read();
}

// Local pictures are decoded no larger than a high-density tile needs.
const QSize kLocalDecodeSize = DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE * 2;

} // namespace

PhotoPreview::PhotoPreview(IPhotoPagePlugin& plugin, IPhotoPageState& state, QWidget* parent)
    : QWidget(parent)
    , mUi(new Ui_PhotoPreview)
    , mPlugin(plugin)
    , mState(state)
{
    SCloudFile::RegisterMetaType();
    // Over the main window; without one the page owns it.
    QWidget* window = mPlugin.GetMainWindow();
    mProgressDialog = new LocalStitchingInProgressDialog(window ? window : this);

    mUi->setupUi(this);
    mUi->sort_direction_combobox->hide();
    mUi->reload_button->setEnabled(false);
    mUi->listView->setAttribute(Qt::WA_MacShowFocusRect, false);
    if (window)
        window->installEventFilter(this);

    mModel = new PhotoModel(mPlugin, this);
    mUi->listView->setModel(mModel);
    connect(mModel, &PhotoModel::PhotoDeleted, this, &PhotoPreview::OnDeletePhoto);
    connect(mModel, &PhotoModel::SelectionChanged, this, &PhotoPreview::OnSelectionChanged);
    connect(mModel, &PhotoModel::ShowImageViewer, this, &PhotoPreview::OnShowImageViewer);

    mUi->listView->setItemDelegate(new Dashboard::DashboardThumbnailDelegate(this));
    mUi->listView->setMouseTracking(true);
    connect(mUi->listView, &ViewKit::ThumbnailListView::FakeMouseMove, this, &PhotoPreview::OnListViewMouseMove);
    connect(mUi->listView, &ViewKit::ThumbnailListView::Unhighlight, this, &PhotoPreview::OnViewUnhighlighted);
    connect(mUi->listView, &ViewKit::ThumbnailListView::ViewResized, this, &PhotoPreview::OnViewResized);

    connect(this, &PhotoPreview::ThumbnailPixmapLoaded, this, &PhotoPreview::OnThumbnailPixmapLoaded);
    connect(this, &PhotoPreview::ThumbnailLocalPixmapLoaded, this, &PhotoPreview::OnThumbnailLocalPixmapLoaded);
    connect(this, &PhotoPreview::ThumbnailLocalPixmapBeginLoading, this,
            &PhotoPreview::OnThumbnailLocalPixmapBeginLoading);
    connect(this, &PhotoPreview::ThumbnailLocalPixmapEndLoading, this,
            &PhotoPreview::OnThumbnailLocalPixmapEndLoading);
    connect(this, &PhotoPreview::ReloadAvailable, mUi->reload_button, [this]() {
        mUi->reload_button->setEnabled(true);
    });
    connect(mProgressDialog.data(), &LocalStitchingInProgressDialog::CancelStitching, this,
            &PhotoPreview::CancelLocalStitching);
    connect(this, &PhotoPreview::SignIn, this, [this]() { mState.OnSignIn(); });

    mUi->upload_button->hide();
    mUi->create_model_button->hide();
    mUi->upload_and_create_model_button->hide();

    mDropZone = new DragNDropWidget(mPlugin, mUi->listView);
    connect(mDropZone, &DragNDropWidget::LoadFiles, this, &PhotoPreview::OnRequestToLoadFiles);
    mDropZone->hide();
    mUi->listView->installEventFilter(this);

    mCreateModelDialog = mState.CreateModelDialog(this);
    if (mCreateModelDialog && mCreateModelDialog->Dialog())
        mCreateModelDialog->Dialog()->hide();

    mImageViewerCreator = new ViewKit::ImageViewerCreator(this);
    mImageViewer = mImageViewerCreator->CreateImageViewer(false);
}

PhotoPreview::~PhotoPreview()
{
    // Workers hold no reference to the form, but they report to this object.
    CancelThumbnailPixmapLoad();
    CancelThumbnailLocalPixmapLoad();
    for (QFuture<void>& pass : mPasses)
        pass.waitForFinished();
    if (mProgressDialog && mProgressDialog->parent() != this)
        delete mProgressDialog.data();
    delete mUi;
    delete mCreateModelDialog;
}

void PhotoPreview::SetLocalProcessing(IPhotoPageLocalProcessing* local)
{
    mLocal = local;
}

// ---- folder, thumbnails and counters

void PhotoPreview::OnSetCurrentFolder()
{
    mModel->RemoveAll();
    const SCloudFile folder = mState.GetCurrentFolder();
    if (!folder.id.isEmpty()) {
        const PhotoMap photos = mState.GetPhotoInfo().PhotosInFolder(folder, AnyPhotoStatus);
        if (!photos.isEmpty()) {
            AddFilesToView(photos, true);
            mDropZone->hide();
            return;
        }
    }
    OnSelectionChangedOrFileOperation();
}

void PhotoPreview::AddFilesToView(const QMap<SCloudFile, SPhotoInfo>& photos, bool clear)
{
    if (clear)
        mModel->RemoveAll();
    for (auto it = photos.constBegin(); it != photos.constEnd(); ++it) {
        QPixmap cached;
        const bool hasPicture = !it.key().id.isEmpty() && QPixmapCache::find(it.key().id, &cached) && !cached.isNull();
        auto* tile = new PhotoItemPainter(it.key(), it->status, it->selected, !hasPicture, 100,
                                          DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        ThumbnailPtr shared;
        if (mModel->AddThumbnail(tile, shared)) {
            if (PhotoItemPainter* photo = PreviewPhoto(shared))
                photo->SetStatus(Dashboard::TaskStatusReady);
            AddCloudFileThumbnailEntry(it.key(), shared);
        }
    }
    OnSelectionChangedOrFileOperation();
}

void PhotoPreview::AddCloudFileThumbnailEntry(const SCloudFile& file, ThumbnailPtr thumbnail)
{
    AddCloudFileThumbnailEntry(mState.GetCurrentFolder(), file, thumbnail);
}

void PhotoPreview::AddCloudFileThumbnailEntry(const SCloudFile& folder, const SCloudFile& file, ThumbnailPtr thumbnail)
{
    QWriteLocker locker(&mMapLock);
    ThumbnailMap& inner = mThumbnails[folder];
    auto it = inner.find(file);
    if (it != inner.end() && it.value() == thumbnail)
        return;
    inner.insert(file, thumbnail);
}

bool PhotoPreview::OnThumbnailFindCloudFile(ThumbnailPtr thumbnail, SCloudFile& out)
{
    QReadLocker locker(&mMapLock);
    const auto folderIt = mThumbnails.constFind(mState.GetCurrentFolder());
    if (folderIt == mThumbnails.constEnd())
        return false;
    for (auto it = folderIt->constBegin(); it != folderIt->constEnd(); ++it) {
        if (it.value() == thumbnail) {
            out = it.key();
            return true;
        }
    }
    return false;
}

bool PhotoPreview::OnThumbnailFindCloudFile(DbThumbnailBase* thumbnail, SCloudFile& out)
{
    QReadLocker locker(&mMapLock);
    const auto folderIt = mThumbnails.constFind(mState.GetCurrentFolder());
    if (!thumbnail || folderIt == mThumbnails.constEnd())
        return false;
    for (auto it = folderIt->constBegin(); it != folderIt->constEnd(); ++it) {
        if (it.value().data() == thumbnail) {
            out = it.key();
            return true;
        }
    }
    return false;
}

int PhotoPreview::MinLimitOfFilesToUpload() const
{
    return mDropZone->MinLimitOfFilesToUpload();
}

void PhotoPreview::SetStitchingMode(bool stitching)
{
    mModel->SetStitchingMode(stitching);
}

void PhotoPreview::UpdateView()
{
    mModel->UpdateView();
}

DbThumbnailBase* PhotoPreview::FindThumbnail(const SCloudFile& folder, const SCloudFile& photo)
{
    return StoredThumbnail(folder, photo).data();
}

bool PhotoPreview::IsMarkedToOverwrite(const SCloudFile& folder, const SCloudFile& file) const
{
    const PhotoItemPainter* photo = PreviewPhoto(StoredThumbnail(folder, file));
    return photo && photo->IsToOverwrite();
}

void PhotoPreview::OnSelectionChangedOrFileOperation()
{
    const SCloudFile folder = mState.GetCurrentFolder();
    CloudFolderPhotoInfo& registry = mState.GetPhotoInfo();
    const PhotoMap selectedPhotos = registry.PhotosInFolder(folder, true);
    const PhotoMap allPhotos = registry.PhotosInFolder(folder, AnyPhotoStatus);
    int selected = 0;
    for (auto it = selectedPhotos.constBegin(); it != selectedPhotos.constEnd(); ++it)
        selected += IsMarkedToOverwrite(folder, it.key()) ? 0 : 1;
    int total = 0;
    for (auto it = allPhotos.constBegin(); it != allPhotos.constEnd(); ++it)
        total += IsMarkedToOverwrite(folder, it.key()) ? 0 : 1;
    if (allPhotos.isEmpty())
        mDropZone->show();
    UpdateInfoLabel(selected, total);
    mPlugin.EnableValidatePhotoActionButton(false);
    ClearStitchStatus();
}

void PhotoPreview::UpdateInfoLabel(int selected, int total)
{
    const int available = mDropZone->MaxLimitOfFilesToUpload() - selected;
    const QString availability = available >= 0 ? INFO_AVAILABLE_SELECTION_FORMAT.arg(available)
                                                 : INFO_UNSELECT_FORMAT.arg(-available);
    mUi->info_label->setText(INFO_LABEL_FORMAT.arg(QString::number(selected), availability, QString::number(total)));
}

void PhotoPreview::SelectAllThumbnails(bool select)
{
    mModel->SelectAllThumbnails(select);
    mState.GetPhotoInfo().SetPhotosSelection(mState.GetCurrentFolder(), select);
    OnSelectionChangedOrFileOperation();
}

void PhotoPreview::OnSelectionChanged(ThumbnailPtr spThumbnailBase)
{
    const PhotoItemPainter* photo = PreviewPhoto(spThumbnailBase);
    if (!photo)
        return;
    SCloudFile file;
    if (OnThumbnailFindCloudFile(spThumbnailBase, file))
        mState.GetPhotoInfo().SetPhotoSelection(mState.GetCurrentFolder(), file, photo->IsSelected());
    OnSelectionChangedOrFileOperation();
}

void PhotoPreview::ClearStitchStatus()
{
    mModel->SetStitchingMode(false);
    const SCloudFile folder = mState.GetCurrentFolder();
    const PhotoMap photos = mState.GetPhotoInfo().PhotosInFolder(folder, AnyPhotoStatus);
    for (auto it = photos.constBegin(); it != photos.constEnd(); ++it) {
        if (PhotoItemPainter* photo = PreviewPhoto(StoredThumbnail(folder, it.key()))) {
            photo->SetStitchStatus(PhotoItemPainter::StitchNotValidated);
            photo->ClearStitchedIndices();
        }
    }
    mModel->UpdateView();
}

// ---- sorting

void PhotoPreview::ApplySort()
{
    mModel->SetSortMethod(static_cast<PhotoModel::ESortImage>(mSortType), mSortStitched, mSortAscending);
}

void PhotoPreview::on_sort_type_combobox_currentIndexChanged(int index)
{
    mSortType = (index >= 1 && index <= 3) ? index : 0;
    mUi->sort_stitchdirection_combobox->setVisible(mSortType == 0);
    mUi->sort_direction_combobox->setVisible(mSortType != 0);
    if (mModel)
        ApplySort();
}

void PhotoPreview::on_sort_direction_combobox_currentIndexChanged(int index)
{
    if (index == 0 || index == 1)
        mSortAscending = index == 0;
    if (mModel)
        ApplySort();
}

void PhotoPreview::on_sort_stitchdirection_combobox_currentIndexChanged(int index)
{
    if (index == 0 || index == 1)
        mSortStitched = index == 0;
    if (mModel)
        ApplySort();
}

void PhotoPreview::OnSortTypeIndexGetSortModel()
{
    on_sort_type_combobox_currentIndexChanged(mUi->sort_type_combobox->currentIndex());
}

void PhotoPreview::OnSortDirectionIndexGetSortModel()
{
    on_sort_direction_combobox_currentIndexChanged(mUi->sort_direction_combobox->currentIndex());
}

void PhotoPreview::OnSortStitchDirectionIndexGetSortModel()
{
    on_sort_stitchdirection_combobox_currentIndexChanged(mUi->sort_stitchdirection_combobox->currentIndex());
}

// ---- adding, deleting, resetting

void PhotoPreview::AddPhotos()
{
    mDropZone->OpenFileDialog();
}

void PhotoPreview::OnRequestToLoadFiles(QStringList files)
{
    mDropZone->hide();
    QCoreApplication::processEvents();
    emit AddLocalPhotos(files);
}

void PhotoPreview::OnDeletePhoto(ThumbnailPtr spThumbnailBase)
{
    SCloudFile file;
    if (OnThumbnailFindCloudFile(spThumbnailBase, file)) {
        DeletePhoto(file, false);
        UpdateThumbnailOverwrittenFlag(file, false);
    }
    OnSelectionChangedOrFileOperation();
}

void PhotoPreview::DeletePhoto(const SCloudFile& file, bool removeFromView)
{
    const SCloudFile folder = mState.GetCurrentFolder();
    mState.GetPhotoInfo().RemovePhoto(folder, file);
    if (removeFromView) {
        const ThumbnailPtr thumbnail = StoredThumbnail(folder, file);
        if (thumbnail)
            mModel->DeleteThumbnail(thumbnail);
    }
    QWriteLocker locker(&mMapLock);
    auto it = mThumbnails.find(folder);
    if (it != mThumbnails.end())
        it->remove(file);
}

void PhotoPreview::Reset()
{
    mDropZone->hide();
    mModel->RemoveAll();
    mModel->SetStitchingMode(false);
    UpdateInfoLabel(0, 0);
    QCoreApplication::processEvents();
}

void PhotoPreview::SetUploading(bool uploading)
{
    mUploading = uploading;
    OnUploadingSetWidgetsEnabled(!uploading);
}

void PhotoPreview::OnUploadingSetWidgetsEnabled(bool enabled)
{
    mUi->upload_button->setEnabled(enabled);
    mUi->create_model_button->setEnabled(enabled);
    mUi->upload_and_create_model_button->setEnabled(enabled);
}

bool PhotoPreview::ValidatePhotoCountLimit(bool checkMaximum)
{
    const PhotoMap photos = mState.GetPhotoInfo().PhotosInFolder(mState.GetCurrentFolder(), PhotoLocal, true);
    if (photos.isEmpty())
        return false;
    if (mMinPhotoCount == -1 && mMaxPhotoCount == -1) {
        const QString name = photos.firstKey().name;
        ILoaderPluginManager* loaders = ApplicationService::GetInstance()->GetLoaderPluginManager();
        auto* loader = name.isEmpty() || !loaders
                           ? nullptr
                           : dynamic_cast<IMultiFileLoaderPlugin*>(loaders->GetSupportedLoader(name));
        if (!loader)
            return false;
        mMinPhotoCount = loader->GetMinNumberOfFiles();
        mMaxPhotoCount = loader->GetMaxNumberOfFiles();
    }
    return checkMaximum ? photos.size() <= mMaxPhotoCount : photos.size() >= mMinPhotoCount;
}

// ---- Create Model and sign-in

void PhotoPreview::MoveToCenter(QWidget* widget)
{
    QWidget* workspace = mPlugin.GetWorkspaceWidget();
    if (!widget || !workspace)
        return;
    const QRect r = workspace->geometry();
    const QPoint g = workspace->mapToGlobal(QPoint(0, 0));
    widget->move(g.x() + (r.left() + r.right()) / 2 - widget->width() / 2,
                 g.y() + (r.top() + r.bottom()) / 2 - widget->height() / 2);
}

void PhotoPreview::DoLocalStitch()
{
    if (mLocal)
        mLocal->DoLocalStitch();
}

void PhotoPreview::CancelLocalStitching()
{
    if (mLocal)
        mLocal->CancelLocalStitching();
    else
        emit CancelStitching();
}

void PhotoPreview::OnLocalStitchStopped()
{
    if (mLocal)
        mLocal->OnLocalStitchStopped();
}

CreateModelFlyout* PhotoPreview::CreateModelDialog()
{
    return dynamic_cast<CreateModelFlyout*>(mCreateModelDialog);
}

void PhotoPreview::DoLocalReconstruct()
{
    if (mLocal)
        mLocal->DoLocalReconstruct();
    else
        ViewKit::TaskDialog::ShowErrorMessage(this, tr("Local reconstruction is not available!"));
}

void PhotoPreview::on_create_model_toolbutton_clicked()
{
    if (mState.IsNoFileSelected()) {
        ViewKit::TaskDialog::ShowErrorMessage(this, tr("We cannot create model without photos."));
        return;
    }
    const int limit = mDropZone->MaxLimitOfFilesToUpload();
    if (mState.SelectedFileCount() > limit) {
        ViewKit::TaskDialog::ShowErrorMessage(this, tr("Mesh creation is limited to %1 photos.").arg(limit));
        return;
    }
    QDialog* dialog = mCreateModelDialog ? mCreateModelDialog->Dialog() : nullptr;
    if (!dialog)
        return;
    MoveToCenter(dialog);
    if (dialog->exec() != QDialog::Accepted)
        return;
    if (mCreateModelDialog->IsLocalReconstruct()) {
        DoLocalReconstruct();
        return;
    }
    CloudPlatformSession* session = Session();
    if (session && session->IsLoggedIn())
        OnSignedIn();
    else
        emit SignIn();
}

void PhotoPreview::OnSignedIn()
{
    CloudPlatformSession* session = Session();
    if (!isVisible() || !session || !session->IsLoggedIn() || !mCreateModelDialog)
        return;
    const QString typed = mCreateModelDialog->ModelName();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString modelName = session->GetAvailableName(typed, QString(), QStringLiteral("-"));
    QApplication::restoreOverrideCursor();
    mState.SetModelName(modelName);
    if (modelName.isEmpty()) {
        ViewKit::TaskDialog::ShowErrorMessage(this, tr("Nimbra Drive Error"),
                                              tr("Failed to create folder '%1'.\nPlease select another name.").arg(typed));
        QTimer::singleShot(0, this, &PhotoPreview::on_create_model_toolbutton_clicked);
        return;
    }
    if (mState.IsNewProject() && mState.GetProvisionalFolderName() != modelName) {
        const QString provisional = mState.GetProvisionalFolderName();
        if (!mState.UpdateCloudFolderInPhotoInfo(provisional, modelName)) {
            ViewKit::TaskDialog::ShowErrorMessage(this, tr("Internal error. Please try again later."));
            return;
        }
        {
            QWriteLocker locker(&mMapLock);
            const SCloudFile oldKey(provisional, QString());
            const SCloudFile newKey(modelName, QString());
            // The registry moved the photos; the thumbnails follow, replacing any under the new name.
            if (mThumbnails.contains(oldKey)) {
                const ThumbnailMap inner = mThumbnails.take(oldKey);
                mThumbnails.remove(newKey);
                mThumbnails.insert(newKey, inner);
            }
        }
        mState.SetProvisionalFolderName(modelName);
    }
    MeshCreationTask::CreationParameters::EMeshQuality quality =
        MeshCreationTask::CreationParameters::EMeshQuality_Standard;
    bool smartCrop = false;
    bool smartTexture = false;
    mCreateModelDialog->GetSettings(quality, smartCrop, smartTexture);
    emit CreateModel(quality, smartCrop, smartTexture);
}

// ---- hover, size, events

bool PhotoPreview::FindHoveredModelIndex(QListView* view, bool& onThumbnail, QModelIndex& index)
{
    if (!view || !view->model() || view->model()->rowCount() == 0)
        return false;
    index = Dashboard::DashboardUtil::GetModelIndexAt(view);
    onThumbnail = index.isValid();
    if (!onThumbnail)
        index = view->model()->index(0, 0);
    return true;
}

void PhotoPreview::OnListViewMouseMove(QListView* view)
{
    bool onThumbnail = false;
    QModelIndex index;
    const bool found = FindHoveredModelIndex(view, onThumbnail, index);
    const ThumbnailPtr thumbnail = found ? OnModelIndexGetThumbnail<ThumbnailPtr>(index) : ThumbnailPtr();
    if (!thumbnail) {
        mModel->Hover(nullptr, false);
        return;
    }
    if (!onThumbnail)
        mUi->listView->setCursor(Qt::ArrowCursor);
}

void PhotoPreview::OnViewUnhighlighted(QListView*)
{
}

void PhotoPreview::OnViewResized(QListView* view)
{
    if (view)
        mModel->SetViewSize(view->size());
    mModel->UpdateThumbnailViewSizes(ThumbnailPtr());
}

void PhotoPreview::SetDragNDropWidgetGeometry()
{
    const QSize size = mUi->listView->size();
    mDropZone->setGeometry(10, 10, size.width() - 20, size.height() - 20);
}

bool PhotoPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mUi->listView && event->type() == QEvent::Resize) {
        SetDragNDropWidgetGeometry();
    } else if (watched == mPlugin.GetMainWindow()
               && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        MoveToCenter(mProgressDialog.data());
    }
    return QWidget::eventFilter(watched, event);
}

void PhotoPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    OnSelectionChangedOrFileOperation();
}

// ---- pictures

QSharedPointer<DbThumbnailBase> PhotoPreview::StoredThumbnail(const SCloudFile& folder, const SCloudFile& file) const
{
    QReadLocker locker(&mMapLock);
    const auto folderIt = mThumbnails.constFind(folder);
    if (folderIt == mThumbnails.constEnd())
        return ThumbnailPtr();
    return folderIt->value(file);
}

QList<SCloudFile> PhotoPreview::FailedDownloads(const SCloudFile& folder) const
{
    QReadLocker locker(&mMapLock);
    return mFailedDownloads.value(folder);
}

void PhotoPreview::KeepPass(const QFuture<void>& pass)
{
    mLoadFuture = pass;
    for (int i = mPasses.size() - 1; i >= 0; --i) {
        if (mPasses.at(i).isFinished())
            mPasses.removeAt(i);
    }
    mPasses.append(pass);
}

void PhotoPreview::StartThumbnailPixmapLoad()
{
    const SCloudFile folder = mState.GetCurrentFolder();
    ThumbnailMap thumbnails;
    {
        QReadLocker locker(&mMapLock);
        thumbnails = mThumbnails.value(folder);
    }
    // The pixmap cache belongs to the GUI thread: the pass gets the ids it holds now.
    QSet<QString> cached;
    for (auto it = thumbnails.constBegin(); it != thumbnails.constEnd(); ++it) {
        QPixmap pixmap;
        if (!it.key().id.isEmpty() && QPixmapCache::find(it.key().id, &pixmap))
            cached.insert(it.key().id);
    }
    KeepPass(QtConcurrent::run([this, folder, thumbnails, cached]() {
        LoadThumbnailPixmaps(folder, thumbnails, cached);
    }));
}

void PhotoPreview::LoadThumbnailPixmaps(const SCloudFile& folder, ThumbnailMap thumbnails)
{
    LoadThumbnailPixmaps(folder, thumbnails, QSet<QString>());
}

void PhotoPreview::LoadThumbnailPixmaps(const SCloudFile& folder, ThumbnailMap thumbnails,
                                        const QSet<QString>& cachedIds)
{
    {
        QWriteLocker locker(&mMapLock);
        auto it = mFailedDownloads.find(folder);
        if (it != mFailedDownloads.end())
            it->clear();
        mCancelCloudLoad = false;
    }
    QList<SCloudFile> failed;
    for (auto it = thumbnails.constBegin(); it != thumbnails.constEnd(); ++it) {
        if (PreviewAppClosing())
            return;
        {
            QReadLocker locker(&mMapLock);
            if (mCancelCloudLoad)
                break;
        }
        const SCloudFile& file = it.key();
        if (file.id.isEmpty() || cachedIds.contains(file.id))
            continue;
        CloudPlatformSession* session = Session();
        if (!session)
            break;
        QImage image;
        if (!file.url.isValid()) {
            image = session->Thumbnail(file.id, CloudPlatformSession::Large);
        } else {
            QByteArray bytes;
            for (int attempt = 0; attempt < 3 && bytes.isEmpty(); ++attempt)
                bytes = session->Download(file.url);
            if (bytes.isEmpty()) {
                failed.append(file);
                continue;
            }
            image = DecodeCapped(bytes);
        }
        if (!image.isNull())
            emit ThumbnailPixmapLoaded(folder, file, image);
    }
    if (!failed.isEmpty()) {
        {
            QWriteLocker locker(&mMapLock);
            mFailedDownloads[folder] = failed;
        }
        emit ReloadAvailable();
    }
}

void PhotoPreview::OnThumbnailPixmapLoaded(CloudFile folder, CloudFile file, QImage image)
{
    if (image.isNull())
        return;
    ThumbnailPtr thumbnail;
    {
        QReadLocker locker(&mMapLock);
        const auto folderIt = mThumbnails.constFind(folder);
        if (folderIt == mThumbnails.constEnd() || !folderIt->contains(file))
            return;
        thumbnail = folderIt->value(file);
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(file.id, pixmap);
    if (thumbnail) {
        thumbnail->SetPixmap(pixmap);
        mModel->UpdateView();
    }
}

void PhotoPreview::CancelThumbnailPixmapLoad()
{
    QWriteLocker locker(&mMapLock);
    mCancelCloudLoad = true;
}

void PhotoPreview::on_reload_button_clicked()
{
    StartReloadThumbnailPixmap();
    mUi->reload_button->setEnabled(false);
}

void PhotoPreview::StartReloadThumbnailPixmap()
{
    const SCloudFile folder = mState.GetCurrentFolder();
    ThumbnailMap retry;
    {
        QReadLocker locker(&mMapLock);
        const QList<SCloudFile> failed = mFailedDownloads.value(folder);
        if (failed.isEmpty())
            return;
        const ThumbnailMap inner = mThumbnails.value(folder);
        for (const SCloudFile& file : failed)
            retry.insert(file, inner.value(file));
    }
    KeepPass(QtConcurrent::run([this, folder, retry]() { LoadThumbnailPixmaps(folder, retry); }));
}

void PhotoPreview::StartThumbnailLocalPixmapLoad()
{
    const SCloudFile folder = mState.GetCurrentFolder();
    KeepPass(QtConcurrent::run([this, folder]() { LoadThumbnailLocalPixmaps(folder); }));
}

void PhotoPreview::LoadThumbnailLocalPixmaps(const SCloudFile& folder)
{
    {
        QWriteLocker locker(&mMapLock);
        mCancelLocalLoad = false;
    }
    if (!mLocalLoading.testAndSetOrdered(0, 1)) {
        mLocalReloadRequested.storeRelease(1);
        return;
    }
    emit ThumbnailLocalPixmapBeginLoading();
    QList<SCloudFile> files;
    {
        QReadLocker locker(&mMapLock);
        files = mThumbnails.value(folder).keys();
    }
    for (const SCloudFile& file : qAsConst(files)) {
        if (PreviewAppClosing())
            return;
        {
            QReadLocker locker(&mMapLock);
            if (mCancelLocalLoad)
                break;
        }
        if (!file.id.isEmpty() || file.name.isEmpty())
            continue;
        const ThumbnailPtr thumbnail = StoredThumbnail(folder, file);
        if (!thumbnail || thumbnail->IsPixmapLoaded())
            continue;
        const QImage image = ViewKit::ImageDecodeLimits::Decode(file.name, kLocalDecodeSize);
        if (!image.isNull())
            emit ThumbnailLocalPixmapLoaded(folder, file, image);
    }
    emit ThumbnailLocalPixmapEndLoading();
}

void PhotoPreview::OnThumbnailLocalPixmapLoaded(CloudFile folder, CloudFile file, QImage image)
{
    if (image.isNull())
        return;
    const ThumbnailPtr thumbnail = StoredThumbnail(folder, file);
    if (!thumbnail)
        return;
    thumbnail->SetPixmap(QPixmap::fromImage(image));
    mModel->UpdateView();
}

void PhotoPreview::OnThumbnailLocalPixmapBeginLoading()
{
}

void PhotoPreview::OnThumbnailLocalPixmapEndLoading()
{
    mLocalLoading.storeRelease(0);
    if (mLocalReloadRequested.testAndSetOrdered(1, 0))
        StartThumbnailLocalPixmapLoad();
}

void PhotoPreview::CancelThumbnailLocalPixmapLoad()
{
    QWriteLocker locker(&mMapLock);
    mCancelLocalLoad = true;
}

ThumbnailPtr PhotoPreview::OnFileFindThumbnail(const SCloudFile& folder, const QString& name)
{
    QReadLocker locker(&mMapLock);
    const auto folderIt = mThumbnails.constFind(folder);
    if (folderIt == mThumbnails.constEnd())
        return ThumbnailPtr();
    for (auto it = folderIt->constBegin(); it != folderIt->constEnd(); ++it) {
        if (it.key().name == name && it.key().id.isEmpty())
            return it.value();
    }
    return ThumbnailPtr();
}

ThumbnailPtr PhotoPreview::OnFileFindThumbnail(const QString& name)
{
    return OnFileFindThumbnail(mState.GetCurrentFolder(), name);
}

ThumbnailPtr PhotoPreview::OnFileFindThumbnail(const SCloudFile& folder, const SCloudFile& file)
{
    return StoredThumbnail(folder, file);
}

ThumbnailPtr PhotoPreview::OnFileFindThumbnail(const SCloudFile& file)
{
    return StoredThumbnail(mState.GetCurrentFolder(), file);
}

void PhotoPreview::UpdateThumbnailStatus(const SCloudFile& folder, const QString& name, const SCloudFile& cloudFile,
                                         EPhotoStatus status, bool resetProgress)
{
    PhotoItemPainter* photo = PreviewPhoto(OnFileFindThumbnail(folder, name));
    if (!photo)
        return;
    if (!cloudFile.name.isEmpty())
        photo->SetCloudFile(cloudFile);
    photo->SetPhotoStatus(status);
    photo->SetStatus(status == PhotoUploading ? Dashboard::TaskStatusUploading : Dashboard::TaskStatusReady);
    if (resetProgress)
        photo->SetProgress(0);
    mModel->UpdateView();
}

void PhotoPreview::OnSetUploadProgressDetails(UploadTask::ProgressDetails progressDetails)
{
    const SCloudFile folder = mState.GetCurrentFolder();
    for (auto it = progressDetails.fileProgress.constBegin(); it != progressDetails.fileProgress.constEnd(); ++it) {
        PhotoItemPainter* photo = PreviewPhoto(OnFileFindThumbnail(folder, it.key()));
        if (!photo)
            continue;
        if (it.value() != 100)
            photo->SetStatus(Dashboard::TaskStatusUploading);
        photo->SetProgress(it.value());
    }
    mModel->UpdateView();
}

void PhotoPreview::UpdateThumbnailOverwrittenFlag(const SCloudFile& file, bool overwrite)
{
    const QString fileName = QFileInfo(file.name).fileName().toLower();
    QReadLocker locker(&mMapLock);
    const auto folderIt = mThumbnails.constFind(mState.GetCurrentFolder());
    if (folderIt == mThumbnails.constEnd())
        return;
    for (auto it = folderIt->constBegin(); it != folderIt->constEnd(); ++it) {
        if (QFileInfo(it.key().name).fileName().toLower() != fileName)
            continue;
        PhotoItemPainter* photo = PreviewPhoto(it.value());
        if (photo && photo->PhotoStatus() == PhotoInCloud) {
            photo->SetOverwrite(overwrite);
            return;
        }
    }
}

void PhotoPreview::OnShowImageViewer(QModelIndex index)
{
    const ThumbnailPtr clicked = OnModelIndexGetThumbnail<ThumbnailPtr>(index);
    if (!clicked)
        return;
    const SCloudFile folder = mState.GetCurrentFolder();
    const PhotoMap locals = mState.GetPhotoInfo().PhotosInFolder(folder, PhotoLocal);
    QList<QString> paths;
    int start = -1;
    for (auto it = locals.constBegin(); it != locals.constEnd(); ++it) {
        const ThumbnailPtr thumbnail = StoredThumbnail(folder, it.key());
        const PhotoItemPainter* photo = PreviewPhoto(thumbnail);
        if (!photo || photo->IsToOverwrite())
            continue;
        if (thumbnail == clicked)
            start = paths.size();
        paths.append(photo->FileInfo().name);
    }
    if (start < 0)
        return;
    mImageViewerCreator->SetImage(paths, start);
    if (auto* dialog = qobject_cast<QDialog*>(mImageViewer))
        dialog->exec();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
