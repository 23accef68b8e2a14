#pragma once
// Local reconstruction: the local photos of a project become a mesh package on this computer,
// made by the calibration program, the reconstruction program and the package converter found
// in the application folder.

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>

namespace Quarvel::Veskaro::Create::LocalReconstruct {

extern const QString TXT_EXT;
extern const QString ZVM_EXT;
extern const QString TKI_EXT;
extern const QString ZVT_EXT;
extern const QString OUTPUT_OBJ_FILE_NAME;
extern const QString BINARIES_BASE_DIR;
extern const QString PLINTRA_BATCH_EXE;
extern const QString ZV_ENGINE_PATH;
extern const QString ZV_ENGINE_EXE;
extern const QString ZVM_CONVERTER_EXE;

struct Project
{
    Project();

    QString name;            // names every file of the run
    QList<QFileInfo> photos; // the first one decides the photo folder
    int quality;             // mesh quality code of the transaction file
    QDir outputFolder;       // folder of the package; an empty path stands for the photo folder
};

// True when the three programs are present and executable and the structure-from-motion
// program they drive starts.
bool IsAvailable();
// Why the last availability check or run on any thread failed, for the user; empty after a run
// that succeeded.
QString LastFailure();
// What the last run left out of its model ("2 of the 20 photos were not used: ..."), and that
// its model has Draft's surface where Best's made none, for the user; empty when it used every
// photo at the quality asked for, and after a run that failed before the calibration.
QString LastNotes();
// Told the percent of a run (rising, below 100) as its programs reach their stages, on the
// run's thread.
using ProgressCallback = std::function<void(int percent)>;

// The path of the result (package, or the mesh when the conversion failed); empty on failure.
QString Reconstruct(Project project);
QString Reconstruct(Project project, ProgressCallback progress);
bool Reconstruct(const Project& project, QString& path, const ProgressCallback& progress = {});
// The percent of a whole run that a line of the reconstruction engine's output marks ("<time>
// INFO <stage>", or "<time> INFO progress <step> <done>/<total>" within a step); -1 for a line
// that marks no stage.
int EngineStagePercent(const QString& line);
// The same for a line of the calibration program's output, its steps within the calibration's
// share of the run.
int CalibrationStagePercent(const QString& line);
// Kills the engine of every run under way, which then fails; later runs are not affected.
void StopRunning();

} // namespace Quarvel::Veskaro::Create::LocalReconstruct
