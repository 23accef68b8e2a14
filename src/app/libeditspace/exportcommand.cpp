// Graphics headers (TBB) before Qt's.
#include "graphics/tools/IExportTool.h"
#include "objects/FileUtil.h"
#include "objects/Util.h"

#include "exportcommand.h"

#include "exportoptionpanels.h"
#include "exportrenderpanels.h"
#include "exportvideoflyout.h"
#include "ui_exportflyout.h"
#include "workspacepluginedit.h"

#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Dir.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/exportparameters.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshloader.h"
#include "app/libviewkit/taskdialog.h"
#include "common/Math.h"

#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <QTimer>

namespace Quarvel::Veskaro::EditWorkspace {

namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using Quarvel::Halvestra::Tarnquist::Application::Utilities::Dir;
using Quarvel::Halvestra::UI::QtViewKit;

namespace {

ExportFlyout::FileChooser& ExportChooser()
{
    static ExportFlyout::FileChooser chooser;
    return chooser;
}

// The extension of a "description (*.ext)" filter, empty without one.
QString FilterExtension(const QString& filter)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QActionGroup* DisplayModes(MeshGraphicsView& view)
{
    return view.getDisplayModeActionGroup();
}

QAction* ProjectionMode(MeshGraphicsView& view)
{
    return view.getProjectionModeAction();
}

// Where the flyout of each mode keeps its last file type.
QString FileTypeKey(ExportMode mode)
{
    return QStringLiteral("%1/ExportFileType%2")
        .arg(Quarvel::Halvestra::Tarnquist::Application::Utilities::CFG_ELEM_GENERAL)
        .arg(int(mode));
}

} // namespace

// --------------------------------------------------------------------------- ExportFolderDialog

ExportFolderDialog::ExportFolderDialog(QWidget* parent, const QString& caption, const QString& startFolder,
                                       const QString& name)
    : QFileDialog(parent, caption, startFolder)
{
    // Our own dialog: it explains what it asks and takes a typed name.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setOption(QFileDialog::DontResolveSymlinks);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::FileName, tr("Folder or name:"));
    setLabelText(QFileDialog::Accept, tr("Export Here"));
    auto* explanation = new QLabel(
        tr("The model, its material file and its textures go into a new folder named \"%1\" inside the folder you "
           "choose. A name typed here that is no folder yet names the new folder and the model instead.")
            .arg(name),
        this);
    explanation->setObjectName(QStringLiteral("exportFolderExplanation"));
    explanation->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(explanation, grid->rowCount(), 0, 1, grid->columnCount());
}

void ExportFolderDialog::accept()
{
    // A folder goes through the dialog's own checks; a name that is no folder (yet) in a folder
    // that is there is the user's name for the export.
    const QStringList chosen = selectedFiles();
    if (chosen.size() == 1) {
        const QFileInfo typed(chosen.first());
        if (!typed.isDir() && !typed.fileName().isEmpty() && QFileInfo(typed.absolutePath()).isDir()) {
            mAnswer = typed.absoluteFilePath();
            QDialog::accept();
            return;
        }
    }
    mAnswer.clear();
    QFileDialog::accept();
    if (result() == QDialog::Accepted && mAnswer.isEmpty() && !selectedFiles().isEmpty())
        mAnswer = selectedFiles().first();
}

// --------------------------------------------------------------------------- ExportFlyout

#ifdef MW_TEST_AIDS
void ExportFlyout::SetFileChooser(FileChooser chooser)
{
    ExportChooser() = std::move(chooser);
}
#endif

ExportFlyout::ExportFlyout(ExportMode mode, MeshGraphicsView& view, QWidget* parent)
    : QWidget(parent), mView(&view), ui(new Ui::ExportFlyout), mMode(mode)
{
    ui->setupUi(this);
    QStringList texts, filters;
    switch (mode) {
    case ModelExport:
        AddPanel(mTexture = new ExportTextureFlyout(this));
        AddPanel(mQuad = new ExportOBJQuadFlyout(this));
        AddPanel(mDecimation = new ExportDecimationFlyout(this));
        AddPanel(mYUp = new ExportFlipUpAxis(this));
        texts << QStringLiteral("OBJ") << QStringLiteral("OBJ(Quads)") << QStringLiteral("WBX") << QStringLiteral("STL")
              << QStringLiteral("PLY");
        filters << Texts::FILE_FORMAT_OBJ_FILTER_TEXT << Texts::FILE_FORMAT_OBJ_QUAD_FILTER_TEXT
                << Texts::FILE_FORMAT_WBX_FILTER_TEXT << Texts::FILE_FORMAT_STL_FILTER_TEXT
                << Texts::FILE_FORMAT_PLY_FILTER_TEXT;
        break;
    case ImageExport:
        AddPanel(mPng = new ExportPNGFlyout(DisplayModes(view), ProjectionMode(view), this));
        texts << QStringLiteral("PNG");
        filters << Texts::FILE_FORMAT_PNG_FILTER_TEXT;
        break;
    case VideoExport:
        AddPanel(mVideo = new ExportVideoFlyout(DisplayModes(view), this));
        connect(this, &ExportFlyout::StopPreview, mVideo, &ExportVideoFlyout::OnStopPreview);
        texts << QStringLiteral("AVI") << QStringLiteral("MKV");
        filters << Texts::FILE_FORMAT_AVI_FILTER_TEXT << Texts::FILE_FORMAT_MKV_FILTER_TEXT;
        break;
    }
    {
        const QSignalBlocker blocker(ui->FileTypeComboBox);
        for (int i = 0; i < texts.size(); ++i)
            ui->FileTypeComboBox->addItem(texts[i], filters[i]);
    }
    ui->FileTypeComboBox->setEnabled(ui->FileTypeComboBox->count() > 1);
    adjustSize();
}

ExportFlyout::~ExportFlyout()
{
    delete ui;
}

void ExportFlyout::AddPanel(QWidget* panel)
{
    mPanels << panel;
    ui->ExportMainLayout->insertWidget(1, panel);
    panel->hide();
}

void ExportFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (ui->FileTypeComboBox->count() == 0)
        return;
    // The file type chosen last, in this run or an earlier one; the first one otherwise.
    const int last = ui->FileTypeComboBox->findText(QSettings().value(FileTypeKey(mMode)).toString());
    {
        const QSignalBlocker blocker(ui->FileTypeComboBox);
        ui->FileTypeComboBox->setCurrentIndex(last >= 0 ? last : 0);
    }
    on_FileTypeComboBox_currentIndexChanged(ui->FileTypeComboBox->currentText());
}

void ExportFlyout::clearExportLayout()
{
    for (QWidget* panel : mPanels)
        panel->hide();
    if (mTexture)
        mTexture->SetPreserveTextures(true);
}

void ExportFlyout::on_FileTypeComboBox_currentIndexChanged(const QString& text)
{
    clearExportLayout();
    mFilter = ui->FileTypeComboBox->currentData().toString();
    if (!text.isEmpty())
        QSettings().setValue(FileTypeKey(mMode), text);
    auto show = [](QWidget* panel) {
        if (panel)
            panel->show();
    };
    if (text == QLatin1String("OBJ") || text == QLatin1String("WBX")) {
        show(mDecimation);
        if (mTexture)
            mTexture->SetEnableDiffuseMapOnly(false);
        show(mTexture);
        show(mYUp);
    } else if (text == QLatin1String("OBJ(Quads)")) {
        show(mQuad);
        show(mYUp);
    } else if (text == QLatin1String("STL") || text == QLatin1String("PLY")) {
        show(mDecimation);
        show(mYUp);
    } else if (text == QLatin1String("PNG")) {
        show(mPng);
    } else if (text == QLatin1String("AVI") || text == QLatin1String("MKV")) {
        if (mVideo) {
            mVideo->durationSliderVisible(true);
            mVideo->show();
        }
    }
    ui->ExportMainLayout->update();
    adjustSize();
    update();
}

double ExportFlyout::decimationLevel() const
{
    return mDecimation ? mDecimation->getDecimationLevel().second : 0.0;
}

bool ExportFlyout::ForceYUp() const
{
    return mYUp ? mYUp->ForceYUp() : false;
}

QString ExportFlyout::FormatName(const QString& base) const
{
    if (mMode == VideoExport && mVideo) {
        switch (mVideo->getVideoResolution()) {
        case ExportVideoFlyout::Resolution4K:
            return QStringLiteral("%1-%2").arg(base, QStringLiteral("4k"));
        case ExportVideoFlyout::Resolution1080p:
            return QStringLiteral("%1-%2").arg(base, QStringLiteral("1080p"));
        case ExportVideoFlyout::Resolution720p:
            return QStringLiteral("%1-%2").arg(base, QStringLiteral("720p"));
        }
        return base;
    }
    if (mMode == ModelExport && mDecimation && ui->FileTypeComboBox->currentText() != QLatin1String("OBJ(Quads)")
        && !Quarvel::Dorimund::Common::Math::zero(mDecimation->getDecimationLevel().second, 0.00001)) {
        QString count = QString::fromStdWString(
            Zenthor::Objects::Util::FormatCount(mDecimation->getDecimationPolygonCount(), true));
        count.remove(QRegularExpression(QStringLiteral("\\.\\d*")));
        return QStringLiteral("%1-%2").arg(base, count);
    }
    return base;
}

bool ExportFlyout::BrowseOutputFile()
{
    MeshGraphicsScene* scene = mView ? mView->GetScene() : nullptr;
    const QFileInfo package(scene ? scene->GetActiveZvmPath() : QString());
    const QString startFolder = package.absolutePath();
    const QString name = FormatName(package.baseName());
    const QString caption = Texts::EXPORT_FILE_DIALOG_TITLE;

    const bool objFilter = mFilter == Texts::FILE_FORMAT_OBJ_FILTER_TEXT || mFilter == Texts::FILE_FORMAT_OBJ_QUAD_FILTER_TEXT;
    if (objFilter && scene && scene->IsTextured()) {
        QString folder;
        if (ExportChooser().folder) {
            folder = ExportChooser().folder(this, caption, startFolder);
        } else {
            ExportFolderDialog dialog(this, caption, startFolder, name);
            if (dialog.exec() == QDialog::Accepted)
                folder = dialog.answer();
        }
        if (folder.isEmpty())
            return false;
        // A name that is no folder names the export: its own folder and its model.
        QString exportName = name;
        const QFileInfo answer(folder);
        if (!answer.isDir() && QFileInfo(answer.absolutePath()).isDir()) {
            exportName = answer.suffix().compare(QLatin1String("obj"), Qt::CaseInsensitive) == 0 ? answer.completeBaseName()
                                                                                                   : answer.fileName();
            folder = answer.absolutePath();
        }
        const QString created = Dir::CreateFolderWithUniqueName(folder, exportName);
        if (created.isEmpty()) {
            // The export's own folder cannot be made there: say where and why.
            const bool writable = QTemporaryFile(QDir(folder).filePath(QStringLiteral(".veskaro-probe-XXXXXX"))).open();
            const QString detail =
                tr("No folder for '%1' could be made in '%2': %3.")
                    .arg(exportName, QDir::toNativeSeparators(folder),
                         writable ? tr("the file system refused it")
                                  : tr("the folder cannot be written (it is read-only, or you may not write there)"));
            VK::MeshLoader::LogUserMessage(true, tr("Unable to export the model."), detail);
            VK::TaskDialog::ShowErrorMessage(this, tr("Unable to export the model."), detail);
            return false;
        }
        std::string file = exportName.toStdString();
        Zenthor::Objects::FileUtil::ReplaceExtension(file, "obj");
        mFilePath = Dir::CombinePaths(created, QString::fromStdString(file));
        return true;
    }
    const QString proposed = Dir::CombinePaths(startFolder, name);
    QString path = ExportChooser().saveFile ? ExportChooser().saveFile(this, caption, proposed, mFilter)
                                      : QFileDialog::getSaveFileName(this, caption, proposed, mFilter);
    if (path.isEmpty())
        return false;
    // The mesh route picks its writer by the extension: a bare name gets the chosen format's.
    const QString extension = FilterExtension(mFilter);
    if (QFileInfo(path).suffix().isEmpty() && !extension.isEmpty()) {
        if (!path.endsWith(QLatin1Char('.')))
            path += QLatin1Char('.');
        path += extension;
    }
    mFilePath = path;
    return true;
}

ExportFlyout::ExportParameters* ExportFlyout::GetParameters()
{
    const QString text = ui->FileTypeComboBox->currentText();
    ExportParameters* record = nullptr;
    if (text == QLatin1String("OBJ") || text == QLatin1String("WBX")) {
        record = text == QLatin1String("OBJ") ? static_cast<ExportParameters*>(new VK::OBJExportParameters)
                                              : new VK::WBXExportParameters;
        if (mTexture)
            mTexture->GetParameters(*record);
        record->DecimationLevel = decimationLevel();
        record->ForceYUp(ForceYUp());
    } else if (text == QLatin1String("STL") || text == QLatin1String("PLY")) {
        record = text == QLatin1String("STL") ? static_cast<ExportParameters*>(new VK::STLExportParameters)
                                              : new VK::ExportParameters;
        record->DecimationLevel = decimationLevel();
        record->PreserveTextures = false;
        record->ForceYUp(ForceYUp());
    } else if (text == QLatin1String("OBJ(Quads)")) {
        auto* quad = new VK::OBJQuadExportParameters;
        if (mQuad)
            mQuad->getParameters(*quad);
        quad->ForceYUp(ForceYUp());
        record = quad;
    } else if (text == QLatin1String("PNG")) {
        auto* png = new VK::PNGExportParameters;
        if (mPng)
            mPng->getParameters(*png);
        record = png;
    } else if (text == QLatin1String("AVI") || text == QLatin1String("MKV")) {
        auto* video = new VK::AVIExportParameters;
        if (mVideo)
            mVideo->getParameters(*video);
        record = video;
    } else {
        return new VK::ExportParameters;
    }
    record->FilePath(mFilePath);
    return record;
}

void ExportFlyout::OnApplyChanges()
{
    // A video without a camera path cannot be rendered: refuse before asking for a file.
    if (mVideo && mMode == VideoExport) {
        const QString problem = mVideo->cameraPathProblem();
        if (!problem.isEmpty()) {
            VK::TaskDialog::ShowErrorMessage(this, tr("Cannot export the video"), problem);
            return;
        }
    }
    if (!BrowseOutputFile())
        return;
    std::unique_ptr<ExportParameters> record(GetParameters());
    emit Export(record.get(), mView);
}

// --------------------------------------------------------------------------- ExportCommand

namespace {

struct ModeTexts {
    QString icon;
    QString text;
};

ModeTexts TextsOf(ExportMode mode)
{
    switch (mode) {
    case ImageExport:
        return {QStringLiteral("ap_exportimage"), Texts::MESH_EXPORT_IMAGE_TOOLTIP};
    case VideoExport:
        return {QStringLiteral("ap_exportvideo"), Texts::MESH_EXPORT_VIDEO_TOOLTIP};
    case ModelExport:
        break;
    }
    return {QStringLiteral("ap_export3dmodel"), Texts::MESH_EXPORT_3D_MODEL_TOOLTIP};
}

QWidget* MakePanel(ExportFlyout* flyout, WorkspacePluginEdit* workspace, ExportMode mode)
{
    Quarvel::Halvestra::UI::FlyoutBase* panel = QtViewKit::Instance()->CreateFlyout(
        Texts::MESH_EXPORT_BUTTON_TEXT, flyout, nullptr, true, false, true, false,
        workspace ? workspace->GetWorkspaceWidget() : nullptr);
    if (panel) {
        panel->SetTitle(TextsOf(mode).text);
        panel->SetApplyButtonText(Texts::MESH_EXPORT_BUTTON_TEXT);
    }
    return panel;
}

} // namespace

ExportCommand::ExportCommand(WorkspacePluginEdit* workspace, ExportMode mode)
    : ExportCommand(workspace && workspace->GetMeshView() ? new ExportFlyout(mode, *workspace->GetMeshView(), nullptr)
                                                          : nullptr,
                    workspace, mode)
{
}

ExportCommand::ExportCommand(ExportFlyout* flyout, WorkspacePluginEdit* workspace, ExportMode mode)
    : EditFlyoutCommand(flyout ? MakePanel(flyout, workspace, mode) : nullptr, workspace, false), mFlyout(flyout),
      mMode(mode)
{
    mPanelGuard = simpleFlyout();
    const ModeTexts texts = TextsOf(mode);
    DescribeCommand(*this, texts.text, texts.icon, texts.text, texts.text);

    mTimer = new QTimer(this);
    mTimer->setObjectName(QStringLiteral("export progress timer"));
    mTimer->setInterval(2000);
    connect(mTimer, &QTimer::timeout, this, &ExportCommand::PollProgress, Qt::QueuedConnection);
    if (MeshGraphicsScene* scene = meshScene()) {
        connect(scene, &MeshGraphicsScene::MeshExportUpdate, this, &ExportCommand::OnMeshExportUpdate);
        connect(scene, &MeshGraphicsScene::MeshExportCompleted, this, &ExportCommand::onMeshExportCompleted);
    }
    if (QWidget* panel = simpleFlyout()) {
        disconnect(panel, SIGNAL(ApplyChanges()), this, SLOT(onExecute()));
        if (mFlyout)
            connect(panel, SIGNAL(ApplyChanges()), mFlyout, SLOT(OnApplyChanges()));
    }
}

ExportCommand::~ExportCommand()
{
    if (mPanelGuard && !mPanelGuard->parent())
        delete mPanelGuard.data();
}

void ExportCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (view) {
        mWasSelecting = view->isSelectionModeEnabled();
        view->setOrthoGridDisabled(true);
        view->setFeatureEnabled(MeshGraphicsView::FeatureSelection, false);
    }
    if (MeshGraphicsScene* scene = meshScene()) {
        if (mFlyout)
            mExportConnection = connect(mFlyout, &ExportFlyout::Export, scene, &MeshGraphicsScene::Export);
        if (QWidget* panel = simpleFlyout())
            safeConnect(scene, SIGNAL(MeshExportStarted()), panel, SLOT(CloseMe()));
    }
    if (mFlyout)
        safeConnect(this, SIGNAL(StopPreview()), mFlyout, SIGNAL(StopPreview()));
    mRestorePerspective = mMode == ImageExport && view && !view->IsOrthoModeOn();
}

void ExportCommand::onSafeFinalize()
{
    disconnect(mExportConnection);
    if (MeshGraphicsView* view = meshView())
        view->setOrthoGridDisabled(false);
}

void ExportCommand::onRestoreView()
{
    EditFlyoutCommand::onRestoreView();
    // An export leaves the canvas in the mode it found.
    if (MeshGraphicsView* view = meshView())
        if (!mWasSelecting)
            view->OnNoSelection();
}

bool ExportCommand::keyReleaseEvent(QKeyEvent* event)
{
    if (!event || !(event->key() & 0x01000000))
        return false;
    emit StopPreview();
    return true;
}

void ExportCommand::OnMeshExportUpdate(Zenthor::Graphics::IExportTool* tool)
{
    if ((workspace() && workspace()->DisableStatusMessages()) || !tool)
        return;
    auto* transfer = dynamic_cast<Zenthor::Graphics::ITransferMapTool*>(tool);
    if (!transfer)
        return;
    mTool = transfer;
    mTimer->start();
}

void ExportCommand::PollProgress()
{
    if ((workspace() && workspace()->DisableStatusMessages()) || !mTool)
        return;
    const QString text = mTool->IsInProgress()
                             ? tr("Exporting model... %1%").arg(QString::number(mTool->GetProgressMeter() * 100, 'f', 0))
                             : tr("Writing to disk...");
    if (Quarvel::Halvestra::UI::MainWindow* window = workspace() ? workspace()->GetMainWindow() : nullptr)
        window->UpdateStatus(text, Quarvel::Halvestra::UI::ENotificationFadeOption(3), 3000, false, nullptr, nullptr);
}

void ExportCommand::onMeshExportCompleted()
{
    mTimer->stop();
    mTool = nullptr;
    MeshGraphicsView* view = meshView();
    if (mRestorePerspective && view && view->IsOrthoModeOn())
        view->ToggleOrthoModeOnOff();
    // The selection tool picks again once the export is over.
    if (view && mWasSelecting && !isActive())
        view->OnSelection();
}

// The three export buttons of the action panel.
namespace {

using Plugin = Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit;

const bool kExportRegistered = [] {
    const std::pair<int, ExportMode> table[] = {{Plugin::SlotExportModel, ModelExport},
                                                {Plugin::SlotExportImage, ImageExport},
                                                {Plugin::SlotExportVideo, VideoExport}};
    for (const auto& entry : table) {
        const ExportMode mode = entry.second;
        Plugin::SetCommandFactory(entry.first, [mode](Plugin& workspace) -> Plugin::CommandBase* {
            return new ExportCommand(&workspace, mode);
        });
    }
    return true;
}();

} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
