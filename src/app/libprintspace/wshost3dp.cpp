// The graphics headers come before Qt's: TBB, under them, uses "emit" as a name.
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/Zvm3dPrintTool.h"

#include "wshost3dp.h"

#include "printactionwidget.h"
#include "printsettingsflyout.h"
#include "wsapp3dp.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Dir.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiframe/toolbuttonwithbuttonmenu.h"
#include "app/libuiframe/toolbuttonwithwidgetmenu.h"
#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "core/ILogger.h"
#include "core/Kernel.h"
#include "app/libviewkit/exportparameters.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "app/libviewkit/taskdialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cstring>

namespace vsko::printspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace UIF = Quarvel::Halvestra::UI;
namespace VK = App::ViewKit;
namespace Texts = App::Resource::String;
using App::Utilities::Dir;
using Zenthor::Objects::ZvmBasicString;
using Zenthor::Objects::ZvmWStringList;

namespace {

WSHost3dp::FileChooser& ChooserSlot()
{
    static WSHost3dp::FileChooser chooser;
    return chooser;
}

QString ToQString(const ZvmBasicString<wchar_t>& text) { return QString::fromWCharArray(text.c_str(), int(text.size())); }
ZvmBasicString<wchar_t> ToWide(const QString& text) { return ZvmBasicString<wchar_t>(text.toStdWString().c_str()); }

QSettings& GeneralSettings(QSettings& settings)
{
    settings.beginGroup(App::Utilities::CFG_ELEM_GENERAL);
    return settings;
}

const char* const kNotPackedMessage = "The print job could not be packed; its files were kept.";

} // namespace

#ifdef MW_TEST_AIDS
void WSHost3dp::SetFileChooser(FileChooser chooser) { ChooserSlot() = std::move(chooser); }
#endif
namespace {
QString& ArchiverSlot()
{
    static QString path;
    return path;
}
} // namespace

#ifdef MW_TEST_AIDS
void WSHost3dp::SetArchiverProgram(const QString& path) { ArchiverSlot() = path; }
#endif

QString WSHost3dp::ArchiverProgram()
{
    if (!ArchiverSlot().isEmpty()) return ArchiverSlot();
    static const QString resolved = [] {
        const QString name = App::Utilities::DEFAULT_BSDTAR_EXE;
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        const QString path = QFileInfo(beside).isExecutable() ? beside : QStringLiteral("/usr/bin/") + name;
        if (auto* service = App::ApplicationService::GetInstance())
            if (service->Kernel() && service->Kernel()->Logger())
                service->Kernel()->Logger()->Log(Zenthor::Core::ZvmLogInfo, L"Archiver: %ls", path.toStdWString().c_str());
        return path;
    }();
    return resolved;
}

WSHost3dp::WSHost3dp(QWidget* parent, WSApp3dp* plugin) : QWidget(parent), mParent(parent), mPlugin(plugin)
{
    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
}

WSHost3dp::~WSHost3dp()
{
    // The resin job writes through the print tool: it must end before the tool goes.
    mJobWatcher.waitForFinished();
    delete mActionWidget;
    mActionWidget = nullptr;
    if (mPrintTool && mCanvas && mCanvas->ToolsController())
        mCanvas->ToolsController()->DeleteTool(mPrintTool);
    mPrintTool = nullptr;
    // The canvas is borrowed: it must not go down with this widget.
    if (mCanvas && mCanvas->parentWidget() == this) {
        mCanvas->hide();
        mCanvas->setParent(nullptr);
    }
}

WSHost3dp::KeyValueList WSHost3dp::ToKeyValuePairList(ZvmWStringList list)
{
    KeyValueList pairs;
    for (unsigned long i = 0; i < list.size(); ++i) {
        const QString text = ToQString(list.at(i));
        pairs << qMakePair(text, QVariant(text));
    }
    return pairs;
}

QString WSHost3dp::GetRecentPrinterMake()
{
    QSettings settings;
    return GeneralSettings(settings).value(Texts::RECENT_3D_PRINTER_MAKE).toString();
}

QString WSHost3dp::GetRecentPrinterName()
{
    QSettings settings;
    return GeneralSettings(settings).value(Texts::RECENT_3D_PRINTER_NAME).toString();
}

int WSHost3dp::ReadColorThemeIndexFromSettings()
{
    QSettings settings;
    return GeneralSettings(settings).value(Texts::SETTINGS_COLOR_THEME_INDEX, 0).toInt();
}

void WSHost3dp::SetMeshGraphicsView(MeshGraphicsView* canvas)
{
    mCanvas = canvas;
    if (!canvas)
        return;
    if (auto* layer = mPlugin ? qobject_cast<UIF::LayerWidget*>(mPlugin->GetHudLayer()) : nullptr)
        canvas->SetHudLayer(*layer);
    if (VK::MeshGraphicsScene* scene = canvas->GetScene())
        scene->LoadFromResourceManager();
    canvas->setAcceptDrops(false);
    canvas->SetEnabled(true);

    QMap<signed char, QMap<EColorSchemeItem, QColor>> schemes;
    const QColor light = App::Resource::Styles::ColorFromString(App::Resource::COL_MESHCANVAS_BACK_LIGHT);
    const QColor dark = App::Resource::Styles::ColorFromString(App::Resource::COL_MESHCANVAS_BACK_DARK);
    for (EColorSchemeItem item : {BackgroundTop, BackgroundCenter, BackgroundBottom}) {
        schemes[0][item] = light;
        schemes[1][item] = dark;
    }
    const QMap<EColorSchemeItem, QColor> scheme = schemes.value(static_cast<signed char>(ReadColorThemeIndexFromSettings()));
    canvas->SetBackgroundColor(scheme.value(BackgroundTop), scheme.value(BackgroundCenter), scheme.value(BackgroundBottom));

    mLayout->addWidget(canvas);
    mLayout->setEnabled(true);

    canvas->RenderTextureMode();
    canvas->SetUpDirection(Zenthor::Objects::Vector3<double>(0, 0, 0), Zenthor::Objects::Vector3<double>(0, 0, 0));
    canvas->SetZoomToIso(true);
    ZoomToFit();
    canvas->show();
    canvas->setFocus(Qt::OtherFocusReason);
}

WSHost3dp::MeshGraphicsView* WSHost3dp::GetMeshGraphicsView() const { return mCanvas; }
UIF::ActionPanel* WSHost3dp::GetActionPanel() const { return mActionPanel; }

void WSHost3dp::SyncScene()
{
    // The camera frames the scene's bounds, which take a move of the model or the bed only once
    // the scene has applied its changes: a model placed far from where it lay would be framed
    // where it was.
    Zenthor::Graphics::IViewport* viewport = mCanvas ? mCanvas->GetViewport() : nullptr;
    if (auto* scene = dynamic_cast<Zenthor::Graphics::ZvmScene*>(viewport ? viewport->getScene() : nullptr))
        scene->syncChanges();
}

void WSHost3dp::ZoomToFit()
{
    if (!mCanvas)
        return;
    SyncScene();
    mCanvas->ZoomToFit(0.65, Zenthor::Objects::Vector3<double>(0, 0, 0), true);
}

void WSHost3dp::Init()
{
    if (!mCanvas)
        return;
    QWidget* hud = mPlugin ? mPlugin->GetHudLayer() : nullptr;
    if (mParent)
        resize(mParent->size());
    else if (hud)
        resize(hud->size());

    if (!mPrintTool && mCanvas->ToolsController())
        mPrintTool = mCanvas->ToolsController()->Get3dPrintTool(mCanvas->GetViewport());
    if (!mActionWidget && mPrintTool)
        mActionWidget = new PrintActionWidget(this);

    if (!mFlyout) {
        mFlyout = new VK::PrintSettingsFlyout(hud, this);
        mFlyout->hide();
        mFlyout->ResetDefaultValues();
        ZvmWStringList makes;
        if (mPrintTool && mPrintTool->GetMakerList(makes)) {
            mFlyout->Updating(true);
            mFlyout->SetPrinterMakeList(ToKeyValuePairList(makes));
            mFlyout->Updating(false);
        }
        const QString recent = GetRecentPrinterMake();
        mFlyout->Updating(true);
        mFlyout->SelectPrinterMake(recent.isEmpty() ? Texts::DEFAULT_3D_PRINTER_MAKE : recent);
        mFlyout->Updating(false);
        SetPrinterListContent(mFlyout->GetPrinterMakeUserData().toString());
        connect(mFlyout, &VK::PrintSettingsFlyout::PrinterMakeChanged, this, &WSHost3dp::OnPrinterMakeChanged);
        connect(mFlyout, &VK::PrintSettingsFlyout::PrintButtonClicked, this, &WSHost3dp::OnPrint);
        connect(mFlyout, &VK::PrintSettingsFlyout::ResetClicked, this, &WSHost3dp::OnReset);
        mFlyout->setEnabled(true);
    }
    if (!mConnected) {
        mConnected = true;
        connect(&mJobWatcher, &QFutureWatcher<bool>::finished, this, &WSHost3dp::OnCindoraPrintFinished);
        if (mPlugin)
            connect(this, &WSHost3dp::PrintComplete, mPlugin, &WSApp3dp::OnSaveComplete);
        connect(this, &WSHost3dp::PrintComplete, this, &WSHost3dp::OnPrintComplete);
    }

    OnPrinterChanged();
    InitActionPanel();

    // A model that fits the printer keeps its own size: only the user scales it (Auto-fit, the
    // scale handle). One that does not fit is brought inside, at 60 % of the largest size that fits.
    if (mActionWidget) {
        if (mPrintTool && mPrintTool->MaximumScaleFactor() < 0.98)
            mActionWidget->ScaleByPercentage(60);
        mActionWidget->AlignToBedCenter();
    }
    mCanvas->HideCanvasWidgets(true);
    ZoomToFit();
}

void WSHost3dp::Reset()
{
    mJobWatcher.waitForFinished();
    delete mActionWidget;
    mActionWidget = nullptr;
    if (mPrintTool && mCanvas && mCanvas->ToolsController())
        mCanvas->ToolsController()->DeleteTool(mPrintTool);
    mPrintTool = nullptr;
    // The tool gave the model back its placement: the workspace shown next frames it there.
    SyncScene();
    if (mCanvas)
        mLayout->removeWidget(mCanvas);
}

void WSHost3dp::SetPrinterListContent(const QString& make)
{
    if (!mPrintTool || !mFlyout)
        return;
    ZvmWStringList names;
    if (!mPrintTool->GetPrinterList(ToWide(make), names))
        return;
    mFlyout->Updating(true);
    mFlyout->SetPrinterList(ToKeyValuePairList(names));
    const QString recent = GetRecentPrinterName();
    mFlyout->SelectPrinter(recent.isEmpty() ? Texts::DEFAULT_3D_PRINTER_NAME : recent);
    mFlyout->Updating(false);
}

void WSHost3dp::OnPrinterMakeChanged()
{
    if (!mFlyout || mFlyout->IsUpdating())
        return;
    SetPrinterListContent(mFlyout->GetPrinterMakeUserData().toString());
    OnPrinterChanged();
}

void WSHost3dp::OnPrinterChanged()
{
    if (!mFlyout || mFlyout->IsUpdating() || !mPrintTool)
        return;
    mPrintTool->SelectPrinter(ToWide(mFlyout->GetPrinterMake()), ToWide(mFlyout->GetPrinterName()));
    if (mActionWidget)
        mActionWidget->UpdatePrintBox();
    ZoomToFit();
}

void WSHost3dp::InitActionPanel()
{
    if (mActionPanel)
        return;
    QWidget* hud = mPlugin ? mPlugin->GetHudLayer() : nullptr;
    mActionPanel = new UIF::ActionPanel(hud);

    QList<UIF::ActionPanelItemSpecifier> items;
    items << UIF::ActionPanelItemSpecifier(Texts::ACTION_PANEL_3D_BACK, Texts::ICON_3D_BACK, Texts::ACTION_PANEL_3D_BACK,
                                           nullptr, mPlugin, SLOT(OnTransitionBack()), nullptr);
    mFlyoutPanel = UIF::QtViewKit::Instance()->CreateFlyout(Texts::ACTION_PANEL_3D_PRINT_SETTING, mFlyout, nullptr, true,
                                                            false, true, true, hud);
    if (mFlyoutPanel) {
        mFlyoutPanel->SetApplyButtonText(Texts::MESH_3D_PRINT_BUTTON_TEXT);
        connect(mFlyoutPanel, SIGNAL(ApplyChanges()), mFlyout, SIGNAL(PrintButtonClicked()));
        connect(mFlyoutPanel, SIGNAL(ResetValues()), mFlyout, SIGNAL(ResetClicked()));
    }
    items << UIF::ActionPanelItemSpecifier(Texts::ACTION_PANEL_3D_PRINT_SETTING, Texts::ICON_3D_PRINT_SETTING,
                                           Texts::ACTION_PANEL_3D_PRINT_SETTING, mFlyoutPanel, nullptr, nullptr, nullptr);
    AddToActionPanel(items, Texts::ACTION_PANEL_3D_GROUP_NAME);
}

void WSHost3dp::AddToActionPanel(const QList<UIF::ActionPanelItemSpecifier>& items, const QString& group)
{
    if (!mActionPanel)
        return;
    QWidget* hud = mPlugin ? mPlugin->GetHudLayer() : nullptr;
    if (hud && hud->metaObject()->indexOfSignal("MouseClicked(bool)") >= 0)
        connect(hud, SIGNAL(MouseClicked(bool)), mActionPanel, SLOT(OnMouseClickedOutside()));

    for (const UIF::ActionPanelItemSpecifier& item : items) {
        QAbstractButton* button = nullptr;
        if (auto* subToolBar = qobject_cast<UIF::ToolBar*>(item.widget)) {
            button = mActionPanel->AddAction(QIcon(item.name), subToolBar, false, group, hud, item.tooltip, true, true);
        } else {
            auto* action = new QAction(UIF::QtViewKit::Instance()->CreateIcon(item.name), item.text, this);
            action->setToolTip(item.tooltip);
            if (item.receiver && !item.member.isEmpty()) {
                connect(action, SIGNAL(triggered()), item.receiver, item.member.constData());
                button = mActionPanel->AddAction(action, group, hud, true, true);
            } else {
                button = mActionPanel->AddAction(action, item.widget, group, hud, true, true);
            }
        }
        if (button) {
            button->setCheckable(true);
            button->setChecked(false);
            button->setObjectName(item.text);
        }
    }
    mActionPanel->move((width() - mActionPanel->width()) / 2, 5);
    mActionPanel->SetOffset(QPoint(0, 5));
    mActionPanel->show();
}

void WSHost3dp::SetControlsEnabled(bool enabled)
{
    if (mActionPanel)
        mActionPanel->setEnabled(enabled);
    if (mFlyout)
        mFlyout->setEnabled(enabled);
    if (mFlyoutPanel)
        mFlyoutPanel->setEnabled(enabled);
}

void WSHost3dp::OnPrint()
{
    if (!mCanvas || !mPrintTool || !mFlyout || mJobWatcher.isRunning())
        return;
    Zenthor::Graphics::IViewport* viewport = mCanvas->GetViewport();
    Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    KVX::Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    if (!model)
        return;
    const QString source = ToQString(model->Path());
    QString base = QFileInfo(source).completeBaseName();
    if (base.isEmpty())
        base = Texts::DEFAULT_3D_FILE_NAME;
    ZvmBasicString<wchar_t> make, name;
    mPrintTool->GetCurrentPrinter(make, name);
    const bool cindora = ToQString(name) == Texts::PRINTER_NAME_3D_CINDORA;
    QString suggestion = cindora ? base : base + "-" + ToQString(make) + "-" + ToQString(name);
    suggestion.replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString filter = cindora ? Texts::SAVE_DIALOG_MAC_FILE_EXT_CINDORA : Texts::SAVE_DIALOG_FILE_EXT_STL;
    const QString proposed = Dir::CombinePaths(QFileInfo(source).absolutePath(), suggestion);
    QWidget* dialogParent = parentWidget();
    QString chosen = ChooserSlot() ? ChooserSlot()(dialogParent, Texts::EXPORT_FILE_DIALOG_TITLE, proposed, filter)
                                   : QFileDialog::getSaveFileName(dialogParent, Texts::EXPORT_FILE_DIALOG_TITLE, proposed, filter);
    if (chosen.isEmpty())
        return;
    if (cindora && QFileInfo(chosen).suffix().isEmpty())
        chosen += Texts::FILE_EXTENSION_WITH_DOT_TAR_GZ;
    mJobPath = chosen;

    mPrintTool->SetUnits(Zenthor::Objects::UnitType(mFlyout->GetUnit()));
    mPrintTool->SetGenerateInfill(mFlyout->GetGenerateInfill());
    mPrintTool->SetHollowThickness(mFlyout->GetHollowThickness());
    mPrintTool->SetLayerThickness(mFlyout->GetLayerThickness());
    {
        QSettings settings;
        GeneralSettings(settings).setValue(Texts::RECENT_3D_PRINTER_MAKE, mFlyout->GetPrinterMake());
        settings.setValue(Texts::RECENT_3D_PRINTER_NAME, mFlyout->GetPrinterName());
    }
    SetControlsEnabled(false);
    if (UIF::MainWindow* window = mPlugin ? mPlugin->GetMainWindow() : nullptr)
        window->UpdateStatus(Texts::NOTIFICATION_3D_EXPORTING + QFileInfo(mJobPath).fileName(),
                             UIF::ENotificationFadeOption(1), 3000, false, nullptr, nullptr);

    if (QFileInfo(mJobPath).suffix().compare(QLatin1String("gz"), Qt::CaseInsensitive) != 0) {
        VK::STLExportParameters record;
        record.FilePath(mJobPath);
        record.FileFormat = 1;
        VK::MeshGraphicsScene* document = mCanvas->GetScene();
        if (!document) {
            emit PrintComplete();
            return;
        }
        mStlConnection = connect(document, &VK::MeshGraphicsScene::MeshExportCompleted, this, &WSHost3dp::PrintComplete);
        document->Export(&record, mCanvas);
        return;
    }
    if (VK::MeshGraphicsScene* document = mCanvas->GetScene())
        document->update();
    Zenthor::Graphics::IPrintTool* tool = mPrintTool;
    const ZvmBasicString<wchar_t> path = ToWide(mJobPath);
    mJobWatcher.setFuture(QtConcurrent::run([tool, path] { return tool->Save(path); }));
}

void WSHost3dp::OnPrintComplete()
{
    if (mStlConnection)
        disconnect(mStlConnection);
    mStlConnection = {};
    SetControlsEnabled(true);
}

void WSHost3dp::OnCindoraPrintFinished()
{
    mJobWatcher.waitForFinished();
    const bool saved = mJobWatcher.future().resultCount() > 0 && mJobWatcher.result();
    QWidget* hud = mPlugin ? mPlugin->GetHudLayer() : nullptr;
    if (!saved) {
        const Zenthor::Graphics::PrintJobFailureReport failure =
            mPrintTool ? mPrintTool->LastSaveFailure() : Zenthor::Graphics::PrintJobFailureReport();
        const QString cause = FailureText(failure, mJobPath);
        if (cause.isEmpty())
            VK::TaskDialog::ShowErrorMessage(hud, Texts::WARNING_3D_OUT_OF_MEMORY);
        else
            VK::TaskDialog::ShowErrorMessage(hud, tr("The print job could not be made."), cause);
    } else {
        PackResinJob();
    }
    emit PrintComplete();
}

QString WSHost3dp::FailureText(const Zenthor::Graphics::PrintJobFailureReport& failure, const QString& jobPath)
{
    using Zenthor::Graphics::PrintJobFailure;
    const QString job = QDir::toNativeSeparators(jobPath);
    const QString path = QDir::toNativeSeparators(QFile::decodeName(failure.path.c_str()));
    switch (failure.failure) {
    case PrintJobFailure::DiskFull:
        return tr("'%1' could not be written: the disk is full. Nothing of the job was left behind; free some space "
                  "and print again.")
            .arg(job);
    case PrintJobFailure::NotWritable:
        return tr("'%1' could not be written: %2 ('%3'). Nothing of the job was left behind.")
            .arg(job, QString::fromLocal8Bit(std::strerror(failure.error)), path);
    case PrintJobFailure::Settings:
        return tr("The print settings file '%1' cannot be used.").arg(path);
    case PrintJobFailure::InfillPattern:
        return tr("The infill pattern '%1' cannot be read: print without Generate Infill.").arg(path);
    case PrintJobFailure::OutsideBed:
        return tr("The model lies outside the printer's build volume: bring it onto the bed (Auto-fit, Align To Bed) "
                  "and print again.");
    case PrintJobFailure::NothingToPrint:
        return tr("The model is too small for the printer: no layer holds any of it. Scale it up and print again.");
    case PrintJobFailure::None:
    case PrintJobFailure::Memory:
    case PrintJobFailure::Other:
        break;
    }
    // Memory, and what the slicer does not name: the message of a job too large to compute.
    return QString();
}

void WSHost3dp::PackResinJob()
{
    if (!mPrintTool)
        return;
    const std::vector<std::string> folders = mPrintTool->GetFolderList();
    const bool single = folders.size() == 1;
    bool allPacked = true;
    QStringList packedParts, reasons;
    QString jobFolder;
    for (const std::string& entry : folders) {
        const QFileInfo part(QFile::decodeName(entry.c_str()));
        const QDir partDir(part.absoluteFilePath());
        QDir parent = partDir;
        if (!parent.cdUp())
            continue;
        jobFolder = parent.absolutePath();
        const QString parentName = parent.dirName();
        const QString archiveName = single ? "../../" + parentName + ".tar.gz"
                                           : "../" + parentName + "-Parts-" + part.fileName() + ".tar.gz";
        const QString archivePath = QDir::cleanPath(partDir.absoluteFilePath(archiveName));

        QProcess archiver;
        archiver.setWorkingDirectory(partDir.absolutePath());
        archiver.setProgram(ArchiverProgram());
        archiver.setArguments({"-czf", archiveName, "."});
        archiver.start(QIODevice::ReadWrite);
        const bool started = archiver.waitForStarted(30000);
        const bool finished = started && archiver.waitForFinished(-1);
        const bool packed = finished && archiver.exitStatus() == QProcess::NormalExit && archiver.exitCode() == 0 &&
                            QFileInfo(archivePath).isFile() && QFileInfo(archivePath).size() > 0;
        if (packed) {
            packedParts << partDir.absolutePath();
        } else {
            allPacked = false;
            if (started)
                QFile::remove(archivePath);
            // What the archiver said of it (a full disk, a folder it may not write), once.
            const QStringList said = QString::fromLocal8Bit(archiver.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!said.isEmpty() && !reasons.contains(said.last().trimmed()))
                reasons << said.last().trimmed();
        }
    }
    // Only the part folders the job wrote go, and the job folder only once it is empty.
    for (const QString& part : qAsConst(packedParts))
        Dir::DeleteAllFilesInFolder(QDir(part), true);
    if (single && allPacked && !jobFolder.isEmpty())
        QDir().rmdir(jobFolder);
    if (!allPacked) {
        QWidget* hud = mPlugin ? mPlugin->GetHudLayer() : nullptr;
        if (reasons.isEmpty())
            VK::TaskDialog::ShowErrorMessage(hud, tr(kNotPackedMessage));
        else
            VK::TaskDialog::ShowErrorMessage(hud, tr(kNotPackedMessage), reasons.join(QLatin1Char('\n')));
    }
}

void WSHost3dp::OnReset()
{
    if (mPrintTool)
        mPrintTool->ResetPrintModel();
    if (mActionWidget)
        mActionWidget->AlignToBedCenter();
}

void WSHost3dp::AutoFit()
{
    if (mActionWidget)
        mActionWidget->AutoFit();
}

void WSHost3dp::AlignToBed()
{
    if (mActionWidget)
        mActionWidget->AlignToBed();
}

} // namespace vsko::printspace
