#pragma once
// The edit workspace: the shell around the mesh canvas. It builds the canvases, their tool
// bars, the action panel with every edit command, the menu and the progress stages; it saves
// and closes the model, hands over to the print and create workspaces, switches colour themes
// and viewport layouts. Every edit command reaches the canvas through this object.

#include "app/libappcore/IWorkspacePlugin.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

namespace Quarvel {
namespace Veskaro::UI {
class CommandBase;
}
namespace Halvestra {
namespace UI {
class ActionPanel;
class MainPanel;
class MainWindow;
class ToolBar;
class LayerWidget;
} // namespace UI
namespace Tarnquist::Application::ViewKit {
class MeshGraphicsScene;
class MeshGraphicsView;
class ProgressBarPanel;
} // namespace Tarnquist::Application::ViewKit
} // namespace Halvestra
} // namespace Quarvel

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class WorkspacePluginEdit : public IEditingWorkspacePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWorkspacePlugin_iid)
    Q_INTERFACES(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin
                     Quarvel::Halvestra::Tarnquist::Application::IEditingWorkspacePlugin)
public:
    using CommandBase = Quarvel::Veskaro::UI::CommandBase;
    using MeshGraphicsView = ViewKit::MeshGraphicsView;
    using MeshGraphicsScene = ViewKit::MeshGraphicsScene;
    using CommandEntry = QPair<CommandBase*, QString>;

    enum ViewportLayout { OneView = 0, TwoViews = 1, FourViews = 2 };
    enum EColorSchemeItem { BackgroundTop = 3, BackgroundCenter = 4, BackgroundBottom = 5 };

    // Command slots of the table.
    enum ECommandSlot {
        SlotOrientModel = 0, SlotSetScaleUnits, SlotSurveyPoint, SlotSlice, SlotSculpt, SlotExtrude,
        SlotBridge, SlotSmartSelect, SlotDelete, SlotHoleFill, SlotSmoothBoundary, SlotDecimate, SlotSmooth,
        SlotSubdivide, SlotMeshAnalysis, SlotMeasureDistance, SlotMeshReport, SlotDiffAnalysis,
        SlotExportModel, SlotExportImage, SlotExportVideo, SlotPublishToGallery, SlotDisplayCameras,
        SlotOrtho = 24, SlotSetOrientation = 26, SlotSetTheme, SlotSetBrushSize, SlotSeeThrough = 30,
        SlotMultiviewport, SlotUndo, SlotRedo, SlotTesting, CommandSlotCount
    };

    static const QPoint UNDEFINED_GRID;

    // Makes the command of an action-panel slot (0 to 21) that this library does not build
    // itself; a slot without factory, or whose factory answers null, stays empty.
    using CommandFactory = std::function<CommandBase*(WorkspacePluginEdit& workspace)>;
    static void SetCommandFactory(int slot, CommandFactory factory);
    // Installs T(plugin) as the command of a slot; without a canvas no command is built.
    template <class T>
    static bool RegisterCommand(int slot)
    {
        SetCommandFactory(slot, [](WorkspacePluginEdit& plugin) -> CommandBase* {
            return plugin.GetMeshView() ? new T(&plugin) : nullptr;
        });
        return true;
    }
    // The file chooser of Save As: (parent, caption, folder, filter) to a name, empty when
    // cancelled. QFileDialog::getSaveFileName unless replaced.
    using SaveFileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
#ifdef MW_TEST_AIDS
    static void SetSaveFileChooser(SaveFileChooser chooser);
#endif

    WorkspacePluginEdit();
    ~WorkspacePluginEdit() override;

    // IWorkspacePlugin
    bool Initialize(QWidget* host) override;
    QWidget* GetWorkspaceWidget() override;
    Quarvel::Halvestra::UI::MainPanel* GetMainPanel() override;
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() override;
    quint32 GetControlDisplayOptions() const override;
    void SwitchColorScheme(signed char index) override;
    bool CanClose(bool appClosing) override;
    void SetEnabled(bool enabled) override;
    void ShowFullScreenMode(bool on) override;
    bool IsTopLevel() override { return true; }

    // IEditingWorkspacePlugin
    void Save() override;
    void SaveAs() override;
    QString Export() override;
    void PrintPreview() override;

    QWidget* GetHudWidget() const;
    Quarvel::Halvestra::UI::MainWindow* GetMainWindow() const;
    MeshGraphicsView* GetMeshView() const;
    MeshGraphicsScene* GetMeshScene() const;
    void RegisterLoadedScene(const QString& id, std::shared_ptr<ISceneData> data);
    QList<std::shared_ptr<ISceneData>> GetLoadedScenes() const;
    void OnMainWindowInitialized() {}
    void SetViewportLayout(ViewportLayout layout);
    ViewportLayout GetViewportLayout() const;
    // After a failed open over a shown model: drops the failed scene and loads the replaced
    // model's package again; false when nothing was replaced.
    bool RestoreReplacedScene(const QString& failedId);
    void ForgetReplacedScene();
    // Whether a failed open brings a replaced model back (RestoreReplacedScene would).
    bool HasReplacedScene() const;

    bool InitializeCommands();
    MeshGraphicsView* CreateMeshView();
    bool AddPanelsToToolBar();
    void AddCommandsToSubToolBar();
    void AddCommandToToolBar(CommandEntry command, Quarvel::Halvestra::UI::ToolBar* toolBar);
    void InitializeToolBarPanel(const QList<CommandEntry>& commands, const QString& name, const QString& tooltip,
                                const QString& iconName, const QString& groupText, bool buttonFlag, int columns);
    void InitProgressBarPanel();
    void SetupProgressBarStages();
    int PromptPrintabilityChecks();
    bool CanActivateMeshAnalysisWidget();
    int ColorThemeIndex() const;
    void SaveColorThemeIndexToSettings();
    int ReadColorThemeIndexFromSettings() const;
    void PrepareViews(ViewportLayout layout);
    bool DisableStatusMessages() const;
    void SetDisableStatusMessages(bool disabled);

    // Read access for the workspace's own parts and its tests.
    CommandBase* GetCommand(int slot) const;
    const QList<QPair<MeshGraphicsView*, QPoint>>& GetViews() const;
    QMap<EColorSchemeItem, QColor> GetColorTheme(int index) const;
    ViewKit::ProgressBarPanel* GetProgressBarPanel() const;

public slots:
    void OnTransitionIn(QVariant params = QVariant()) override;
    void OnTransitionOut() override;
    void OnExportFinished(bool success);
    void OnSceneUnloaded(QString id, int magicNumber = 0);
    // A scene announced while the edit stage shows a model: asks to save, then replaces it.
    void OnSceneAnnounced(QString id, int magicNumber = 0);
    void OnReturnToCreationCanvas();
    void OnSetMeshViewBackColor();
    void InitializeActionPanelPrintButton();
    void OnPrint();
    void OnDefectDetectionForPrintComplete(bool ok);
    void OnPrintIssuesDetected();
    void OnSignedIn();
    void OnSignedOut();
    bool TransitToWorkspace(const QString& workspaceName, QVariant params = QVariant(), int duration = 300,
                            Quarvel::Halvestra::UI::ETransitionDirection direction =
                                Quarvel::Halvestra::UI::ETransitionDirection(3));

signals:
    void stateChanged();
    void ExportFinished(bool success);
    void ExportStarted(QString path, bool bRebakeMaps);
    void PrintIssuesDetected();
    void ColorThemeChanged(int index);

private:
    CommandBase* MakeCommand(int slot);
    // Ends the conversion of an open over a shown model: the converted package replaces it,
    // or the open is dropped (with an error unless cancelled).
    void OnImportConverted(int status);
    // Removes the shown scenes and loads the announced one through the load stage.
    void ReplaceShownScene(const QString& id);
    bool HandOver(const QString& name, int direction, int duration);
    // The analysis command of slot 14 through its meta-object, null when the slot holds none.
    QObject* AnalysisCommand() const;

    QVector<CommandBase*> mCommands;
    Quarvel::Halvestra::UI::MainWindow* mMainWindow = nullptr;
    QPointer<QWidget> mHudWidget;
    QPointer<QWidget> mWorkspaceWidget;
    QSharedPointer<Quarvel::Halvestra::UI::MainPanel> mMainPanel;
    QSharedPointer<Quarvel::Halvestra::UI::ActionPanel> mActionPanel;
    QPointer<MeshGraphicsView> mMeshView;
    MeshGraphicsScene* mMeshScene = nullptr;
    std::map<QString, std::shared_ptr<ISceneData>> mLoadedScenes;
    ViewportLayout mViewportLayout = OneView;
    QList<QPair<MeshGraphicsView*, QPoint>> mViews;
    QMap<signed char, QMap<EColorSchemeItem, QColor>> mColorThemes;
    int mColorThemeIndex = 0;
    bool mStatusMessagesDisabled = false;
    // The action panel waits, disabled, for the defect detection started by printing.
    bool mActionPanelWaiting = false;
    ViewKit::ProgressBarPanel* mProgressBarPanel = nullptr;
    // The file an open over a shown model converts before it replaces the model.
    struct PendingImport {
        QString id;
        QString package;
    };
    PendingImport mImport;
    // The model an open replaces, kept until the new one has loaded.
    struct ReplacedScene {
        std::shared_ptr<ISceneData> data;
        QString package;
    };
    ReplacedScene mReplaced;
    // Files opened while the model was being saved: they open once the save has reported.
    QStringList mOpensAfterSave;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
