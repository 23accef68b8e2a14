#pragma once
// The three export buttons of the edit workspace (3D model, image, video): a flyout listing
// the formats of the mode with their option panels, which asks for the output file, builds the
// export record and hands it to the canvas; the command follows the running export with
// progress texts until the scene reports completion.

#include "editcommand.h"

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;

namespace Ui {
class ExportFlyout;
}

namespace Zenthor::Graphics {
class IExportTool;
class ITransferMapTool;
}

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class ExportParameters;
}

namespace Quarvel::Veskaro::EditWorkspace {

class ExportDecimationFlyout;
class ExportFlipUpAxis;
class ExportOBJQuadFlyout;
class ExportPNGFlyout;
class ExportTextureFlyout;
class ExportVideoFlyout;

enum ExportMode { ModelExport = 0, ImageExport = 1, VideoExport = 2 };

// The folder chooser of a textured model's export: it says that the model, its material file
// and its textures go into a new folder named `name` inside the folder chosen, and takes a
// typed name that is no folder yet as the name of that new folder and of the model. The
// answer is the chosen folder, or the typed name as a full path; empty when cancelled.
class ExportFolderDialog : public QFileDialog
{
    Q_OBJECT
public:
    ExportFolderDialog(QWidget* parent, const QString& caption, const QString& startFolder, const QString& name);
    QString answer() const { return mAnswer; }

public slots:
    void accept() override;

private:
    QString mAnswer;
};

class ExportFlyout : public QWidget
{
    Q_OBJECT
public:
    using ExportParameters = Quarvel::Halvestra::Tarnquist::Application::ViewKit::ExportParameters;

    // The output choosers: a folder (parent, caption, start folder) and a file to save
    // (parent, caption, proposed file, filter); empty when cancelled. The Qt file dialogs
    // unless replaced.
    struct FileChooser {
        std::function<QString(QWidget*, const QString&, const QString&)> folder;
        std::function<QString(QWidget*, const QString&, const QString&, const QString&)> saveFile;
    };
#ifdef MW_TEST_AIDS
    static void SetFileChooser(FileChooser chooser);
#endif

    ExportFlyout(ExportMode mode, MeshGraphicsView& view, QWidget* parent);
    ~ExportFlyout() override;

    ExportMode mode() const { return mMode; }
    QString currentFilter() const { return mFilter; }
    ExportTextureFlyout* texturePanel() const { return mTexture; }
    ExportDecimationFlyout* decimationPanel() const { return mDecimation; }
    ExportOBJQuadFlyout* quadPanel() const { return mQuad; }
    ExportFlipUpAxis* yUpPanel() const { return mYUp; }
    ExportPNGFlyout* pngPanel() const { return mPng; }
    ExportVideoFlyout* videoPanel() const { return mVideo; }
    // The proposed file name for a package base name.
    QString FormatName(const QString& base) const;

signals:
    void Export(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ExportParameters* parameters,
                Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsView* view);
    void StopPreview();

public slots:
    void on_FileTypeComboBox_currentIndexChanged(const QString& text);
    void clearExportLayout();
    // A new record of the current format's class, filled from the panels; the caller deletes it.
    ExportParameters* GetParameters();
    QString filepath() const { return mFilePath; }
    double decimationLevel() const;
    bool ForceYUp() const;
    void OnApplyChanges();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool BrowseOutputFile();
    void AddPanel(QWidget* panel);

    MeshGraphicsView* mView;
    Ui::ExportFlyout* ui;
    ExportTextureFlyout* mTexture = nullptr;
    ExportDecimationFlyout* mDecimation = nullptr;
    ExportOBJQuadFlyout* mQuad = nullptr;
    ExportFlipUpAxis* mYUp = nullptr;
    ExportPNGFlyout* mPng = nullptr;
    ExportVideoFlyout* mVideo = nullptr;
    QList<QWidget*> mPanels;
    QString mFilter;
    QString mFilePath;
    ExportMode mMode;
};

class ExportCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    ExportCommand(WorkspacePluginEdit* workspace, ExportMode mode);
    ~ExportCommand() override;

    bool onExecute(bool) override { return true; }
    void onSafeBegin() override;
    void onSafeFinalize() override;
    void onRestoreView() override;
    bool keyReleaseEvent(QKeyEvent* event) override;

    ExportFlyout* exportFlyout() const { return mFlyout; }
    ExportMode mode() const { return mMode; }
    QTimer* progressTimer() const { return mTimer; }
    Zenthor::Graphics::ITransferMapTool* observedTool() const { return mTool; }
    bool restorePerspective() const { return mRestorePerspective; }

signals:
    void StopPreview();

public slots:
    void OnMeshExportUpdate(Zenthor::Graphics::IExportTool* tool);
    void onMeshExportCompleted();
    void PollProgress();

private:
    ExportCommand(ExportFlyout* flyout, WorkspacePluginEdit* workspace, ExportMode mode);

    ExportFlyout* mFlyout;
    // The flyout panel is made without parent when the workspace has no widget.
    QPointer<QWidget> mPanelGuard;
    Zenthor::Graphics::ITransferMapTool* mTool = nullptr;
    QTimer* mTimer = nullptr;
    ExportMode mMode;
    bool mRestorePerspective = false;
    // The canvas was selecting when the export began.
    bool mWasSelecting = true;
    // The flyout's records reach the scene only while the command is active.
    QMetaObject::Connection mExportConnection;
};

} // namespace Quarvel::Veskaro::EditWorkspace
