#pragma once
// State of the canvas document. The conversion job and the graphics system's worker threads
// reach it; everything but the marked members belongs to the GUI thread.

#include "meshgraphicsscene.h"

#include <QFutureWatcher>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QEventLoop;
class QProcess;

namespace Zenthor {
namespace Graphics {
class ZvmScene;
class TGSController;
} // namespace Graphics
} // namespace Zenthor

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Utilities {
class TemporaryDir;
}
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

class PNGExportParameters;
struct ConverterRun;

class MeshGraphicsScenePrivate
{
public:
    explicit MeshGraphicsScenePrivate(MeshGraphicsScene& owner);
    virtual ~MeshGraphicsScenePrivate();

    static Zenthor::Graphics::TGSController* Controller();
    // The graphics system's main scene; null before the graphics system is initialised.
    static Zenthor::Graphics::ZvmScene* GetScene();

    // Starts the conversion on a pool thread into the staging folder, or takes over the one
    // started ahead for this file and package.
    void AsyncConvertToZvm(const QString& source, const QString& zvmPath);
    // GUI thread: moves the staged package of the finished conversion to zvmPath and drops the
    // staging folder; false when there was none to move.
    bool PlaceConvertedPackage(const QString& staged, const QString& zvmPath);
    // GUI thread: after a conversion that failed for a full disk beside its file, the conversion
    // again into the user's cache folder, as for a folder that cannot be written, with the note
    // that says so; false when that is not the failure or the package went there already.
    bool ConvertAgainIntoTheCache();
    void ResetAsyncConversion();
    // The run's progress comes to this document from now on, the latest figure first.
    void ShowRunProgress(const std::shared_ptr<ConverterRun>& shown);
    // GUI thread: a progress line of the running conversion (0..1), unless it was abandoned or
    // came from a run no longer this document's.
    void ShowConversionProgress(const ConverterRun* from, double fraction);
    void AsyncExport2Zvs(const QString& path);
    bool Export2Zvs(const QString& path);
    void ResetAsyncExport();
    bool Export2PNG(MeshGraphicsView& view, const PNGExportParameters& parameters);

    // GUI-thread halves of the graphics system's notifications.
    void HandleLoadNotification(int modelId, IO::MeshStatus status, float fraction);
    void HandleSaveNotification(IO::MeshStatus status);
    // Sleeps in an event loop until the final write notification has arrived.
    void WaitForSaveNotification();
    // Unloads every model of the graphics scene. A write that has just reported may still be
    // registered for a moment, and the scene unloads nothing while one is: the event loop
    // runs until the models are gone.
    void UnloadAllModels();
    // A final load status: the main load's bookkeeping, or the reference load's.
    void FinishLoad(const QString& id, IO::MeshStatus status, bool referenceModel);

    MeshGraphicsScene& q;
    QFutureWatcher<QString> conversionWatcher;
    QFutureWatcher<bool> exportWatcher;
    QString activeZvmPath;
    // The kind of the export running or last run (ExportParameters::Kind), -1 before any.
    int exportKind = -1;
    QString sceneId;
    QString saveAsPath;
    bool loaded = false;
    std::atomic<bool> modified{false};
    // Sets the flag; a change is announced with ModifiedChanged.
    void SetModified(bool value);
    // A write started by Save or SaveAs has not reported yet.
    bool saving = false;
    // A held report of a write is being let through.
    bool releasingSaveReport = false;
    // The undo position of the model (steps done less steps undone since the load) and the one
    // it had when last saved; after a new step below the saved position, or a change outside
    // the undo steps, the saved state is out of reach.
    int undoPosition = 0;
    int savedPosition = 0;
    bool savedReachable = true;
    // The position now is the saved state.
    void MarkSaved();
    // While a reset runs: the changes of the model being closed were not saved.
    bool resetDiscardsChanges = false;
    IO::MeshStatus loadStatus = IO::FileNotFound;
    QColor selectionFillColor;

    // The last conversion's run: its converter while it runs, and what it said (losses, or
    // the reason it failed).
    std::shared_ptr<ConverterRun> run;
    // Notes for the user about where the package was put; guarded by processLock.
    QMutex processLock;
    QStringList conversionNotes;
    // What the last export's file could not hold (GUI thread).
    QStringList exportLosses;
    // The running conversion's mesh file and package path, and its private folder beside the
    // package (GUI thread).
    QString sourcePath;
    QString targetPath;
    std::unique_ptr<Utilities::TemporaryDir> staging;
    QString stagedPath;

    // A conversion between its start and the handling of its finish.
    bool converting = false;
    // The running conversion loads its package when it ends (not so for Convert).
    bool loadAfterConversion = true;
    // A main load between its start and its final notification; reference loads pending.
    bool mainLoadPending = false;
    int refLoadsPending = 0;

    // Told by the graphics scene after each sync of its changes, on the syncing thread; the
    // face count is compared on the document's thread, one comparison queued at a time.
    class SyncReactor;
    std::unique_ptr<SyncReactor> syncReactor;
    Zenthor::Graphics::ZvmScene* watchedScene = nullptr;
    std::atomic<bool> countCheckQueued{false};
    quint64 toldTriangles = 0;
    // Registers with the main scene when that is not the one watched yet.
    void WatchScene();
    void UnwatchScene();
    // TriangleCountChanged when the count differs from the one last told.
    void CheckTriangleCount();
};

VIEWKIT_NAMESPACE_END
