#pragma once
// Local photo validation: reduced copies of the selected local photos go into a private
// working folder, the stitching engine calibrates them, and its result documents become
// numbered stitch groups and a list of photos that did not stitch. Every run ends with exactly
// one LocalStitchStopped().

#include "app/libviewkit/scloudfile.h"
#include "enginelink/EngineProcess.h"

#include <QList>
#include <QMap>
#include <QAtomicInt>
#include <QFutureSynchronizer>
#include <QObject>
#include <QProcess>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

#include <functional>

class QState;
class QTimer;
class QWidget;

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using ViewKit::SCloudFile;

// What a run takes from the workflow state that owns the stitcher and what it writes back.
class ILocalStitchState
{
public:
    virtual ~ILocalStitchState() = default;
    // The selected local photos of the current folder, ordered by name.
    virtual QList<SCloudFile> SelectedLocalPhotos() const = 0;
    virtual QMap<int, QList<SCloudFile>>& StitchGroups() = 0;
    virtual QList<SCloudFile>& UnstitchedPhotos() = 0;
};

class LocalStitch : public QObject
{
    Q_OBJECT

public:
    static const QString IMAGES_TEXTFILENAME;
    static const QString CALIB_EXEFILENAME;
    static const QString CALIB_COMMAND_FORMAT;
    static const QString CALIB_FOLDERNAME;
    static const QString IMAGES_FOLERNAME;
    static const QString INDEXER_FILENAME;
    static const QString STITCH_TKIFILENAME_FILTER;

    // The state must also be an ILocalStitchState; a run without one stops at once.
    LocalStitch(QState* state, QWidget* parent);
    ~LocalStitch() override;

    void StartStitching();
    void DoCalib();
    void CopyImageFiles(const QList<SCloudFile>& files, const QString& tempImagePath);
    QStringList GetAllStitchResultFiles(const QString& unused);
    void ParseLocalStitchFiles(const QStringList& files, QMap<int, QList<SCloudFile>>& groups,
                               QList<SCloudFile>& unstitched);
    void ParseLocalStitchResult(const QString& file, QList<SCloudFile>& stitched, QList<SCloudFile>& unstitched);

    // The current run's working folder; empty when there is none.
    QString WorkingFolder() const { return mWorkingFolder; }
    // The copied name in the images folder -> the photo it came from.
    QMap<QString, SCloudFile> CopiedFiles() const { return mCopiedFiles; }
    QTimer* RemovalTimer() const { return mRemoveDirTimer; }
#ifdef MW_TEST_AIDS
    // Testing aids. The hook is called on the copy worker before each photo with its index and
    // whether the run has been told to stop, so that a test can hold the copy there; empty
    // lets every copy run. IsWorking: a copy worker or the engine of a run is still running.
    using PhotoCopyHook = std::function<void(int photo, const std::function<bool()>& stopRequested)>;
    static void SetPhotoCopyHook(PhotoCopyHook hook);
    bool IsWorking() const;
#endif

signals:
    void CopyImageFilesCompleted(bool succeeded, const QString& tempImagePath);
    void LocalStitchStopped();

public slots:
    void OnCopyImageFilesCompleted(bool succeeded, const QString& tempImagePath);
    void OnCalibCommandFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void OnCancelLocalStitching();
    void OnRemoveDirTimerTimeOut();

private slots:
    void OnCalibCommandError(QProcess::ProcessError error);
    // Ends the run: one LocalStitchStopped() and the removal of the folder.
    void StopRun(const QString& workingFolder);
    // Starts the removal timer for the folder; each folder waiting for removal keeps its path.
    void ScheduleRemoval(const QString& workingFolder);

private:
    // The copy of one run; a run superseded by a newer one stops like a cancelled one.
    void CopyImageFiles(const QList<SCloudFile>& files, const QString& tempImagePath, int run);
    bool IsStopRequested();
    bool IsStopRequested(int run);
    ILocalStitchState* State() const;

    bool mStopFlag = false;
    QState* mState = nullptr;
    QWidget* mParentWidget = nullptr;
    LocalEngines::EngineProcess* mCalibProcess = nullptr;
    QString mWorkingFolder;
    QMap<QString, SCloudFile> mCopiedFiles;
    QReadWriteLock mLock;
    QTimer* mRemoveDirTimer = nullptr;
    QStringList mPendingRemovals;
    QAtomicInt mRun;
    QFutureSynchronizer<void> mCopies;
    QString mEngineFolder; // working folder of the run the engine process belongs to
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
