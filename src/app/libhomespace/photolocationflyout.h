// The small modal dialog that asks where a new photo or scan project's data lies: on the local
// drive, or in a cloud folder chosen from the folder list it unfolds.
#pragma once

#include "app/libviewkit/scloudfile.h"

#include <QDialog>
#include <QVariant>

class Ui_PhotoLocationFlyout;

namespace Quarvel::Halvestra::Tarnquist::Application {
class IWorkspacePlugin;
}

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class PhotoLocationFlyout : public QDialog
{
    Q_OBJECT
public:
    // The workspace is the dashboard plug-in: its SignIn() relays this dialog's, its SignedIn()
    // continues an unfolding that waited for the sign-in.
    PhotoLocationFlyout(IWorkspacePlugin* workspace, QWidget* parent);
    ~PhotoLocationFlyout() override;

    static QString TitleFormat();

    void SetDataSourceType(ViewKit::EDataSourceType type);
    void SetExtensionVisible(bool visible);
    bool ExtensionVisible() const { return mExtensionVisible; }
    QVariant ProjectParams() const;

signals:
    void Closed();
    void SignIn();

public slots:
    void on_close_button_clicked();
    void on_hdd_toolButton_clicked();
    void on_cloud_toolButton_clicked();
    void OnOpenButtonClicked();
    void OnSignedIn();
    void OnCloudFolderVerified(bool isValid);

private:
    void ToggleExtension();
    void CloseWithLocation(const ViewKit::SCloudFile& location);
    void Fold();

    Ui_PhotoLocationFlyout* ui;
    bool mExtensionVisible = false;
    IWorkspacePlugin* mWorkspace;
    ViewKit::SCloudFile mProjectLocation;
    ViewKit::EDataSourceType mDataSourceType = ViewKit::DataSourcePhotos;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
