// Graphics headers first: TBB declares a member named emit.
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"

#include "meshgraphicsscene.h"
#include "meshgraphicsscene_p.h"

#include "exportparameters.h"
#include "meshgraphicsview.h"
#include "meshloader.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Conversion.h"
#include "app/libbasicutil/Dir.h"
#include "app/libbasicutil/File.h"
#include "app/libbasicutil/FileConversion.h"
#include "app/libbasicutil/TemporaryDir.h"
#include "app/libuiresources/Strings.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRegion>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

VIEWKIT_NAMESPACE_BEGIN

using Zenthor::Graphics::ZvmScene;
using KVX::Objects::AutoPtr;
using KVX::Graphics::ZVMRenderNode;
namespace String = Resource::String;

namespace {

// Guards mCurrentGraphicsScene against the graphics system's worker threads, which read it
// to find the document and post the notification to it while holding this lock.
QMutex& currentLock()
{
    static QMutex lock;
    return lock;
}

// The wait of Save and SaveAs: its loop sleeps until a final write notification arrives,
// whichever document the graphics system reports to.
struct SaveWait {
    QEventLoop* loop = nullptr;
    MeshGraphicsScene* owner = nullptr;
};
SaveWait& saveWait()
{
    static SaveWait wait;
    return wait;
}

// The load progress posted to a document and not yet handled; guarded by currentLock.
struct ProgressPost {
    MeshGraphicsScene* target = nullptr;
    int modelId = -1;
    float fraction = 0.0f;
    bool pending = false;
};
ProgressPost& progressPost()
{
    static ProgressPost post;
    return post;
}

void endSaveWait(MeshGraphicsScene* owner)
{
    if (saveWait().loop && (!owner || saveWait().owner == owner))
        saveWait().loop->quit();
}

#ifdef MW_TEST_AIDS
// Set on the GUI thread, read by the conversion job on a pool thread.
struct ConverterOverride {
    std::mutex lock;
    QString program;
};
ConverterOverride& converterOverride()
{
    static ConverterOverride slot;
    return slot;
}
#endif

// The converter program beside the application, or the one a test named.
QString converterProgram()
{
#ifdef MW_TEST_AIDS
    {
        std::lock_guard<std::mutex> guard(converterOverride().lock);
        if (!converterOverride().program.isEmpty())
            return converterOverride().program;
    }
#endif
    return Utilities::Dir::CombinePaths(QCoreApplication::applicationDirPath(), Utilities::DEFAULT_ZVM_CONVERTER_EXE);
}

void loadNotification(int modelId, int status, float fraction)
{
    MeshGraphicsScene::LoadMeshCallback(modelId, IO::MeshStatus(status), fraction);
}

// The last percent of the running save told to its document.
std::atomic<int>& savePercent()
{
    static std::atomic<int> percent{0};
    return percent;
}

void saveNotification(int modelId, int status, float fraction)
{
    MeshGraphicsScene::SaveMeshCallback(modelId, IO::MeshStatus(status), fraction);
}

void setCurrent(MeshGraphicsScene* scene)
{
    QMutexLocker lock(&currentLock());
    MeshGraphicsScene::mCurrentGraphicsScene = scene;
}

AutoPtr<ZVMRenderNode> mainModel()
{
    ZvmScene* scene = MeshGraphicsScenePrivate::GetScene();
    return scene ? scene->getMainModelInternal() : AutoPtr<ZVMRenderNode>();
}

// The main model once this document's load has completed, else none.
AutoPtr<ZVMRenderNode> loadedModel(bool loaded)
{
    return loaded ? mainModel() : AutoPtr<ZVMRenderNode>();
}

Zenthor::Objects::Vector3<float> toVector(const QVector3D& v)
{
    return Zenthor::Objects::Vector3<float>(v.x(), v.y(), v.z());
}

// The converter's private folder goes whole once the converter has ended: one killed while
// saving leaves its archive there as a hidden file, which a temporary folder's clean-up keeps.
void DropStaging(std::unique_ptr<Utilities::TemporaryDir>& staging)
{
    if (staging && !staging->path().isEmpty() && staging->exists())
        QDir(staging->absolutePath()).removeRecursively();
    staging.reset();
}

} // namespace

// One run of the converter: the child process while it runs and what it said. Shared by the
// thread that reads the converter and the document that shows its progress; guarded by `lock`.
struct ConverterRun {
    QMutex lock;
    QProcess* process = nullptr;
    // Set when the run was cancelled or reset: its late finish is dropped.
    bool abandoned = false;
    QStringList lost;
    QString failure;
    // The converter found no room for its package.
    bool diskFull = false;
    // Where progress goes once a document took the run; the latest figure is kept for it.
    std::function<void(double)> show;
    double latest = -1.0;

    void Progress(double fraction)
    {
        QMutexLocker guard(&lock);
        latest = fraction;
        if (show)
            show(fraction);
    }
    // Abandons the run and ends its converter; nothing is shown after.
    void Kill()
    {
        QMutexLocker guard(&lock);
        abandoned = true;
        show = nullptr;
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    }
};

namespace {

// Runs the converter from `source` into `output` (absolute paths, never read as options),
// reading its progress lines as they come and what it said on standard error; the package, or
// empty when none was written or the run was abandoned.
QString RunConverter(ConverterRun& run, const QString& source, const QString& output)
{
    const QString program = converterProgram();
    if (!QFileInfo(program).isFile()) {
        QMutexLocker lock(&run.lock);
        run.failure = QCoreApplication::translate("MeshGraphicsScene", "The converter '%1' is missing.").arg(program);
        return QString();
    }
    if (output.isEmpty()) {
        QMutexLocker lock(&run.lock);
        run.failure = QCoreApplication::translate("MeshGraphicsScene", "No work folder could be made for the converter.");
        return QString();
    }
    // An argument list, never a command line: blanks, quotes and any other character of
    // a name reach the converter unchanged; absolute paths never read as options.
    const QStringList arguments{QStringLiteral("--output"), output, QStringLiteral("--input"),
                                QFileInfo(source).absoluteFilePath()};
    QProcess* process = nullptr;
    {
        QMutexLocker lock(&run.lock);
        if (run.abandoned)
            return QString();
        process = new QProcess;
        run.process = process;
        process->setReadChannel(QProcess::StandardOutput);
        process->start(program, arguments, QIODevice::ReadWrite);
    }
    const bool started = process->waitForStarted(30000);
    // The converter's progress lines ("Progress: <done> / <total> ...") go to the canvas as
    // they come; its standard error is kept for the report of what it lost or why it failed.
    QByteArray pending, errors;
    double lastShown = -1.0;
    const auto readProgress = [&]() {
        pending += process->readAllStandardOutput();
        errors += process->readAllStandardError();
        int newline = -1;
        double fraction = -1.0;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const double read = Utilities::FileConversion::ProgressOf(pending.left(newline));
            // The latest figure of each batch; the converter's first figure as it is.
            if (read >= 0.0 && (lastShown >= 0.0 || fraction < 0.0))
                fraction = read;
            pending.remove(0, newline + 1);
        }
        if (fraction >= 0.0 && fraction != lastShown) {
            lastShown = fraction;
            run.Progress(fraction);
        }
    };
    while (started && process->state() != QProcess::NotRunning) {
        process->waitForReadyRead(250);
        readProgress();
    }
    // The loop ends once the converter has ended (waitForFinished would report false by then).
    const bool finished = started && process->state() == QProcess::NotRunning;
    readProgress();
    const int exitCode = process->exitCode();
    const bool normalExit = process->exitStatus() == QProcess::NormalExit;
    const Utilities::FileConversion::Report report =
        Utilities::FileConversion::ReadReport(started ? errors : QByteArray());
    bool abandoned = false;
    {
        QMutexLocker lock(&run.lock);
        run.process = nullptr;
        abandoned = run.abandoned;
        run.lost = report.lost;
        run.failure = report.failure;
        run.diskFull = report.diskFull;
        if (!started)
            run.failure = QCoreApplication::translate("MeshGraphicsScene", "The converter '%1' could not be started: %2")
                              .arg(program, process->errorString());
        else if (!finished || !normalExit)
            run.failure = QCoreApplication::translate("MeshGraphicsScene", "The converter stopped before it ended.");
    }
    process->close();
    delete process; // made on this thread, which has no event loop for deleteLater
    if (abandoned || !finished || !normalExit || !Utilities::FileConversion::WroteModel(exitCode) ||
        !QFileInfo(output).isFile())
        return QString();
    return output;
}

// A conversion started ahead of the document that will ask for it (GUI thread): the source,
// the package it is meant for, the private folder the converter writes into and the run.
struct ConversionAhead {
    QString source, target;
    std::unique_ptr<Utilities::TemporaryDir> staging;
    QString staged;
    std::shared_ptr<ConverterRun> run;
    QFuture<QString> future;
};
std::unique_ptr<ConversionAhead>& conversionAhead()
{
    static std::unique_ptr<ConversionAhead> ahead;
    return ahead;
}

bool SamePath(const QString& a, const QString& b)
{
    return !a.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Stops a conversion started ahead that nobody took, once its converter has ended, and removes
// what it wrote.
void DropConversionAhead()
{
    std::unique_ptr<ConversionAhead> ahead = std::move(conversionAhead());
    if (!ahead)
        return;
    ahead->run->Kill();
    ahead->future.waitForFinished();
    DropStaging(ahead->staging);
}

#ifdef MW_TEST_AIDS
// Set and called on the GUI thread.
MeshGraphicsScene::SaveReportHold& saveReportHold()
{
    static MeshGraphicsScene::SaveReportHold hold;
    return hold;
}

// Set on the GUI thread, called on the load's thread.
struct LoadProgressHoldSlot {
    std::mutex lock;
    MeshGraphicsScene::LoadProgressHold hold;
};
LoadProgressHoldSlot& loadProgressHold()
{
    static LoadProgressHoldSlot slot;
    return slot;
}

void holdLoadProgress(float fraction)
{
    MeshGraphicsScene::LoadProgressHold hold;
    {
        std::lock_guard<std::mutex> guard(loadProgressHold().lock);
        hold = loadProgressHold().hold;
    }
    if (hold)
        hold(fraction);
}
#endif

} // namespace

MeshGraphicsScene* MeshGraphicsScene::mCurrentGraphicsScene = nullptr;

// ---- private part --------------------------------------------------------------------

class MeshGraphicsScenePrivate::SyncReactor : public Zenthor::Graphics::ZvmSceneReactor
{
public:
    explicit SyncReactor(MeshGraphicsScenePrivate& owner) : owner(owner) {}
    void DataChangesSynced() override
    {
        if (owner.countCheckQueued.exchange(true))
            return;
        MeshGraphicsScenePrivate* d = &owner;
        QMetaObject::invokeMethod(
            &owner.q,
            [d] {
                d->countCheckQueued = false;
                d->CheckTriangleCount();
            },
            Qt::QueuedConnection);
    }
    MeshGraphicsScenePrivate& owner;
};

MeshGraphicsScenePrivate::MeshGraphicsScenePrivate(MeshGraphicsScene& owner) : q(owner), syncReactor(new SyncReactor(*this))
{
}

MeshGraphicsScenePrivate::~MeshGraphicsScenePrivate() { UnwatchScene(); }

void MeshGraphicsScenePrivate::WatchScene()
{
    ZvmScene* scene = GetScene();
    if (scene == watchedScene)
        return;
    // A scene other than the one watched means that one went with its graphics system.
    watchedScene = scene;
    if (scene)
        scene->Register(syncReactor.get());
}

void MeshGraphicsScenePrivate::UnwatchScene()
{
    // Once this returns, no sync is telling the reactor any more (the scene tells its
    // reactors under the lock that unregistering takes).
    if (watchedScene && watchedScene == GetScene())
        watchedScene->Unregister(syncReactor.get());
    watchedScene = nullptr;
}

void MeshGraphicsScenePrivate::CheckTriangleCount()
{
    const quint64 faces = q.GetTriangleCount();
    if (faces == toldTriangles)
        return;
    toldTriangles = faces;
    emit q.TriangleCountChanged(faces);
}

Zenthor::Graphics::TGSController* MeshGraphicsScenePrivate::Controller() { return GetTGSCtrl(nullptr); }

ZvmScene* MeshGraphicsScenePrivate::GetScene()
{
    Zenthor::Graphics::TGSController* tgs = Controller();
    return tgs ? tgs->mainScene() : nullptr;
}

void MeshGraphicsScenePrivate::AsyncConvertToZvm(const QString& source, const QString& zvmPath)
{
    {
        QMutexLocker lock(&processLock);
        conversionNotes.clear();
    }
    converting = true;
    sourcePath = source;
    targetPath = zvmPath;
    // The run started ahead for this file and package is taken over; one for anything else goes.
    std::unique_ptr<ConversionAhead> ahead;
    if (conversionAhead() && SamePath(conversionAhead()->source, source) && SamePath(conversionAhead()->target, zvmPath))
        ahead = std::move(conversionAhead());
    else
        DropConversionAhead();
    if (ahead) {
        staging = std::move(ahead->staging);
        stagedPath = ahead->staged;
        run = ahead->run;
        ShowRunProgress(run);
        conversionWatcher.setFuture(ahead->future);
        return;
    }
    run = std::make_shared<ConverterRun>();
    ShowRunProgress(run);
    // The converter writes into a private folder beside the package; the package is moved into
    // place on this thread once whole and not cancelled. A killed, failed or cancelled run leaves
    // nothing behind, and an earlier package under that name stays until it is replaced.
    const QFileInfo target(zvmPath);
    staging.reset(new Utilities::TemporaryDir(target.absolutePath(), QStringLiteral(".zvmconvert")));
    const QString staged = staging->path().isEmpty() || !staging->exists()
                               ? QString()
                               : Utilities::Dir::CombinePaths(staging->absolutePath(), target.fileName());
    stagedPath = staged;
    conversionWatcher.setFuture(
        QtConcurrent::run([running = run, source, staged]() { return RunConverter(*running, source, staged); }));
}

void MeshGraphicsScenePrivate::ShowRunProgress(const std::shared_ptr<ConverterRun>& shown)
{
    // Posted to the document's thread, where a progress figure of a run no longer its own is dropped.
    ConverterRun* const key = shown.get();
    QMutexLocker lock(&shown->lock);
    shown->show = [this, key](double fraction) {
        QMetaObject::invokeMethod(&q, [this, key, fraction]() { ShowConversionProgress(key, fraction); },
                                  Qt::QueuedConnection);
    };
    if (shown->latest >= 0.0)
        shown->show(shown->latest);
}

bool MeshGraphicsScenePrivate::PlaceConvertedPackage(const QString& staged, const QString& zvmPath)
{
    const bool placed = !staged.isEmpty() && staged == stagedPath && QFileInfo(staged).isFile() &&
                        std::rename(QFile::encodeName(staged).constData(),
                                    QFile::encodeName(QFileInfo(zvmPath).absoluteFilePath()).constData()) == 0;
    DropStaging(staging);
    stagedPath.clear();
    return placed;
}

bool MeshGraphicsScenePrivate::ConvertAgainIntoTheCache()
{
    if (!run)
        return false;
    {
        QMutexLocker lock(&run->lock);
        if (!run->diskFull)
            return false;
    }
    QStringList notes;
    {
        QMutexLocker lock(&processLock);
        notes = conversionNotes;
    }
    const QString cached = MeshLoader::CachedPackagePath(sourcePath);
    if (sourcePath.isEmpty() || QFileInfo(cached).absoluteFilePath() == QFileInfo(targetPath).absoluteFilePath() ||
        !QDir().mkpath(QFileInfo(cached).absolutePath()))
        return false;
    const QString folder = QFileInfo(targetPath).absolutePath();
    AsyncConvertToZvm(sourcePath, cached);
    QMutexLocker lock(&processLock);
    conversionNotes = notes;
    conversionNotes << QCoreApplication::translate("MeshGraphicsScene",
                                                   "The folder '%1' has no room left, so the model's package is kept in '%2'.")
                           .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(cached));
    return true;
}

void MeshGraphicsScenePrivate::ShowConversionProgress(const ConverterRun* from, double fraction)
{
    if (!run || run.get() != from)
        return;
    {
        QMutexLocker lock(&run->lock);
        if (run->abandoned)
            return;
    }
    if (converting)
        emit q.MeshConversionProgress(fraction * 100.0);
}

void MeshGraphicsScenePrivate::ResetAsyncConversion()
{
    if (run && converting)
        run->Kill();
    else if (run) {
        QMutexLocker lock(&run->lock);
        run->show = nullptr;
    }
    conversionWatcher.waitForFinished();
    // What the stopped converter wrote goes with its folder.
    DropStaging(staging);
    stagedPath.clear();
}

void MeshGraphicsScenePrivate::HandleLoadNotification(int modelId, IO::MeshStatus status, float fraction)
{
    if (AutoPtr<ZVMRenderNode> main = mainModel())
        if (modelId >= 0 && modelId != main->GetZVMIdentifier())
            q.refModelIds.insert(modelId);
    if (status == IO::HeaderLoaded) {
        emit q.MeshHeaderLoadCompleted();
        return;
    }
    if (status == IO::InProgress) {
        emit q.LoadStatusUpdated(qreal(fraction) * 100.0);
        if (fraction > 0.0f && !loaded)
            loaded = true;
        // The cells coming in are shown at a pace that leaves the event loop free.
        for (QGraphicsView* v : q.views())
            if (auto* canvas = qobject_cast<MeshGraphicsView*>(v))
                canvas->RenderSoon();
        return;
    }
    const bool reference = (modelId >= 0 && q.refModelIds.count(modelId) > 0) || (!mainLoadPending && refLoadsPending > 0);
    FinishLoad(sceneId, status, reference);
}

void MeshGraphicsScenePrivate::FinishLoad(const QString& id, IO::MeshStatus status, bool referenceModel)
{
    q.update();
    loaded = true;
    WatchScene();
    if (referenceModel) {
        // A second model leaves the main model's state, unsaved edits included, alone.
        if (refLoadsPending > 0)
            --refLoadsPending;
    } else {
        mainLoadPending = false;
        undoPosition = 0;
        MarkSaved();
        loadStatus = status;
    }
    // The canvases render in several of the handlers of a completed load: one frame, drawn
    // when they are all done, shows what they set up. Failures open dialogs, and hold nothing.
    std::vector<QPointer<MeshGraphicsView>> held;
    if (status == IO::Loaded)
        for (QGraphicsView* v : q.views())
            if (auto* canvas = qobject_cast<MeshGraphicsView*>(v)) {
                canvas->HoldFrames();
                held.emplace_back(canvas);
            }
    emit q.MeshLoadingCompleted(id, status);
    for (const QPointer<MeshGraphicsView>& canvas : held)
        if (canvas)
            canvas->ReleaseFrames();
    CheckTriangleCount();
}

void MeshGraphicsScenePrivate::HandleSaveNotification(IO::MeshStatus status)
{
#ifdef MW_TEST_AIDS
    if (!releasingSaveReport && saveReportHold() &&
        saveReportHold()(q, [this, status]() {
            releasingSaveReport = true;
            HandleSaveNotification(status);
            releasingSaveReport = false;
        }))
        return;
#endif
    saving = false;
    if (status == IO::Written && !saveAsPath.isEmpty())
        activeZvmPath = saveAsPath;
    // Only a written package clears the flag: after a failed write the edits are still unsaved.
    if (status == IO::Written)
        MarkSaved();
    endSaveWait(nullptr);
    emit q.MeshSaveCompleted(status);
}

void MeshGraphicsScenePrivate::AsyncExport2Zvs(const QString& path)
{
    exportWatcher.setFuture(QtConcurrent::run([this, path]() { return Export2Zvs(path); }));
}

// There is no project-package writer behind this export.
bool MeshGraphicsScenePrivate::Export2Zvs(const QString&) { return false; }

void MeshGraphicsScenePrivate::ResetAsyncExport() { exportWatcher.waitForFinished(); }

bool MeshGraphicsScenePrivate::Export2PNG(MeshGraphicsView& view, const PNGExportParameters& parameters)
{
    const int w = view.width();
    const int h = view.height();
    const int n = parameters.MaxImageSize;
    // A canvas without area has no aspect: nothing to render.
    if (w <= 0 || h <= 0 || n <= 0)
        return false;
    const float aspect = float(w) / float(h);
    const QSize size = aspect > 1.0f ? QSize(n, int(float(n) / aspect)) : QSize(int(float(n) * aspect), n);
    if (size.isEmpty())
        return false;
    const bool written = view.RenderView(parameters.FilePath(), size);
    // The canvas draws again: the driver keeps the picture's buffers (gigabytes for the largest
    // size, multisampled) until it draws into another target.
    view.RenderLater();
    return written;
}

void MeshGraphicsScenePrivate::WaitForSaveNotification()
{
    // Reset and destruction of the document end the wait too.
    QEventLoop loop;
    const SaveWait outer = saveWait();
    saveWait() = SaveWait{&loop, &q};
    loop.exec();
    saveWait() = outer;
}

void MeshGraphicsScenePrivate::UnloadAllModels()
{
    ZvmScene* scene = GetScene();
    if (!scene)
        return;
    scene->unloadAllModels();
    if (!scene->getMainModel())
        return;
    QEventLoop loop;
    QTimer retry;
    QElapsedTimer clock;
    clock.start();
    // Bounded, so that a write that never ends cannot hold the reset forever.
    QObject::connect(&retry, &QTimer::timeout, &loop, [&loop, &clock, scene]() {
        scene->unloadAllModels();
        if (!scene->getMainModel() || clock.hasExpired(60000))
            loop.quit();
    });
    retry.start(1);
    loop.exec();
}

// ---- document ------------------------------------------------------------------------

MeshGraphicsScene::MeshGraphicsScene(QObject* parent) : QGraphicsScene(parent), d(new MeshGraphicsScenePrivate(*this))
{
    qRegisterMetaType<Zenthor::IO::MeshStatus>("IO::MeshStatus");
    connect(&d->conversionWatcher, &QFutureWatcher<QString>::finished, this, &MeshGraphicsScene::OnConversionCompleted);
    connect(&d->exportWatcher, &QFutureWatcher<bool>::finished, this, &MeshGraphicsScene::OnExportCompleted);
    d->WatchScene();
}

MeshGraphicsScene::~MeshGraphicsScene()
{
    d->UnwatchScene();
    {
        QMutexLocker lock(&currentLock());
        if (mCurrentGraphicsScene == this)
            mCurrentGraphicsScene = nullptr;
        if (progressPost().target == this)
            progressPost() = ProgressPost();
    }
    // Notifications already handed to this document die with it.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    d->ResetAsyncConversion();
    d->ResetAsyncExport();
    endSaveWait(this);
    delete d;
    d = nullptr;
}

void MeshGraphicsScene::ConvertAhead(const QString& sourcePath)
{
    // Only a mesh file that a loader reads and that must become a package, whose package would
    // not be asked about (none is there yet).
    Application::ILoaderPluginManager* loaders = Application::ApplicationService::GetInstance()->GetLoaderPluginManager();
    Application::ILoaderPlugin* package = loaders ? loaders->GetLoader(String::FILE_LOADER_ZVM) : nullptr;
    Application::ILoaderPlugin* loader = loaders ? loaders->GetSupportedLoader(sourcePath) : nullptr;
    const QFileInfo source(sourcePath);
    if (!package || !loader || dynamic_cast<Application::IMultiFileLoaderPlugin*>(loader) || package->IsSupported(sourcePath) ||
        !source.isFile() || !source.isReadable() || !QFileInfo(converterProgram()).isFile())
        return;
    const QString target = MeshLoader::DefaultPackagePath(source.absoluteFilePath());
    if (QFileInfo::exists(target))
        return;
    DropConversionAhead();
    auto ahead = std::make_unique<ConversionAhead>();
    ahead->source = source.absoluteFilePath();
    ahead->target = target;
    ahead->staging.reset(new Utilities::TemporaryDir(QFileInfo(target).absolutePath(), QStringLiteral(".zvmconvert")));
    if (ahead->staging->path().isEmpty() || !ahead->staging->exists())
        return;
    ahead->staged = Utilities::Dir::CombinePaths(ahead->staging->absolutePath(), QFileInfo(target).fileName());
    ahead->run = std::make_shared<ConverterRun>();
    ahead->future = QtConcurrent::run([running = ahead->run, from = ahead->source, staged = ahead->staged]() {
        return RunConverter(*running, from, staged);
    });
    conversionAhead() = std::move(ahead);
    // A run nobody took ends with the application.
    static bool dropAtExit = false;
    if (!dropAtExit && QCoreApplication::instance()) {
        dropAtExit = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { DropConversionAhead(); });
    }
}

#ifdef MW_TEST_AIDS
void MeshGraphicsScene::SetConverterProgramForTesting(const QString& program)
{
    std::lock_guard<std::mutex> guard(converterOverride().lock);
    converterOverride().program = program;
}

void MeshGraphicsScene::SetSaveReportHold(SaveReportHold hold) { saveReportHold() = std::move(hold); }

void MeshGraphicsScene::SetLoadProgressHold(LoadProgressHold hold)
{
    std::lock_guard<std::mutex> guard(loadProgressHold().lock);
    loadProgressHold().hold = std::move(hold);
}
#endif

QString MeshGraphicsScene::SaveTarget() const { return d->saveAsPath.isEmpty() ? d->activeZvmPath : d->saveAsPath; }

QString MeshGraphicsScene::ConvertedPackage() const { return d->targetPath; }

QString MeshGraphicsScene::ConversionFailure() const
{
    if (!d->run)
        return QString();
    QMutexLocker lock(&d->run->lock);
    return d->run->failure;
}

void MeshGraphicsScene::AddConversionNote(const QString& note)
{
    QMutexLocker lock(&d->processLock);
    d->conversionNotes << note;
}

QStringList MeshGraphicsScene::TakeConversionNotes()
{
    QMutexLocker lock(&d->processLock);
    QStringList notes = d->conversionNotes;
    d->conversionNotes.clear();
    return notes;
}

void MeshGraphicsScene::Load(const QString& sceneId, const QString& zvmPath)
{
    if (zvmPath.isEmpty() || !QFileInfo::exists(zvmPath)) {
        emit MeshLoadingCompleted(d->sceneId, IO::FileNotFound);
        return;
    }
    if (Application::ILoaderPluginManager* loaders = Application::ApplicationService::GetInstance()->GetLoaderPluginManager())
        if (Application::ILoaderPlugin* loader = loaders->GetLoader(String::FILE_LOADER_ZVM))
            if (!loader->IsSupported(zvmPath)) {
                emit MeshLoadingCompleted(d->sceneId, IO::UnsupportedFormat);
                return;
            }
    setCurrent(this);
    d->activeZvmPath = zvmPath;
    d->sceneId = sceneId;
    emit MeshLoadingStarted();
    ZvmScene* scene = d->GetScene();
    if (!scene) {
        // No graphics scene to load into (the graphics system is not initialised).
        d->FinishLoad(sceneId, IO::WriteFailed, false);
        return;
    }
    d->mainLoadPending = true;
    scene->loadModel(&loadNotification, Utilities::File::WidePath(zvmPath).c_str());
    update(QRectF());
}

bool MeshGraphicsScene::IsConversionNeeded(const QString& path)
{
    Application::ILoaderPluginManager* loaders = Application::ApplicationService::GetInstance()->GetLoaderPluginManager();
    Application::ILoaderPlugin* loader = loaders ? loaders->GetLoader(String::FILE_LOADER_ZVM) : nullptr;
    return loader && !loader->IsSupported(path);
}

void MeshGraphicsScene::ConvertAndLoad(const QString& sceneId, const QString& sourcePath, const QString& zvmPath)
{
    if (zvmPath.isEmpty()) {
        emit MeshLoadingCompleted(sceneId, IO::Cancelled);
        return;
    }
    if (sourcePath.isEmpty() || !QFileInfo::exists(sourcePath)) {
        emit MeshLoadingCompleted(sceneId, IO::FileNotFound);
        return;
    }
    d->sceneId = sceneId;
    d->loadAfterConversion = true;
    emit MeshConversionStarted();
    d->AsyncConvertToZvm(sourcePath, zvmPath);
}

void MeshGraphicsScene::Convert(const QString& sourcePath, const QString& zvmPath)
{
    if (d->converting)
        return;
    if (zvmPath.isEmpty() || sourcePath.isEmpty() || !QFileInfo::exists(sourcePath)) {
        emit MeshConversionCompleted(IO::WriteFailed);
        return;
    }
    d->loadAfterConversion = false;
    emit MeshConversionStarted();
    d->AsyncConvertToZvm(sourcePath, zvmPath);
}

void MeshGraphicsScene::OnConversionCompleted()
{
    bool abandoned = false;
    if (d->run) {
        QMutexLocker lock(&d->run->lock);
        abandoned = d->run->abandoned;
    }
    if (!d->converting)
        return;
    d->converting = false;
    // A cancelled or reset conversion has reported already, or belongs to a closed document.
    if (abandoned) {
        DropStaging(d->staging);
        d->stagedPath.clear();
        return;
    }
    const QString staged = d->conversionWatcher.result();
    const QString result = d->PlaceConvertedPackage(staged, d->targetPath) ? d->targetPath : QString();
    // A full disk beside the file: the package goes to the cache, as for a read-only folder.
    if (result.isEmpty() && d->ConvertAgainIntoTheCache())
        return;
    {
        QMutexLocker runLock(&d->run->lock);
        QMutexLocker lock(&d->processLock);
        if (result.isEmpty())
            d->conversionNotes.clear();
        if (result.isEmpty() && !staged.isEmpty() && d->run->failure.isEmpty())
            d->run->failure = tr("The converted package could not be moved to '%1'.").arg(d->targetPath);
        if (!result.isEmpty())
            for (const QString& lost : d->run->lost)
                d->conversionNotes << QStringLiteral("Lost: ") + lost;
    }
    emit MeshConversionCompleted(result.isEmpty() ? IO::WriteFailed : IO::Written);
    if (!d->loadAfterConversion) {
        d->loadAfterConversion = true;
        return;
    }
    if (!result.isEmpty())
        Load(d->sceneId, result);
    else
        emit MeshLoadingCompleted(d->sceneId, IO::WriteFailed);
}

void MeshGraphicsScene::Export(ExportParameters* parameters, MeshGraphicsView* meshGraphicsView)
{
    if (!parameters || !meshGraphicsView)
        return;
    d->exportKind = parameters->Type();
    emit MeshExportStarted();
    const int type = parameters->Type();
    const bool maps = parameters->DiffuseMap || parameters->NormalMap || parameters->DisplacementMap ||
                      parameters->AmbientOcclusionMap;
    const bool rebake = (type == ExportParameters::OBJ || type == ExportParameters::WBX) && maps;
    emit MeshExportStarted(parameters->FilePath(), rebake);
    QCoreApplication::processEvents();

    // The canvas's export slots report their own end; one that cannot be reached fails here.
    auto toView = [&](const char* slot, QGenericArgument argument) {
        if (!QMetaObject::invokeMethod(meshGraphicsView, slot, Qt::DirectConnection, argument))
            emit MeshExportCompleted(IO::WriteFailed);
    };
    switch (unsigned(parameters->Type())) {
    case 0:
    case 1:
    case 2:
    case 5:
        toView("OnExportMesh", Q_ARG(ExportParameters, *parameters));
        break;
    case 3:
        d->AsyncExport2Zvs(parameters->FilePath());
        break;
    case 4:
        if (auto* quad = dynamic_cast<OBJQuadExportParameters*>(parameters))
            toView("OnMeshRetopo", Q_ARG(OBJQuadExportParameters, *quad));
        else
            emit MeshExportCompleted(IO::UnsupportedFormat);
        break;
    case 6:
        if (auto* png = dynamic_cast<PNGExportParameters*>(parameters))
            emit MeshExportCompleted(d->Export2PNG(*meshGraphicsView, *png) ? IO::Written : IO::WriteFailed);
        else
            emit MeshExportCompleted(IO::UnsupportedFormat);
        break;
    case 7:
        if (auto* video = dynamic_cast<AVIExportParameters*>(parameters))
            toView("OnExportVideo", Q_ARG(AVIExportParameters, *video));
        else
            emit MeshExportCompleted(IO::UnsupportedFormat);
        break;
    default:
        emit MeshExportCompleted(IO::UnsupportedFormat);
        break;
    }
}

int MeshGraphicsScene::ExportKind() const { return d->exportKind; }

void MeshGraphicsScene::SetExportLosses(const QStringList& losses) { d->exportLosses = losses; }

QStringList MeshGraphicsScene::TakeExportLosses()
{
    QStringList losses;
    losses.swap(d->exportLosses);
    return losses;
}

void MeshGraphicsScene::OnExportCompleted()
{
    emit MeshExportCompleted(d->exportWatcher.result() ? IO::Written : IO::WriteFailed);
}

void MeshGraphicsScene::OnCancelExport()
{
    if (!d->exportWatcher.isRunning())
        return;
    d->ResetAsyncExport();
    emit MeshLoadingCompleted(d->sceneId, IO::WriteFailed);
}

void MeshGraphicsScene::LoadFromResourceManager()
{
    update(QRectF());
    d->loaded = true;
    d->MarkSaved();
    d->loadStatus = IO::Loaded;
    emit MeshLoadingCompleted(QString(), IO::Loaded);
}

void MeshGraphicsScene::LoadRefModel(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        emit MeshLoadingCompleted(d->sceneId, IO::FileNotFound);
        return;
    }
    emit MeshLoadingStarted();
    if (ZvmScene* scene = d->GetScene()) {
        ++d->refLoadsPending;
        scene->loadModel(&loadNotification, Utilities::File::WidePath(path).c_str());
    }
    update(QRectF());
}

void MeshGraphicsScene::CloseRefModels()
{
    if (ZvmScene* scene = d->GetScene())
        for (int id : refModelIds)
            scene->RemoveModelById(id);
    refModelIds.clear();
}

void MeshGraphicsScene::OnCancelLoad()
{
    // A cancelled conversion has ended once it is reset: a second cancel reports nothing again.
    if (d->converting && !d->loadAfterConversion) {
        // A conversion of its own: the shown model stays.
        d->ResetAsyncConversion();
        d->converting = false;
        emit MeshConversionCompleted(IO::Cancelled);
        return;
    }
    if (d->converting) {
        d->ResetAsyncConversion();
        d->converting = false;
        // The killed job's own finish is dropped: one completion, then the cancellation.
        emit MeshConversionCompleted(IO::WriteFailed);
        emit MeshLoadingCompleted(d->sceneId, IO::Cancelled);
    }
    if (ZvmScene* scene = d->GetScene())
        scene->unloadAllModels();
}

void MeshGraphicsScene::OnMeshLoadingCompleted(const QString& id, IO::MeshStatus status)
{
    d->FinishLoad(id, status, false);
}

void MeshGraphicsScene::OnLoadStatusUpdated(double fraction)
{
    emit LoadStatusUpdated(fraction * 100.0);
    if (fraction > 0.0 && !d->loaded)
        d->loaded = true;
    update(QRectF());
}

void MeshGraphicsScene::OnMeshHeaderLoadCompleted() { emit MeshHeaderLoadCompleted(); }

void MeshGraphicsScene::LoadMeshCallback(int modelId, IO::MeshStatus status, float fraction)
{
#ifdef MW_TEST_AIDS
    if (status == IO::InProgress)
        holdLoadProgress(fraction);
#endif
    QMutexLocker lock(&currentLock());
    MeshGraphicsScene* target = mCurrentGraphicsScene;
    if (!target)
        return;
    // A large package streams in thousands of cells: their progress reaches the GUI thread as
    // one posted notification at a time, carrying the latest fraction when it is handled, so
    // the event loop never works through a backlog of them.
    ProgressPost& post = progressPost();
    if (status == IO::InProgress) {
        if (post.pending && post.target == target && post.modelId == modelId) {
            post.fraction = std::max(post.fraction, fraction);
            return;
        }
        post = ProgressPost{target, modelId, fraction, true};
        QMetaObject::invokeMethod(
            target,
            [target]() {
                float latest = 0.0f;
                int id = -1;
                {
                    QMutexLocker lock(&currentLock());
                    ProgressPost& now = progressPost();
                    if (now.target != target || !now.pending || mCurrentGraphicsScene != target)
                        return;
                    latest = now.fraction;
                    id = now.modelId;
                    now.pending = false;
                }
                target->d->HandleLoadNotification(id, IO::InProgress, latest);
            },
            Qt::QueuedConnection);
        return;
    }
    // Posted while the lock is held: a document being destroyed takes the lock first and
    // then removes what was posted to it. A progress still pending is posted before and so
    // handled first.
    QMetaObject::invokeMethod(
        target,
        [target, modelId, status, fraction]() {
            if (mCurrentGraphicsScene == target)
                target->d->HandleLoadNotification(modelId, status, fraction);
        },
        Qt::QueuedConnection);
}

void MeshGraphicsScene::SaveMeshCallback(int, IO::MeshStatus status, float fraction)
{
    if (status == IO::WriteStarted)
        return;
    if (status == IO::InProgress) {
        const int percent = fraction > 0.0f ? int(std::floor(std::min(fraction, 1.0f) * 100.0f)) : 0;
        int last = savePercent().load();
        if (percent <= last || percent >= 100 || !savePercent().compare_exchange_strong(last, percent))
            return;
        QMutexLocker lock(&currentLock());
        if (MeshGraphicsScene* target = mCurrentGraphicsScene)
            QMetaObject::invokeMethod(
                target,
                [target, percent]() {
                    if (mCurrentGraphicsScene == target && target->d->saving)
                        emit target->MeshSaveProgress(percent);
                },
                Qt::QueuedConnection);
        return;
    }
    QMutexLocker lock(&currentLock());
    MeshGraphicsScene* target = mCurrentGraphicsScene;
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target,
        [target, status]() {
            if (mCurrentGraphicsScene == target)
                target->d->HandleSaveNotification(status);
        },
        Qt::QueuedConnection);
}

void MeshGraphicsScene::Save(std::shared_ptr<std::wstring> thumbnailPath)
{
    d->saveAsPath.clear();
    ZvmScene* scene = d->GetScene();
    if (!mCurrentGraphicsScene || !scene)
        return;
    emit MeshSaveStarted();
    const bool wait = d->modified;
    d->saving = true;
    savePercent() = 0;
    scene->writeMainModel(&saveNotification, std::move(thumbnailPath));
    if (wait)
        d->WaitForSaveNotification();
}

void MeshGraphicsScene::SaveAs(const QString& zvmPath, std::shared_ptr<std::wstring> thumbnailPath)
{
    d->saveAsPath = zvmPath;
    ZvmScene* scene = d->GetScene();
    // An empty target starts no write, so nothing would ever report.
    if (!mCurrentGraphicsScene || !scene || zvmPath.isEmpty())
        return;
    emit MeshSaveStarted();
    const bool wait = d->modified;
    d->saving = true;
    savePercent() = 0;
    scene->writeMainModel(&saveNotification, Utilities::File::WidePath(zvmPath).c_str(), std::move(thumbnailPath));
    if (wait)
        d->WaitForSaveNotification();
}

bool MeshGraphicsScene::RenderToFile(const Zenthor::Objects::CameraInfo& camera, const QString& path, bool flag,
                                     const QColor& top, const QColor& middle, const QColor& bottom)
{
    Zenthor::Graphics::TGSController* tgs = d->Controller();
    if (!tgs || path.isEmpty())
        return false;
    Zenthor::Graphics::IOffscreenRenderer* renderer = tgs->getOffscreenRenderer(d->GetScene());
    if (!renderer)
        return false;
    using Utilities::Conversion;
    renderer->SetWorld(Zenthor::Graphics::Models);
    renderer->SetCamera(camera);
    renderer->SetViewportSize(camera.imageWidth, camera.imageHeight);
    renderer->SetBackgroundColor(Conversion::ToColor3(top), Conversion::ToColor3(middle), Conversion::ToColor3(bottom));
    renderer->SetDisplayMode(Zenthor::Graphics::IRenderSettingController::DisplayMode(camera.displayMode));
    if (!renderer->PrepareRasterData()) {
        tgs->releaseOffscreenRenderer(renderer);
        return false;
    }
    const std::wstring file = Utilities::File::WidePath(path);
    QFutureWatcher<bool> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    connect(&watcher, &QFutureWatcher<bool>::canceled, &loop, &QEventLoop::quit);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    QFuture<bool> job = QtConcurrent::run([renderer, file, flag]() { return renderer->SaveToFile(file.c_str(), flag); });
    watcher.setFuture(job);
    if (!job.isFinished())
        loop.exec();
    // The job uses the renderer: it is released only once the job has returned.
    job.waitForFinished();
    const bool written = job.result();
    tgs->releaseOffscreenRenderer(renderer);
    return written;
}

QImage MeshGraphicsScene::GetSelectionAsImage(const Zenthor::Objects::CameraInfo& camera, const QSizeF& size)
{
    QImage picture;
    Zenthor::Graphics::TGSController* tgs = d->Controller();
    // A private folder (0700) only for as long as the picture is made: none is left behind by a
    // scene that is never destroyed.
    QTemporaryDir work;
    if (!tgs || !work.isValid())
        return picture;
    Zenthor::Graphics::IOffscreenRenderer* renderer = tgs->getOffscreenRenderer(d->GetScene());
    if (!renderer)
        return picture;
    const QString file = work.filePath(QStringLiteral("veskaro_temp.png"));
    renderer->SetWorld(Zenthor::Graphics::ToolFeedback);
    renderer->SetCamera(camera);
    renderer->SetViewportSize(float(size.width()), float(size.height()));
    if (renderer->SaveToFile(file.toStdWString().c_str(), false) && QFileInfo(file).isFile()) {
        QImageReader reader(file);
        picture = reader.read();
        if (!picture.isNull()) {
            const QRegion selected(QBitmap::fromImage(picture.createAlphaMask()));
            QPainter painter(&picture);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setClipRegion(selected);
            painter.fillRect(picture.rect(), d->selectionFillColor);
        }
    }
    tgs->releaseOffscreenRenderer(renderer);
    return picture;
}

void MeshGraphicsScene::SetSelectionBrushPreviewColor(const QColor& color)
{
    if (Zenthor::Graphics::TGSController* tgs = d->Controller())
        if (Zenthor::Graphics::IConfigController* config = tgs->configController())
            config->SelectionPreviewColor(Utilities::Conversion::ToColor4(color));
}

void MeshGraphicsScene::Reset()
{
    d->ResetAsyncConversion();
    d->converting = false;
    d->ResetAsyncExport();
    setCurrent(nullptr);
    d->loaded = false;
    d->saving = false;
    d->resetDiscardsChanges = d->modified;
    d->undoPosition = 0;
    d->MarkSaved();
    d->loadStatus = IO::FileNotFound;
    d->activeZvmPath = QString();
    d->sceneId = QString();
    d->mainLoadPending = false;
    d->refLoadsPending = 0;
    endSaveWait(this);
    emit SceneReset();
    d->resetDiscardsChanges = false;
    d->UnloadAllModels();
    refModelIds.clear();
    update(QRectF());
}

void MeshGraphicsScene::DeleteAllSceneItems()
{
    if (ZvmScene* scene = d->GetScene())
        scene->unloadAllModels();
    refModelIds.clear();
    update(QRectF());
}

const QString& MeshGraphicsScene::GetActiveSceneId() const { return d->sceneId; }
const QString& MeshGraphicsScene::GetActiveZvmPath() const { return d->activeZvmPath; }
bool MeshGraphicsScene::IsSceneLoaded() const { return d->loaded; }
IO::MeshStatus MeshGraphicsScene::GetLoadSceneStatus() const { return d->loadStatus; }
bool MeshGraphicsScene::IsSceneModified() const { return d->modified; }
bool MeshGraphicsScene::IsSaving() const { return d->saving; }

void MeshGraphicsScene::SetIsSceneModified(bool modified)
{
    if (!modified) {
        d->MarkSaved();
        return;
    }
    d->savedReachable = false;
    d->SetModified(true);
}

void MeshGraphicsScene::MarkOperationStarted() { d->SetModified(true); }

void MeshGraphicsScene::MoveUndoPosition(UndoMove move)
{
    switch (move) {
    case UndoMove::NewStep:
        // The steps undone before it are gone, the saved state with them when it lay among them.
        if (d->undoPosition < d->savedPosition)
            d->savedReachable = false;
        ++d->undoPosition;
        break;
    case UndoMove::Undone:
        --d->undoPosition;
        break;
    case UndoMove::Redone:
        ++d->undoPosition;
        break;
    }
    d->SetModified(!d->savedReachable || d->undoPosition != d->savedPosition);
}

void MeshGraphicsScenePrivate::MarkSaved()
{
    savedPosition = undoPosition;
    savedReachable = true;
    SetModified(false);
}

void MeshGraphicsScenePrivate::SetModified(bool value)
{
    if (modified.exchange(value) != value)
        emit q.ModifiedChanged(value);
}
bool MeshGraphicsScene::ResetDiscardsChanges() const { return d->resetDiscardsChanges; }

// ---- questions about the main model ------------------------------------------------------

bool MeshGraphicsScene::IsTextured() const
{
    AutoPtr<ZVMRenderNode> model = mainModel();
    return model && model->IsTextured();
}

MeshGraphicsScene::UnitType MeshGraphicsScene::GetUnits() const
{
    AutoPtr<ZVMRenderNode> model = mainModel();
    return model ? UnitType(model->GetUnitType()) : UnitType(0);
}

void MeshGraphicsScene::SetUnits(UnitType unit)
{
    if (AutoPtr<ZVMRenderNode> model = mainModel())
        model->SetUnitType(unit);
}

void MeshGraphicsScene::ResetScaleAndUnits()
{
    if (AutoPtr<ZVMRenderNode> model = mainModel())
        model->ResetScaleAndUnits();
}

double MeshGraphicsScene::GetDistanceWithUnits(double distance, QString& unitText, UnitType unit) const
{
    unitText = QStringLiteral("mm");
    AutoPtr<ZVMRenderNode> model = mainModel();
    if (!model)
        return distance;
    std::wstring text = unitText.toStdWString();
    const double result = model->GetDistanceWithUnits(distance, text, unit);
    unitText = QString::fromStdWString(text);
    return result;
}

double MeshGraphicsScene::GetDistanceWithUnits(const QVector3D& a, const QVector3D& b, QString& unitText,
                                               UnitType unit) const
{
    return GetDistanceWithUnits(double((a - b).length()), unitText, unit);
}

void MeshGraphicsScene::SetDistanceWithUnits(double measured, double real, UnitType unit)
{
    if (AutoPtr<ZVMRenderNode> model = mainModel())
        model->SetDistanceWithUnits(measured, real, unit);
}

void MeshGraphicsScene::SetDistanceWithUnits(const QVector3D& a, const QVector3D& b, double real, UnitType unit)
{
    SetDistanceWithUnits(double((a - b).length()), real, unit);
}

double MeshGraphicsScene::GetElevationWithUnits(const QVector3D& point, QString& unitText, QVector3D& projected,
                                                UnitType unit) const
{
    unitText = QStringLiteral("mm");
    projected = QVector3D(0, 0, 0);
    AutoPtr<ZVMRenderNode> model = mainModel();
    if (!model)
        return point.z();
    std::wstring text = unitText.toStdWString();
    Zenthor::Objects::Vector3<float> onModel(0, 0, 0);
    const double result = model->GetElevationWithUnits(toVector(point), text, onModel, unit);
    unitText = QString::fromStdWString(text);
    projected = QVector3D(onModel.x, onModel.y, onModel.z);
    return result;
}

QVector3D MeshGraphicsScene::GetMinBound() const
{
    AutoPtr<ZVMRenderNode> model = loadedModel(d->loaded);
    if (!model)
        return QVector3D(0, 0, 0);
    const Zenthor::Objects::Box<double> box = model->BoundingBox();
    return QVector3D(float(box.minX()), float(box.minY()), float(box.minZ()));
}

QVector3D MeshGraphicsScene::GetMaxBound() const
{
    AutoPtr<ZVMRenderNode> model = loadedModel(d->loaded);
    if (!model)
        return QVector3D(0, 0, 0);
    const Zenthor::Objects::Box<double> box = model->BoundingBox();
    return QVector3D(float(box.maxX()), float(box.maxY()), float(box.maxZ()));
}

qreal MeshGraphicsScene::GetBoundRadius() const
{
    if (!d->loaded || !mainModel())
        return 0;
    return qreal((GetMaxBound() - GetMinBound()).length()) / 2.0;
}

quint64 MeshGraphicsScene::GetVertexCount() const
{
    AutoPtr<ZVMRenderNode> model = loadedModel(d->loaded);
    return model ? quint64(model->VertexCount()) : 0;
}

quint64 MeshGraphicsScene::GetTriangleCount() const
{
    AutoPtr<ZVMRenderNode> model = loadedModel(d->loaded);
    return model ? quint64(model->FacetCount()) : 0;
}

void MeshGraphicsScene::GetSurfaceArea(std::function<void(double, std::wstring)> callback, UnitType unit) const
{
    AutoPtr<ZVMRenderNode> model = loadedModel(d->loaded);
    if (model && callback)
        model->GetSurfaceAreaWithUnits(std::move(callback), unit);
}

VIEWKIT_NAMESPACE_END
