#pragma once
// The workspace widget of the 3D-print workspace: the borrowed canvas, the graphics system's
// print tool, the bed widgets, the settings flyout and the action panel, and the print road
// (printer choice, placement, the job and the packing of resin jobs).

#include "printsettingsflyout.h"

#include "app/libuiframe/actionpanelspecifier.h"
#include "objects/ZvmBasicString.h"

#include <QFutureWatcher>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace Zenthor::Graphics {
class IPrintTool;
struct PrintJobFailureReport;
}
namespace Quarvel::Halvestra::UI {
class ActionPanel;
class FlyoutBase;
}
namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class MeshGraphicsView;
}

namespace vsko::printspace {

class PrintActionWidget;
class WSApp3dp;

enum EColorSchemeItem { BackgroundTop = 3, BackgroundCenter = 4, BackgroundBottom = 5 };

class WSHost3dp : public QWidget
{
    Q_OBJECT
public:
    using MeshGraphicsView = Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsView;
    using KeyValueList = QList<QPair<QString, QVariant>>;
    // The save dialog: (parent, caption, proposed path, filter) to the chosen path, empty when
    // cancelled. QFileDialog::getSaveFileName unless replaced.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
#ifdef MW_TEST_AIDS
    static void SetFileChooser(FileChooser chooser);
#endif
    // The archiver's absolute path: the one set, else "bsdtar" of the application folder when
    // there is one there, else /usr/bin/bsdtar; resolved once and logged, never searched on PATH.
    static QString ArchiverProgram();
#ifdef MW_TEST_AIDS
    // Replaces the archiver (an absolute path); empty restores the resolved one.
    static void SetArchiverProgram(const QString& path);
#endif

    WSHost3dp(QWidget* parent, WSApp3dp* plugin);
    ~WSHost3dp() override;

    void SetMeshGraphicsView(MeshGraphicsView* canvas);
    MeshGraphicsView* GetMeshGraphicsView() const;
    void Init();
    void Reset();
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() const;
    void SetPrinterListContent(const QString& make);
    void InitActionPanel();
    void AddToActionPanel(const QList<Quarvel::Halvestra::UI::ActionPanelItemSpecifier>& items, const QString& group);

    Zenthor::Graphics::IPrintTool* GetPrintTool() const { return mPrintTool; }
    PrintActionWidget* GetActionWidget() const { return mActionWidget; }
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::PrintSettingsFlyout* GetSettingsFlyout() const { return mFlyout; }
    QString GetJobPath() const { return mJobPath; }
    // Whether a resin job is being written.
    bool IsSaving() const { return mJobWatcher.isRunning(); }

    static KeyValueList ToKeyValuePairList(Zenthor::Objects::ZvmWStringList list);
    static QString GetRecentPrinterMake();
    static QString GetRecentPrinterName();
    static int ReadColorThemeIndexFromSettings();
    // What the user reads of a resin job that was not written to jobPath; empty where the
    // message of a job too large to compute holds (memory, and causes the slicer does not name).
    static QString FailureText(const Zenthor::Graphics::PrintJobFailureReport& failure, const QString& jobPath);

public slots:
    void OnPrinterMakeChanged();
    void OnPrinterChanged();
    void OnPrint();
    void OnPrintComplete();
    void OnCindoraPrintFinished();
    void OnReset();
    void AutoFit();
    void AlignToBed();

signals:
    void PrintComplete();

private:
    void SetControlsEnabled(bool enabled);
    // Applies the scene's pending changes, so that its bounds are where the model and bed are.
    void SyncScene();
    void ZoomToFit();
    // Packs each part folder of a written resin job; folders are removed only once packed.
    void PackResinJob();

    QWidget* mParent = nullptr;
    WSApp3dp* mPlugin = nullptr;
    QString mJobPath;
    QPointer<MeshGraphicsView> mCanvas;
    QPointer<Quarvel::Halvestra::UI::ActionPanel> mActionPanel;
    QPointer<Quarvel::Halvestra::Tarnquist::Application::ViewKit::PrintSettingsFlyout> mFlyout;
    PrintActionWidget* mActionWidget = nullptr;
    Zenthor::Graphics::IPrintTool* mPrintTool = nullptr;
    QFutureWatcher<bool> mJobWatcher;
    QPointer<Quarvel::Halvestra::UI::FlyoutBase> mFlyoutPanel;
    QVBoxLayout* mLayout = nullptr;
    bool mConnected = false;
    QMetaObject::Connection mStlConnection;
};

} // namespace vsko::printspace
