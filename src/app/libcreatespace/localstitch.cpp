#include "app/libcreatespace/localstitch.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "photoscene/CtkmlParser.h"
#include "app/libbasicutil/Dir.h"
#include "app/libcreatespace/applicationfolder.h"
#include "app/libviewkit/imagedecodelimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QReadLocker>
#include <QState>
#include <QTextStream>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QWriteLocker>
#include <QtConcurrent>

#include <mutex>

#include <sys/stat.h>
#include <sys/types.h>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using Utilities::Dir;

const QString LocalStitch::IMAGES_TEXTFILENAME = QStringLiteral("images.txt");
const QString LocalStitch::CALIB_EXEFILENAME = QStringLiteral("Tessarak.exe");
const QString LocalStitch::CALIB_COMMAND_FORMAT =
    QStringLiteral("%2/%1 --stitch %2/stitch.txt %3 --ifile images.txt --output %4/stitch.tki "
                   "--stats %4/stats.log >> %4/stitch.log")
        .arg(LocalStitch::CALIB_EXEFILENAME);
const QString LocalStitch::CALIB_FOLDERNAME = QStringLiteral("binTessarak");
const QString LocalStitch::IMAGES_FOLERNAME = QStringLiteral("Images");
const QString LocalStitch::INDEXER_FILENAME = QStringLiteral("indexer.txt");
const QString LocalStitch::STITCH_TKIFILENAME_FILTER = QStringLiteral("stitch*.tki");

namespace {
const int kRemovalDelayMs = 3000;
const int kReadAttempts = 3;
const int kMaxShortSide = 1000;

// The reduced copy: the shorter side ends at 1000 pixels at most, the aspect kept.
QImage Reduced(const QImage& picture)
{
    if (picture.width() < picture.height()) {
        if (picture.width() > kMaxShortSide)
            return picture.scaledToWidth(kMaxShortSide, Qt::SmoothTransformation);
    } else if (picture.height() > kMaxShortSide) {
        return picture.scaledToHeight(kMaxShortSide, Qt::SmoothTransformation);
    }
    return picture;
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

#ifdef MW_TEST_AIDS
// Set on the GUI thread, called on the copy worker.
struct PhotoCopyHookSlot {
    std::mutex lock;
    LocalStitch::PhotoCopyHook hook;
};
PhotoCopyHookSlot& photoCopyHook()
{
    static PhotoCopyHookSlot slot;
    return slot;
}
#endif
} // namespace

LocalStitch::LocalStitch(QState* state, QWidget* parent)
    : QObject(parent), mState(state), mParentWidget(parent)
{
    SCloudFile::RegisterMetaType();
    connect(this, &LocalStitch::CopyImageFilesCompleted, this, &LocalStitch::OnCopyImageFilesCompleted);
    mRemoveDirTimer = new QTimer(this);
    mRemoveDirTimer->setInterval(kRemovalDelayMs);
    mRemoveDirTimer->setSingleShot(true);
    connect(mRemoveDirTimer, &QTimer::timeout, this, &LocalStitch::OnRemoveDirTimerTimeOut);
}

LocalStitch::~LocalStitch()
{
    // The copy worker uses this object: it stops at its next photo and is waited for.
    {
        QWriteLocker lock(&mLock);
        mStopFlag = true;
    }
    mCopies.waitForFinished();
    if (mCalibProcess) {
        mCalibProcess->disconnect(this);
        if (mCalibProcess->state() != QProcess::NotRunning)
            mCalibProcess->Stop();
        delete mCalibProcess;
    }
    // The copies of the user's photos never outlive the object, whether its run was still going
    // or its folder was waiting for the removal timer.
    if (!mWorkingFolder.isEmpty() && !mPendingRemovals.contains(mWorkingFolder))
        mPendingRemovals.append(mWorkingFolder);
    OnRemoveDirTimerTimeOut();
}

ILocalStitchState* LocalStitch::State() const
{
    return dynamic_cast<ILocalStitchState*>(mState);
}

bool LocalStitch::IsStopRequested()
{
    QReadLocker lock(&mLock);
    return mStopFlag;
}

bool LocalStitch::IsStopRequested(int run)
{
    return IsStopRequested() || run != mRun.loadAcquire();
}

#ifdef MW_TEST_AIDS
void LocalStitch::SetPhotoCopyHook(PhotoCopyHook hook)
{
    std::lock_guard<std::mutex> guard(photoCopyHook().lock);
    photoCopyHook().hook = std::move(hook);
}

bool LocalStitch::IsWorking() const
{
    for (const QFuture<void>& copy : mCopies.futures())
        if (!copy.isFinished())
            return true;
    return mCalibProcess && mCalibProcess->state() != QProcess::NotRunning;
}
#endif

void LocalStitch::StartStitching()
{
    {
        QWriteLocker lock(&mLock);
        mStopFlag = false;
    }
    DoCalib();
}

void LocalStitch::DoCalib()
{
    // A copy still running for an earlier run sees that it was superseded.
    const int run = mRun.fetchAndAddOrdered(1) + 1;
    mWorkingFolder.clear();
    ILocalStitchState* state = State();
    if (!state) {
        StopRun(QString());
        return;
    }
    const QList<SCloudFile> photos = state->SelectedLocalPhotos();
    const QString imagesFolder =
        Dir::CombinePaths(QStringList() << QDir::tempPath() << QUuid::createUuid().toString() << IMAGES_FOLERNAME);
    const QString workingFolder = QFileInfo(imagesFolder).absolutePath();
    // Created afresh and private to the user (the photos are theirs); a folder already there
    // under the name is refused.
    if (::mkdir(QFile::encodeName(workingFolder).constData(), 0700) != 0) {
        StopRun(QString());
        return;
    }
    mWorkingFolder = workingFolder;
    if (!QDir().mkdir(imagesFolder)) {
        StopRun(workingFolder);
        return;
    }
    mCopies.addFuture(QtConcurrent::run([this, photos, imagesFolder, run]() { CopyImageFiles(photos, imagesFolder, run); }));
}

void LocalStitch::CopyImageFiles(const QList<SCloudFile>& files, const QString& tempImagePath)
{
    CopyImageFiles(files, tempImagePath, mRun.loadAcquire());
}

void LocalStitch::CopyImageFiles(const QList<SCloudFile>& files, const QString& tempImagePath, int run)
{
    QMap<QString, SCloudFile> copiedFiles;
    QStringList copiedNames;
    bool succeeded = false;
#ifdef MW_TEST_AIDS
    LocalStitch::PhotoCopyHook hook;
    {
        std::lock_guard<std::mutex> guard(photoCopyHook().lock);
        hook = photoCopyHook().hook;
    }
    int photoIndex = 0;
#endif
    for (const SCloudFile& photo : files) {
#ifdef MW_TEST_AIDS
        if (hook)
            hook(photoIndex++, [this, run]() { return IsStopRequested(run); });
#endif
        if (IsStopRequested(run)) {
            // Ended on the GUI thread, where the removal timer lives.
            QMetaObject::invokeMethod(this, "StopRun", Qt::QueuedConnection,
                                      Q_ARG(QString, QFileInfo(tempImagePath).absolutePath()));
            return;
        }
        const QString fileName = QFileInfo(photo.name).fileName();
        // A name with a line break would split "images.txt": it is left out like a failed copy.
        if (fileName.isEmpty() || HasLineBreak(fileName)) {
            succeeded = true;
            continue;
        }
        const QString destination = Dir::CombinePaths(tempImagePath, fileName);
        bool read = false;
        for (int attempt = 0; attempt < kReadAttempts && !read; ++attempt) {
            const QImage picture = ViewKit::ImageDecodeLimits::Decode(photo.name);
            if (picture.isNull())
                continue;
            read = true;
            Reduced(picture).save(destination);
            const QFileInfo copy(destination);
            if (copy.exists() && copy.size() != 0) {
                copiedNames.append(fileName);
                copiedFiles[fileName] = photo;
            }
        }
        succeeded = read;
        if (!read)
            break;
    }
    if (succeeded) {
        QFile list(Dir::CombinePaths(tempImagePath, IMAGES_TEXTFILENAME));
        if (list.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
            QTextStream out(&list);
            out.setCodec("UTF-8");
            for (const QString& name : copiedNames)
                out << name << '\n';
            out.flush();
            succeeded = out.status() == QTextStream::Ok && list.error() == QFileDevice::NoError;
        } else {
            succeeded = false;
        }
    }
    // Published for the reading of the results only while this run is the current one.
    {
        QWriteLocker lock(&mLock);
        if (run == mRun.loadAcquire())
            mCopiedFiles = copiedFiles;
    }
    emit CopyImageFilesCompleted(succeeded, tempImagePath);
}

void LocalStitch::OnCopyImageFilesCompleted(bool succeeded, const QString& tempImagePath)
{
    const QString workingFolder = QFileInfo(tempImagePath).absolutePath();
    if (workingFolder != mWorkingFolder || !QFileInfo(tempImagePath).isDir() || !succeeded || IsStopRequested()) {
        StopRun(workingFolder);
        return;
    }
    const QString engineFolder = QDir(Quarvel::Veskaro::Create::ApplicationFolder()).filePath(CALIB_FOLDERNAME);
    if (!QFile::copy(QDir(engineFolder).filePath(INDEXER_FILENAME), QDir(tempImagePath).filePath(INDEXER_FILENAME))) {
        StopRun(workingFolder);
        return;
    }
    // The argument list is built directly: no shell reads it, and ">>" is the engine's own
    // log-file flag. Every path is absolute, so none can be read as an option.
    const QString program = engineFolder + QLatin1Char('/') + CALIB_EXEFILENAME;
    const QStringList arguments = QStringList()
                                  << QStringLiteral("--stitch") << engineFolder + QStringLiteral("/stitch.txt")
                                  << QStringLiteral("--ifile") << IMAGES_TEXTFILENAME << QStringLiteral("--output")
                                  << workingFolder + QStringLiteral("/stitch.tki") << QStringLiteral("--stats")
                                  << workingFolder + QStringLiteral("/stats.log") << QStringLiteral(">>")
                                  << workingFolder + QStringLiteral("/stitch.log");
    if (!mCalibProcess) {
        mCalibProcess = new LocalEngines::EngineProcess();
        connect(mCalibProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                &LocalStitch::OnCalibCommandFinished);
        connect(mCalibProcess, &QProcess::errorOccurred, this, &LocalStitch::OnCalibCommandError);
    }
    // The engine of a cancelled run may not have been reaped yet.
    if (mCalibProcess->state() != QProcess::NotRunning)
        mCalibProcess->Stop();
    mEngineFolder = workingFolder;
    mCalibProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    mCalibProcess->setWorkingDirectory(tempImagePath);
    mCalibProcess->setProgram(program);
    mCalibProcess->setArguments(arguments);
    mCalibProcess->start(QIODevice::ReadOnly);
}

void LocalStitch::OnCalibCommandError(QProcess::ProcessError error)
{
    // An engine that cannot start never finishes: the failed start ends the run.
    if (error == QProcess::FailedToStart)
        StopRun(mEngineFolder);
}

void LocalStitch::OnCalibCommandFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The end of an engine whose run was followed by a newer one only ends that older run.
    const QString workingFolder = mEngineFolder;
    if (IsStopRequested() || workingFolder != mWorkingFolder || exitCode != 0 || exitStatus != QProcess::NormalExit) {
        StopRun(workingFolder);
        return;
    }
    const QStringList files = GetAllStitchResultFiles(workingFolder);
    ILocalStitchState* state = State();
    if (files.isEmpty() || !state) {
        StopRun(workingFolder);
        return;
    }
    ParseLocalStitchFiles(files, state->StitchGroups(), state->UnstitchedPhotos());
    if (IsStopRequested() || (state->StitchGroups().isEmpty() && state->UnstitchedPhotos().isEmpty())) {
        StopRun(workingFolder);
        return;
    }
    emit LocalStitchStopped();
}

QStringList LocalStitch::GetAllStitchResultFiles(const QString&)
{
    QStringList files;
    if (mWorkingFolder.isEmpty())
        return files;
    const QDir folder(mWorkingFolder);
    const QStringList names = folder.entryList(QStringList() << STITCH_TKIFILENAME_FILTER, QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        files.append(folder.absoluteFilePath(name));
    return files;
}

void LocalStitch::ParseLocalStitchFiles(const QStringList& files, QMap<int, QList<SCloudFile>>& groups,
                                        QList<SCloudFile>& unstitched)
{
    groups.clear();
    unstitched.clear();
    for (int i = 0; i < files.size(); ++i) {
        QList<SCloudFile> stitched;
        ParseLocalStitchResult(files.at(i), stitched, unstitched);
        groups.insert(i, stitched);
    }
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        for (int k = unstitched.size() - 1; k >= 0; --k) {
            if (group.value().contains(unstitched.at(k)))
                unstitched.removeAt(k);
        }
    }
}

void LocalStitch::ParseLocalStitchResult(const QString& file, QList<SCloudFile>& stitched,
                                         QList<SCloudFile>& unstitched)
{
    stitched.clear();
    CtkmlDocument document;
    CtkmlParser parser;
    if (!parser.Parse(file.toStdWString(), document) || !document.GetProject())
        return;
    CtkmlProject* project = document.GetProject();
    const unsigned count = project->GetShotCount();
    for (unsigned index = 0; index < count; ++index) {
        if (IsStopRequested())
            break;
        const CtkmlShot* shot = project->GetShot(index);
        if (!shot)
            continue;
        bool calibrated = false;
        for (unsigned f = 0; f < shot->GetCameraFrameCount() && !calibrated; ++f) {
            const CtkmlCameraFrame* frame = shot->GetCameraFrame(f);
            calibrated = frame && frame->GetCalibrationFlag();
        }
        const CtkmlImagePlane* plane = shot->GetImagePlane();
        if (!plane)
            continue;
        const auto copied = mCopiedFiles.constFind(QString::fromStdWString(plane->GetImagePath()));
        if (copied == mCopiedFiles.constEnd())
            continue;
        QList<SCloudFile>& target = calibrated ? stitched : unstitched;
        if (!target.contains(copied.value()))
            target.append(copied.value());
    }
    ScheduleRemoval(mWorkingFolder);
}

void LocalStitch::OnCancelLocalStitching()
{
    {
        QWriteLocker lock(&mLock);
        mStopFlag = true;
    }
    // The programs the engine started go too: nothing writes into its folder once it is removed.
    if (mCalibProcess && mCalibProcess->state() != QProcess::NotRunning) {
        mCalibProcess->KillGroup();
        ScheduleRemoval(mEngineFolder);
    }
}

void LocalStitch::StopRun(const QString& workingFolder)
{
    emit LocalStitchStopped();
    ScheduleRemoval(workingFolder);
}

void LocalStitch::ScheduleRemoval(const QString& workingFolder)
{
    if (!workingFolder.isEmpty() && !mPendingRemovals.contains(workingFolder))
        mPendingRemovals.append(workingFolder);
    mRemoveDirTimer->start();
}

void LocalStitch::OnRemoveDirTimerTimeOut()
{
    QStringList failed;
    for (const QString& folder : qAsConst(mPendingRemovals)) {
        if (!QFileInfo(folder).exists() || Dir::DeleteAllFilesInFolder(QDir(folder), true)) {
            if (folder == mWorkingFolder)
                mWorkingFolder.clear();
        } else {
            failed.append(folder);
        }
    }
    // A folder that could not be deleted waits for the next timeout.
    mPendingRemovals = failed;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
