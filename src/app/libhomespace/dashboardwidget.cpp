#include "dashboardwidget.h"

#include "dashboardwidget_form_p.h"
#include "startupscreen.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Conversion.h"
#include "app/libbasicutil/WebAddress.h"
#include "app/libviewkit/taskdialog.h"
#include "app/libuiresources/Styles.h"

#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QMovie>
#include <QSettings>
#include <QSplitterHandle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

// Configuration of the cloud document service's web site (system table).
const QString NIMBRA_HOME_KEY = QStringLiteral("nimbradrivehome");
const QString NIMBRA_HOME_DEFAULT = QStringLiteral("https://drive.nimbra.example");

IConfigManager* WidgetConfig()
{
    return ApplicationService::GetInstance()->GetConfigManager();
}

QFont PageFont(bool heading)
{
    Resource::Fonts* fonts = Resource::Styles::Instance()->Font();
    QFont font(fonts->MainFontFamily());
    font.setPixelSize(heading ? fonts->FontPixelSize14Value(true, QString()) : fonts->FontPixelSize12Value(true, QString()));
    font.setUnderline(!heading);
    return font;
}

} // namespace

const QString DashboardWidget::STORAGE_INFO_FORMAT = QStringLiteral("%1 / %2");
const QString DashboardWidget::Nimbra_DRIVE_LINK_TEXT_FORMAT =
    QStringLiteral("<a href=\"%1\" style=\"color: %2; \">Nimbra Drive</a>");

QUrl DashboardWidget::NimbraHomeUrl()
{
    QString address = NIMBRA_HOME_DEFAULT;
    if (IConfigManager* config = WidgetConfig())
        address = config->GetStringValue(NIMBRA_HOME_KEY, NIMBRA_HOME_DEFAULT, IConfigManager::SystemSetting);
    return QUrl(address);
}

DashboardWidget::DashboardWidget(QWidget* parent) : QWidget(parent), ui(new Ui_DashboardWidget)
{
    ui->setupUi(this);
    // Never smaller than its tiles need, so they cannot overlap: below that its scroll area scrolls.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    const QString browseText = tr("Browse ") + NimbraHomeUrl().host();
    ui->nimbradrive_button->setToolTip(browseText);
    ui->label_3->setText(browseText);

    mSpinnerMovie = new QMovie(QStringLiteral(":/images/loader-16x16.gif"), QByteArray(), this);
    ui->remoteSpinner->setMovie(mSpinnerMovie);
    mSpinnerMovie->start();

    for (QListView* view : {ui->recentFilesListView, ui->remoteFilesListView}) {
        view->setMouseTracking(true);
        view->installEventFilter(this);
        // A scroll area paints in its viewport, whose events do not pass the view's filters.
        view->viewport()->installEventFilter(this);
    }

    // The stored key and direction follow the boxes' entries without emitting.
    mSortKey = DashboardNimbraListModel::SortByDate;
    mAscending = ui->sort_direction_combobox->currentIndex() == 0;

    mHeadingFont = PageFont(true);
    mLinkFont = PageFont(false);

    ui->splitter->setStretchFactor(0, 2);
    ui->splitter->setStretchFactor(1, 1);
    if (QSplitterHandle* handle = ui->splitter->handle(1)) {
        handle->setStyleSheet(QStringLiteral("QSplitterHandle { background-color: transparent; }"));
        auto* row = new QHBoxLayout(handle);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addStretch();
        mSplitterGrip = new QLabel(handle);
        mSplitterGrip->setAttribute(Qt::WA_TranslucentBackground);
        mSplitterGrip->setPixmap(QPixmap(QStringLiteral(":/images/db_splitterhandle.png")));
        row->addWidget(mSplitterGrip);
        row->addStretch();
        handle->adjustSize();
    }

    for (QListView* view : {ui->recentFilesListView, ui->remoteFilesListView})
        view->setAttribute(Qt::WA_MacShowFocusRect, false);

    bool scanEnabled = Utilities::CFG_ELEM_WS_SCAN_TO_MESH_ENABLE_DEFAULT_VALUE;
    if (IConfigManager* config = WidgetConfig())
        scanEnabled = config->GetBoolValue(Utilities::CFG_ELEM_WS_SCAN_TO_MESH_ENABLE,
                                           Utilities::CFG_ELEM_WS_SCAN_TO_MESH_ENABLE_DEFAULT_VALUE,
                                           IConfigManager::UiSetting);
    if (!scanEnabled) {
        ui->horizontalLayout_16->setSpacing(0);
        ui->new_scan_project_button->hide();
        ui->label_5->hide();
    }
}

DashboardWidget::~DashboardWidget()
{
    delete ui;
}

QListView* DashboardWidget::RecentFileListView() const
{
    return ui->recentFilesListView;
}

QListView* DashboardWidget::RemoteFileListView() const
{
    return ui->remoteFilesListView;
}

QLabel* DashboardWidget::RemoteSpinner() const
{
    return ui->remoteSpinner;
}

void DashboardWidget::SetEmptyTrashEnabled(bool enabled)
{
    ui->empty_trash_button->setEnabled(enabled);
}

void DashboardWidget::UpdateStorageInfo(qint64 quota, qint64 usage)
{
    if (quota == 0) {
        ui->storage_value_label->setText(STORAGE_INFO_FORMAT.arg(QStringLiteral("..."), QStringLiteral("...")));
        return;
    }
    ui->storage_value_label->setText(STORAGE_INFO_FORMAT.arg(Utilities::Conversion::BytesToString(quota - usage),
                                                             Utilities::Conversion::BytesToString(quota)));
}

QTreeWidgetItem* DashboardWidget::GetTreeItem(QTreeWidgetItem* parent, QString text, QString iconPath, QString url)
{
    QTreeWidgetItem* item = nullptr;
    if (parent) {
        item = new QTreeWidgetItem(parent, QStringList(text));
        item->setData(0, Qt::FontRole, mLinkFont);
    } else {
        // The caller owns the tree, reached through the item.
        auto* tree = new QTreeWidget();
        tree->setColumnCount(1);
        item = new QTreeWidgetItem(tree, QStringList(text));
        item->setData(0, Qt::FontRole, mHeadingFont);
    }
    if (!iconPath.isEmpty()) item->setData(0, Qt::DecorationRole, QIcon(iconPath));
    if (!url.isEmpty()) mItemLinks.insert(item, url);
    return item;
}

void DashboardWidget::OpenOnlineSampleProject(const QString& key)
{
    IConfigManager* config = WidgetConfig();
    if (!config) return;
    const QString address = config->GetStringValue(key, QString(), IConfigManager::SystemSetting);
    if (address.isEmpty()) return;
    QString reason;
    const QUrl url = Utilities::SecureWebAddress(address, &reason);
    if (url.isEmpty()) {
        ViewKit::TaskDialog::ShowWarningMessage(this, tr("The sample project could not be opened."), reason);
        return;
    }
    QDesktopServices::openUrl(url);
}

void DashboardWidget::OnSortTypeIndexGetSortModel()
{
    switch (ui->sort_type_combobox->currentIndex()) {
    case 1: mSortKey = DashboardNimbraListModel::SortByName; break;
    case 2: mSortKey = DashboardNimbraListModel::SortBySize; break;
    default: mSortKey = DashboardNimbraListModel::SortByDate; break;
    }
    emit SetSortMethod(mSortKey, mAscending);
}

void DashboardWidget::OnSortDirectionIndexGetSortModel()
{
    const int index = ui->sort_direction_combobox->currentIndex();
    if (index == 0) mAscending = true;
    else if (index == 1) mAscending = false;
    emit SetSortMethod(mSortKey, mAscending);
}

void DashboardWidget::on_sort_type_combobox_currentIndexChanged(int)
{
    OnSortTypeIndexGetSortModel();
}

void DashboardWidget::on_sort_direction_combobox_currentIndexChanged(int)
{
    OnSortDirectionIndexGetSortModel();
}

void DashboardWidget::on_refresh_button_clicked()
{
    emit RefreshRemoteProjects();
}

void DashboardWidget::on_empty_trash_button_clicked()
{
    emit EmptyTrash();
}

void DashboardWidget::on_new_photo_project_button_clicked()
{
    emit NewPhotoProject();
}

void DashboardWidget::on_new_scan_project_button_clicked()
{
    emit NewScanProject();
}

void DashboardWidget::on_new_artec_project_button_clicked()
{
    emit NewArtecProject();
}

void DashboardWidget::on_browse_button_clicked()
{
    emit BrowseForFile();
}

void DashboardWidget::on_nimbradrive_button_clicked()
{
    emit NimbraHome();
}

void DashboardWidget::SetNimbraLabelText(bool hovered)
{
    QUrl secure = NimbraHomeUrl();
    secure.setScheme(QStringLiteral("https"));
    ui->label_nimbra->setText(
        Nimbra_DRIVE_LINK_TEXT_FORMAT.arg(secure.toString(), hovered ? QStringLiteral("white") : QStringLiteral("gray")));
}

bool DashboardWidget::eventFilter(QObject* watched, QEvent* event)
{
    QListView* view = nullptr;
    for (QListView* list : {ui->recentFilesListView, ui->remoteFilesListView})
        if (watched == list || watched == list->viewport()) view = list;
    const bool isList = view != nullptr;
    const bool onViewport = isList && watched == view->viewport();
    if (watched == ui->label_nimbra) {
        if (event->type() == QEvent::Enter) SetNimbraLabelText(true);
        else if (event->type() == QEvent::Leave) SetNimbraLabelText(false);
    } else if (isList) {
        switch (event->type()) {
        case QEvent::Leave:
            if (!onViewport) emit Unhighlight(view);
            break;
        case QEvent::Paint: {
            const QPoint position = QCursor::pos();
            if (position != mLastCursorPos) {
                mLastCursorPos = position;
                emit FakeMouseMove(view);
            }
            break;
        }
        case QEvent::Resize:
            if (!onViewport) emit ViewResized(view);
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!mStartUpScreen) ShowStartUpScreen();
}

void DashboardWidget::ShowStartUpScreen()
{
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    const bool show = settings.value(Utilities::CFG_ELEM_SHOW_START_UP_SCREEN,
                                     Utilities::CFG_ELEM_SHOW_START_UP_SCREEN_DEFAULT_VALUE).toBool();
    settings.endGroup();
    if (!show || mStartUpScreen) return;
    mStartUpScreen = new ViewKit::StartUpScreen(this);
    mStartUpTimer = new QTimer(this);
    mStartUpTimer->setInterval(300);
    mStartUpTimer->setSingleShot(true);
    connect(mStartUpTimer, &QTimer::timeout, this, &DashboardWidget::OnStartUpScreenTimerTimeOut);
    mStartUpTimer->start();
}

void DashboardWidget::OnStartUpScreenTimerTimeOut()
{
    if (mStartUpScreen) mStartUpScreen->ShowInMiddle(false);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
