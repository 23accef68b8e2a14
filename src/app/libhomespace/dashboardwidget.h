// The dashboard's start page: the "Create 3D" buttons, the recent local files and the cloud
// projects in a splitter, the cloud header and storage footer. A passive view: it turns clicks,
// sort choices and list-view events into signals and offers a few setters.
#pragma once

#include "dashboardnimbralistmodel.h"

#include <QFont>
#include <QMap>
#include <QPoint>
#include <QWidget>

class QLabel;
class QListView;
class QMovie;
class QTimer;
class QTreeWidgetItem;
class Ui_DashboardWidget;

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class StartUpScreen;
}

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardWidget : public QWidget
{
    Q_OBJECT
public:
    using ESortModel = DashboardNimbraListModel::ESortModel;

    static const QString STORAGE_INFO_FORMAT;
    static const QString Nimbra_DRIVE_LINK_TEXT_FORMAT;

    explicit DashboardWidget(QWidget* parent = nullptr);
    ~DashboardWidget() override;

    QListView* RecentFileListView() const;
    QListView* RemoteFileListView() const;
    QLabel* RemoteSpinner() const;
    void SetEmptyTrashEnabled(bool enabled);
    void UpdateStorageInfo(qint64 quota, qint64 usage);
    QTreeWidgetItem* GetTreeItem(QTreeWidgetItem* parent, QString text, QString iconPath, QString url);
    void OpenOnlineSampleProject(const QString& key);
    void OnSortTypeIndexGetSortModel();
    void OnSortDirectionIndexGetSortModel();
    void ShowStartUpScreen();
    void SetNimbraLabelText(bool hovered);

    ESortModel SortKey() const { return mSortKey; }
    bool SortAscending() const { return mAscending; }
    const QMap<QTreeWidgetItem*, QString>& ItemLinks() const { return mItemLinks; }
    ViewKit::StartUpScreen* StartUpScreenDialog() const { return mStartUpScreen; }
    QTimer* StartUpScreenTimer() const { return mStartUpTimer; }

    // The address of the cloud document service's web site (configuration, with a default).
    static QUrl NimbraHomeUrl();

signals:
    void Unhighlight(QListView* view);
    void FakeMouseMove(QListView* view);
    void SetSortMethod(ESortModel method, bool ascending);
    void RefreshRemoteProjects();
    void ViewResized(QListView* view);
    void EmptyTrash();
    void NewPhotoProject();
    void NewScanProject();
    void NewArtecProject();
    void BrowseForFile();
    void NimbraHome();

public slots:
    void on_sort_type_combobox_currentIndexChanged(int index);
    void on_sort_direction_combobox_currentIndexChanged(int index);
    void on_refresh_button_clicked();
    void on_empty_trash_button_clicked();
    void on_new_photo_project_button_clicked();
    void on_new_scan_project_button_clicked();
    void on_new_artec_project_button_clicked();
    void on_browse_button_clicked();
    void on_nimbradrive_button_clicked();
    void OnStartUpScreenTimerTimeOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Ui_DashboardWidget* ui;
    QMovie* mSpinnerMovie = nullptr;
    ESortModel mSortKey = DashboardNimbraListModel::SortByDate;
    bool mAscending = false;
    QPoint mLastCursorPos;
    QMap<QTreeWidgetItem*, QString> mItemLinks;
    QFont mHeadingFont;
    QFont mLinkFont;
    QLabel* mSplitterGrip = nullptr;
    ViewKit::StartUpScreen* mStartUpScreen = nullptr;
    QTimer* mStartUpTimer = nullptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
