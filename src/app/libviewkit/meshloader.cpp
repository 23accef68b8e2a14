// Graphics headers first: TBB declares a member named emit.
#include "graphics/system/Viewport.h"

#include "meshloader.h"

#include "meshgraphicsscene.h"
#include "meshgraphicsview.h"
#include "taskdialog.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libbasicutil/File.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiresources/Strings.h"
#include "core/Kernel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

VIEWKIT_NAMESPACE_BEGIN

using Application::ApplicationService;
using Application::ISceneDataManager;
using Quarvel::Halvestra::UI::ENotificationFadeOption;
namespace String = Resource::String;

namespace {

MeshLoader::SaveFileChooser& saveFileChooser()
{
    static MeshLoader::SaveFileChooser chooser;
    return chooser;
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    if (saveFileChooser())
        return saveFileChooser()(parent, caption, folder, filter);
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

// Whether a file can be made in the folder (a folder's mode bits do not tell for every file
// system or user).
bool CanWriteIn(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".veskaro-probe-XXXXXX")));
    return probe.open();
}

} // namespace

// What an import or export told the user, also in the application log.
void MeshLoader::LogUserMessage(bool failure, const QString& title, const QString& text)
{
    Zenthor::Core::Kernel* kernel = Zenthor::Core::Kernel::Instance();
    Zenthor::Core::ILogger* logger = kernel ? kernel->Logger() : nullptr;
    if (logger)
        logger->Log(failure ? Zenthor::Core::ZvmLogError : Zenthor::Core::ZvmLogWarning, L"%ls %ls",
                    title.toStdWString().c_str(), QString(text).replace(QLatin1Char('\n'), QLatin1String(" | ")).toStdWString().c_str());
}

namespace {

struct FailureText {
    const char* message;
    const char* detail;
};

} // namespace

MeshLoader::MeshLoader(Quarvel::Halvestra::UI::MainWindow& mainWindow, MeshGraphicsView& view, int magicNumber)
    : QObject(nullptr), mainWindow(mainWindow), view(view), magicNumber(magicNumber)
{
}

MeshLoader::~MeshLoader() { ConnectSignalSlots(false); }

#ifdef MW_TEST_AIDS
void MeshLoader::SetSaveFileChooser(SaveFileChooser chooser) { saveFileChooser() = std::move(chooser); }
#endif

void MeshLoader::Initialize()
{
    ConnectSignalSlots(true);
    view.OnEnterBusyMode();
}

void MeshLoader::ConnectSignalSlots(bool connect)
{
    ISceneDataManager* manager = ApplicationService::GetInstance()->GetSceneDataManager();
    MeshGraphicsScene* scene = view.GetScene();
    if (!connect) {
        if (manager)
            QObject::disconnect(manager, nullptr, this, nullptr);
        if (scene)
            QObject::disconnect(scene, nullptr, this, nullptr);
        return;
    }
    // Connections are unique, so connecting twice does not double the reactions.
    const auto unique = Qt::UniqueConnection;
    if (manager)
        QObject::connect(manager, &ISceneDataManager::SceneDataAdded, this, &MeshLoader::OnSceneLoaded, unique);
    if (!scene)
        return;
    QObject::connect(scene, &MeshGraphicsScene::MeshConversionStarted, this, &MeshLoader::OnMeshConversionStarted, unique);
    QObject::connect(scene, &MeshGraphicsScene::MeshConversionCompleted, this, &MeshLoader::OnMeshConversionCompleted,
                     unique);
    QObject::connect(scene, &MeshGraphicsScene::MeshLoadingStarted, this, &MeshLoader::OnMeshLoadingStarted, unique);
    QObject::connect(scene, &MeshGraphicsScene::LoadStatusUpdated, this, &MeshLoader::OnMeshLoadStatusUpdated,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    QObject::connect(scene, &MeshGraphicsScene::MeshLoadingCompleted, this, &MeshLoader::OnMeshLoadingCompleted, unique);
    QObject::connect(scene, &MeshGraphicsScene::MeshHeaderLoadCompleted, this, &MeshLoader::OnMeshHeaderLoadCompleted,
                     unique);
}

void MeshLoader::Reset() { importing = false; }

bool MeshLoader::NotifyOwnerWindow() const { return notifyOwnerWindow; }

void MeshLoader::SetNotifyOwnerWindow(bool notify) { notifyOwnerWindow = notify; }

void MeshLoader::SetLoadMesh(bool load) { loadMesh = load; }

void MeshLoader::LoadMeshScene(IMeshSceneData* sceneData)
{
    if (!sceneData)
        return;
    const std::shared_ptr<IMeshData> meshData = sceneData->GetMeshData(); // held for the call
    LoadMesh(sceneData->GetId(), meshData.get());
}

void MeshLoader::LoadMesh(const QString& sceneId, IMeshData* meshData)
{
    MeshGraphicsScene* scene = view.GetScene();
    if (!meshData || !loadMesh || !scene) {
        emit LoadMeshFailed();
        return;
    }
    const QString path = meshData->GetMeshPath();
    if (!scene->IsConversionNeeded(path)) {
        scene->Load(sceneId, path);
        return;
    }
    QString note;
    const QString packagePath = ChoosePackagePath(view, mainWindow, path, &note);
    importing = true;
    scene->ConvertAndLoad(sceneId, path, packagePath);
    if (!packagePath.isEmpty() && !note.isEmpty())
        scene->AddConversionNote(note);
}

QString MeshLoader::CachedPackagePath(const QString& path)
{
    const QFileInfo source(path);
    // One folder per source folder, so that two files of one name in different folders stay apart.
    const QByteArray key = QCryptographicHash::hash(source.absolutePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(QStringLiteral("imported/") + QString::fromLatin1(key));
    return QDir(folder).filePath(source.completeBaseName() + QLatin1Char('.') + String::FILE_EXTENSION_ZVM);
}

QString MeshLoader::DefaultPackagePath(const QString& path, QString* note)
{
    const QString packagePath = Utilities::File::ReplaceFileSuffix(path, String::FILE_EXTENSION_ZVM);
    const QString folder = QFileInfo(path).absolutePath();
    if (CanWriteIn(folder))
        return packagePath;
    const QString cached = CachedPackagePath(path);
    if (QDir().mkpath(QFileInfo(cached).absolutePath()) && note)
        *note = tr("The folder '%1' cannot be written, so the model's package is kept in '%2'.")
                    .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(cached));
    return cached; // where its folder cannot be made, the conversion names the failure
}

QString MeshLoader::ChoosePackagePath(QWidget& parent, Quarvel::Halvestra::UI::MainWindow& window,
                                      const QString& path, QString* note)
{
    const QString packagePath = DefaultPackagePath(path, note);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(packagePath))
        return packagePath;
    const QString title = tr("Importing the %1.").arg(QFileInfo(path).suffix().toUpper());
    const QString text = tr("%2 already exists.").arg(QFileInfo(packagePath).fileName());
    const QList<SIconButton> buttons{SIconButton{QString(), QString()}, SIconButton{QString(), tr("Overwrite")},
                                     SIconButton{QStringLiteral(":/images/issue_fix.png"), tr("Save as")}};
    const int answer = TaskDialog::ShowMessage(&parent, title, text, DialogButtonsCancelNoYes, DialogIconWarning, buttons);
    // The file dialog starts in the mesh file's folder (the window still names the model shown).
    if (answer == 3) // Yes: "Save as"
        return chooseSaveFile(&window, tr("Save File As"), folder, String::FILE_FORMAT_ZVM_FILTER_TEXT);
    if (answer != 4) // anything but No ("Overwrite")
        return QString();
    return packagePath;
}

void MeshLoader::OnSceneLoaded(QString id, int number)
{
    if (number != magicNumber)
        return;
    ISceneDataManager* manager = ApplicationService::GetInstance()->GetSceneDataManager();
    const std::shared_ptr<Application::ISceneData> sceneData = manager ? manager->GetSceneData(id, number) : nullptr;
    if (!sceneData)
        return;
    importing = false;
    if (notifyOwnerWindow)
        mainWindow.SetBusyMode(true);
    if (auto* meshScene = dynamic_cast<IMeshSceneData*>(sceneData.get())) {
        LoadMeshScene(meshScene);
        pendingSceneId = id;
        emit SceneLoaded(id, number);
    } else if (notifyOwnerWindow) {
        mainWindow.SetBusyMode(false);
    }
}

void MeshLoader::OnMeshConversionStarted()
{
    if (notifyOwnerWindow)
        mainWindow.UpdateStatus(tr("Importing model..."), ENotificationFadeOption(1), 3000, false, nullptr, nullptr);
    emit MeshConversionStarted();
}

void MeshLoader::OnMeshConversionCompleted(IO::MeshStatus status)
{
    if (notifyOwnerWindow)
        mainWindow.UpdateStatus(QString(), ENotificationFadeOption(0), 3000, false, nullptr, nullptr);
    emit MeshConversionCompleted(status);
}

void MeshLoader::OnMeshLoadingStarted()
{
    if (notifyOwnerWindow)
        mainWindow.UpdateStatus(tr("Loading model..."), ENotificationFadeOption(1), 3000, false, nullptr, nullptr);
    emit MeshLoadingStarted();
}

void MeshLoader::OnMeshLoadStatusUpdated(qreal percentDone) { emit MeshLoadStatusUpdated(percentDone); }

void MeshLoader::OnMeshLoadingCompleted(const QString& id, IO::MeshStatus status)
{
    if (notifyOwnerWindow)
        mainWindow.UpdateStatus(QString(), ENotificationFadeOption(0), 3000, false, nullptr, nullptr);
    if (status == IO::Loaded) {
        MeshGraphicsScene* scene = view.GetScene();
        // The window names the model once it is shown, never one still loading or refused.
        if (notifyOwnerWindow && scene && !scene->GetActiveZvmPath().isEmpty())
            mainWindow.SetCurrentPath(scene->GetActiveZvmPath());
        const QStringList notes = scene ? scene->TakeConversionNotes() : QStringList();
        if (!mainWindow.IsInFullScreenMode()) {
            // Shown on entering the workspace only once a scene is loaded, so shown here.
            view.ShowCanvasWidgets();
            if (Zenthor::Graphics::IViewport* viewport = view.GetViewport()) {
                view.Render();
                if (Zenthor::Graphics::ICameraController* camera = viewport->cameraController())
                    camera->RecalculateSceneBounds();
            }
        }
        if (!notes.isEmpty()) {
            const bool lost = std::any_of(notes.cbegin(), notes.cend(),
                                          [](const QString& n) { return n.startsWith(QLatin1String("Lost: ")); });
            const QString title = lost ? tr("Not everything in the file could be kept.") : tr("The model is open.");
            LogUserMessage(false, title, notes.join(QLatin1Char('\n')));
            TaskDialog::ShowMessage(&view, title, notes.join(QLatin1Char('\n')), DialogButtonsClose, DialogIconWarning);
        }
    } else {
        FailureText text{QT_TR_NOOP("Failed to load the mesh."), QT_TR_NOOP("An unknown error has occurred.")};
        switch (status) {
        case IO::FileNotFound:
            text = {QT_TR_NOOP("Unable to find the specified file."), QT_TR_NOOP("Check to see if it has been moved or deleted.")};
            break;
        case IO::FileNotReadable:
            text = {QT_TR_NOOP("Unable to read the specified file."), QT_TR_NOOP("The mesh is unreadable.")};
            break;
        case IO::FileNotWritable:
            text = {QT_TR_NOOP("Unable to write the specified file."), QT_TR_NOOP("Check to see if it is read only.")};
            break;
        case IO::UnsupportedFormat:
            text.detail = QT_TR_NOOP("This is an unsupported format.");
            break;
        case IO::UnsupportedOlderVersion:
            text.detail = QT_TR_NOOP("This is an older unsupported version.");
            break;
        case IO::UnsupportedNewerVersion:
            text.detail = QT_TR_NOOP("This is a newer unsupported version.\n(Update to the latest version of Quarvel Veskaro)");
            break;
        case IO::Corrupted:
            text.detail = QT_TR_NOOP("The file appears to be corrupted.");
            break;
        case IO::Cancelled:
            text = {importing ? QT_TR_NOOP("File import has been canceled.") : QT_TR_NOOP("File open has been canceled."), ""};
            break;
        case IO::WriteFailed:
            text = importing ? FailureText{QT_TR_NOOP("Failed to import the mesh."), QT_TR_NOOP("An unknown error has occurred.")}
                             : FailureText{QT_TR_NOOP("Unable to save this file."),
                                           QT_TR_NOOP("You might be able to save as or export the mesh though.")};
            break;
        default:
            break;
        }
        // A failed conversion says why in the converter's words.
        MeshGraphicsScene* scene = view.GetScene();
        const QString reason = importing && status == IO::WriteFailed && scene ? scene->ConversionFailure() : QString();
        if (!reason.isEmpty())
            LogUserMessage(true, tr(text.message), reason);
        // With no model left on the canvas the window goes back to the dashboard, and says it there.
        QWidget* parent = &view;
        if (status != IO::Cancelled && leavesOnFailure && leavesOnFailure()) {
            mainWindow.TransitToDashboard();
            parent = &mainWindow;
        }
        TaskDialog::ShowErrorMessage(parent, tr(text.message), reason.isEmpty() ? tr(text.detail) : reason);
    }
    emit MeshLoadingCompleted(id, status);
}

void MeshLoader::OnMeshHeaderLoadCompleted()
{
    view.SetUpDirection(Zenthor::Objects::Vector3<double>(0, 0, 0), Zenthor::Objects::Vector3<double>(0, 0, 0));
    emit MeshHeaderLoadCompleted();
}

VIEWKIT_NAMESPACE_END
