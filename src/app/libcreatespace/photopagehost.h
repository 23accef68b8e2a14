#pragma once
// What the photo page, its drop zone and its list model need of the create workspace around
// them: the plug-in object, the workflow's main state and the create-model dialog. The plug-in
// and the main state implement these; tests give small fakes.

#include "app/libappcore/MeshCreationTask.h"
#include "app/libviewkit/scloudfile.h"

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace Quarvel::Halvestra::UI {
class MainWindow;
}

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class CloudFolderPhotoInfo;

// The create workspace plug-in, as the photo page sees it.
class IPhotoPagePlugin
{
public:
    virtual ~IPhotoPagePlugin() = default;

    virtual Quarvel::Halvestra::UI::MainWindow* GetMainWindow() const = 0;
    virtual QWidget* GetWorkspaceWidget() const = 0;
    // Names of the loaders whose files the workspace takes ("jpg").
    virtual const QStringList& GetSupportedFileLoaders() const = 0;
    // The path's suffix is a supported format, compared without regard to case.
    virtual bool IsSupportedFileFormat(const QString& path) const = 0;
    // The current workflow state's most recent new-project folder; empty without a state.
    virtual QString RetrieveMruFolder() const = 0;
    virtual void EnableValidatePhotoActionButton(bool enable) = 0;
};

// The create-model dialog, as the photo page drives it.
class ICreateModelDialog
{
public:
    virtual ~ICreateModelDialog() = default;

    virtual QDialog* Dialog() = 0;
    virtual bool IsLocalReconstruct() const = 0;
    virtual QString ModelName() const = 0;
    virtual void GetSettings(MeshCreationTask::CreationParameters::EMeshQuality& quality, bool& isSmartCropOn,
                             bool& isSmartTextureOn) const = 0;
};

// The workflow's main state, as the photo page reads and changes it.
class IPhotoPageState
{
public:
    virtual ~IPhotoPageState() = default;

    virtual ViewKit::SCloudFile GetCurrentFolder() const = 0;
    virtual CloudFolderPhotoInfo& GetPhotoInfo() = 0;
    virtual bool IsNewProject() const = 0;
    virtual bool IsNoFileSelected() = 0;
    virtual int SelectedFileCount() = 0;
    virtual QString GetProvisionalFolderName() const = 0;
    virtual void SetProvisionalFolderName(const QString& name) = 0;
    virtual void SetModelName(const QString& name) = 0;
    virtual bool UpdateCloudFolderInPhotoInfo(const QString& oldName, const QString& newName) = 0;
    // Signs the user in, then runs the page's OnSignedIn.
    virtual void OnSignIn() = 0;
    // The create-model dialog with the given parent; null when none can be made.
    virtual ICreateModelDialog* CreateModelDialog(QWidget* parent) = 0;
};

// Local validation and reconstruction run on the page's behalf.
class IPhotoPageLocalProcessing
{
public:
    virtual ~IPhotoPageLocalProcessing() = default;

    virtual void DoLocalStitch() = 0;
    virtual void CancelLocalStitching() = 0;
    virtual void DoLocalReconstruct() = 0;
    // A validation has ended: its result is shown and the page enabled again.
    virtual void OnLocalStitchStopped() = 0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
