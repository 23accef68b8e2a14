#pragma once
// Shared parts of the engine adapter programs: their command lines, their log, the settings
// files of the installation, the structure-from-motion program they drive (run as a child
// process with an argument list in a private folder) and the sparse models it leaves.

#include "engines/EngineLog.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <array>
#include <functional>

class CtkmlDocument;
class CtkmlProject;

namespace LocalEngines {

// "--name value" and "--flag" options; a value is the next argument unless it starts with "--".
// A lone ">>" names the log file the program appends its messages to.
class CommandLine
{
public:
    CommandLine(const QStringList& arguments, const QStringList& flags);
    QString Value(const QString& name) const { return mValues.value(name); }
    bool Has(const QString& name) const { return mValues.contains(name); }
    QStringList Positional() const { return mPositional; }
    QString LogFile() const { return mLogFile; }

private:
    QHash<QString, QString> mValues;
    QStringList mPositional;
    QString mLogFile;
};

// A path written as folder, backslash, name: when the text names nothing as it stands and its
// folder part before the last backslash is a folder, that folder and the name.
QString ResolveBackslashPath(const QString& path);

// Extra options of the installation, one per line: "<command> <option> <value>"; "#" starts a
// comment. Missing files give no options.
class Settings
{
public:
    bool Read(const QString& path);
    QStringList Options(const QString& command) const { return mOptions.value(command); }

private:
    QHash<QString, QStringList> mOptions;
};

struct Calibration;

// The structure-from-motion program: found at an absolute path (ColmapLocation.h), resolved once
// and logged, started with an argument list.
class Colmap
{
public:
    static QString Program();
    // Runs one command to its end, each whole line of its output to `onLine` when given as it
    // comes; false (logged, with the tail of its output) when it could not start, crashed or
    // exited with another code than 0.
    static bool Run(const QString& command, const QStringList& arguments, const Settings& settings,
                    const QString& workingDirectory, const std::function<void(const QByteArray& line)>& onLine = {});
    // The photos that can be read (their size within the pictures' decode limit, their picture
    // decoded by the program), grouped by their size in pixels (so by orientation too), one
    // camera per group; feature extraction, matching (MatchingPairs, WriteDescriptorMatches),
    // verification and mapping of them in <work>, in an order that gives the same models again;
    // mapped again without lens distortion where the largest model's is one the photos cannot
    // tell from depth (DistortionIsUnsupported), and taken so; then adjusted once more on only
    // the points three photos or more see, where that leaves every photo enough of them
    // (AdjustOnPointsThreePhotosSee), and taken so where it moves the photos by more than a
    // three-hundredth of their spread (CentresMoved). False (logged) when the program failed or
    // no photo can be read.
    static bool Reconstruct(const QStringList& photos, const QString& work, const Settings& settings,
                            Calibration& calibration);
    // The text model in `folder` adjusted again (the program's bundle adjustment) on only its
    // points that three photos or more see (WriteModelOfPointsThreePhotosSee, every photo left
    // `leastPerPhoto` observations), written as the text model `adjusted`; its working files go
    // into `work`. False when it cannot be: the model is then best taken as it was.
    static bool AdjustOnPointsThreePhotosSee(const QString& folder, const QString& work, const Settings& settings,
                                             const QString& adjusted, int leastPerPhoto, int* kept = nullptr,
                                             int* all = nullptr);
};

// Counts the work a line of the structure-from-motion program's output names into the step: the
// files it has processed or undistorted ("Processed file [3/24]"), the photos it has placed
// ("Registering image #7 (5)", two at its start), a pair it has verified ("a - b").
void CountWorkOfLine(Progress& step, const QByteArray& line);

struct SparseImage
{
    QString name;
    double q[4] = {1, 0, 0, 0}; // world to camera, w x y z
    double t[3] = {0, 0, 0};
    int camera = 0;
};

struct SparseCamera
{
    QString model;
    int width = 0;
    int height = 0;
    QVector<double> params; // as the model orders them, focal length first
    double Focal() const { return params.isEmpty() ? 0 : params.first(); }
};

struct SparsePoint
{
    double xyz[3];
    unsigned char rgb[3];
};

// A text model: cameras.txt, images.txt and points3D.txt.
struct SparseModel
{
    QHash<int, SparseCamera> cameras;
    QList<SparseImage> images;
    QVector<SparsePoint> points;
    bool Read(const QString& folder);
    const SparseImage* Find(const QString& name) const;
};

// What a reconstruction made of a list of photos.
struct Calibration
{
    QStringList names;         // per photo, its name in the models; empty for a photo not read
    QList<int> unreadable;     // positions of the photos that cannot be read
    int groups = 0;            // cameras: photos of one size share one
    QList<SparseModel> models; // largest first
    QStringList modelFolders;  // their text models
    // Positions of the readable photos that the model does not hold.
    QList<int> Unregistered(const SparseModel& model) const;
};

// How far the photos of `before` that `after` holds too moved in it, the root mean square of
// their centres' moves past the similarity that fits them best, over their spread about their
// middle; infinite where fewer than three photos are in both or they have no spread.
double CentresMoved(const SparseModel& before, const SparseModel& after);

// How far, in pixels, a camera's radial distortion moves the corners of its picture; 0 for a
// camera without distortion or of another model.
double CornerShift(const SparseCamera& camera);
// The focal lengths and principal point (fx, fy, cx, cy) of a camera without distortion
// (PINHOLE, SIMPLE_PINHOLE) for its picture at `width` x `height`: its own size, or that size
// scaled down alike in both directions (within a pixel), the intrinsics scaled with it. False
// for a camera of another model or too few parameters, or a picture of another size.
bool PinholeIntrinsics(const SparseCamera& camera, int width, int height, std::array<double, 4>& intrinsics);
// The root mean square, in pixels, of the distance between the observations of the text model
// in the folder and its points as its cameras project them; -1 when it cannot be read or holds
// no observation of a point.
double ReprojectionRms(const QString& folder);
// Whether the lens distortion of the text model `with` is one its photos cannot tell from depth:
// it moves the corners of a picture by more than `leastShift` pixels, yet the model mapped
// without distortion (`without`) places as many photos and reprojects its points within 5 % as
// closely. `rmsWith` and `rmsWithout`, where given, get the two models' ReprojectionRms.
bool DistortionIsUnsupported(const QString& with, const QString& without, double leastShift, double* rmsWith = nullptr,
                             double* rmsWithout = nullptr);
// The text model's cameras written as cameras without distortion: their focal length and
// principal point kept. False (logged) when its cameras cannot be read or written.
bool WriteCamerasWithoutDistortion(const QString& folder);
// The text model in `from` written into `to` with only its points that three photos or more
// see, the observations of the others tied to no point. False when a file cannot be read or
// written, or when that would leave a photo of the model fewer than `leastPerPhoto` observations
// of points; `kept` and `all`, where given, get how many points it keeps and how many it had.
bool WriteModelOfPointsThreePhotosSee(const QString& from, const QString& to, int leastPerPhoto, int* kept = nullptr,
                                      int* all = nullptr);

// The number of threads the programs use: the processors the process may run on (its affinity),
// no more than OMP_NUM_THREADS when that is set; at least 1.
int ThreadLimit();

// The pairs of photos (positions in their list) whose features are matched: all pairs for up to
// `exhaustiveUpTo` photos; beyond, each photo with the `window` next ones around the list (so a
// ring of photos closes on itself) and with those 2, 4, 8, ... window steps on, so that the
// pairs grow with the photos times the logarithm of their number. Each pair once, (i, j) with
// i < j, in rising order.
QList<QPair<int, int>> MatchingPairs(int photos, int exhaustiveUpTo = 40, int window = 10);

// Descriptor matching as the structure-from-motion program's options name it.
struct DescriptorMatching
{
    double maxRatio = 0.8;    // of the nearest descriptor's angle to the second nearest's
    double maxDistance = 0.7; // the nearest descriptor's angle, in radians
    bool crossCheck = true;   // kept only where each is the other's nearest
    bool wideVectors = true;  // the processor's wider vector instructions where it has them (the same matches)
};

// Matches (row in `a`, row in `b`) of two blocks of 128-byte SIFT descriptors (rows of a
// descriptor each): each row's nearest row of the other block by the angle between them, kept
// when that angle is at most the largest distance and below the ratio of the second nearest's.
// Exact and without random choices, so the same descriptors give the same matches on any
// thread; empty when a block is not whole rows.
QVector<QPair<int, int>> MatchDescriptors(const QByteArray& a, const QByteArray& b,
                                          const DescriptorMatching& options = DescriptorMatching());

// The matches of the pairs of `names` (images of the program's database) written to `path` as
// its importer of raw matches reads them: per pair a line of the two names, a line per match,
// an empty line; pairs with an image the database holds no descriptors of are left out. The
// pairs are matched on up to `threads` threads, the file is the same on any number. False
// (logged) when the database cannot be read, a pair is out of range or the file cannot be
// written.
bool WriteDescriptorMatches(const QString& database, const QStringList& names, const QList<QPair<int, int>>& pairs,
                            const QString& path, const DescriptorMatching& options, int threads);

// Leaves out of the program's database the features whose centre lies within their own scale
// of the picture's border, keypoints and descriptors alike: the extractor's descriptors of such
// features take in pixels past the border and differ from run to run. False (logged, the
// database as it was) when it cannot.
bool DropFeaturesAtTheBorder(const QString& database);

// A rotation of the world, row by row.
using Rotation = std::array<double, 9>;

// The rotation that stands the model as the scene stood, its up turned onto +z: the normal of
// the ground, where the model's points hold a plane within 30 degrees of what the cameras give
// as level (at least a fifth of the points, and 50, within a two-hundredth of the cameras'
// median distance to the points), turned towards most of the cameras; else the direction the
// cameras hold level (square to their pictures' rows, or to their columns for a picture taken
// on its side), turned the way their pictures' up points. The identity when the cameras tell
// nothing (fewer than two, or all turned alike). The same model gives the same rotation.
Rotation UprightRotation(const SparseModel& model);
// The model turned by the rotation: its cameras' poses and its points.
void TurnModel(SparseModel& model, const Rotation& rotation);
// The text model in the folder (images.txt, points3D.txt) turned by the rotation, its other
// lines as they were. False (logged) when a file cannot be read or written.
bool TurnModelFiles(const QString& folder, const Rotation& rotation);
// The point turned by the rotation.
template <typename T>
std::array<T, 3> Turned(const Rotation& rotation, const std::array<T, 3>& p)
{
    std::array<T, 3> turned;
    for (std::size_t r = 0; r < 3; ++r)
        turned[r] = static_cast<T>(rotation[r * 3] * p[0] + rotation[r * 3 + 1] * p[1] + rotation[r * 3 + 2] * p[2]);
    return turned;
}
// Writes the rotation as one line of nine numbers; false when the file cannot be written.
bool WriteRotation(const QString& path, const Rotation& rotation);
// The rotation in the file; false (logged) when the file cannot be read or holds no rotation
// (nine numbers, its rows of unit length and square to one another, not a mirror).
bool ReadRotation(const QString& path, Rotation& rotation);

// Adds a shot for the image: calibrated with its pose and field of view when the model holds it.
void AddShot(CtkmlProject* project, const QString& imagePath, const SparseModel* model, const QString& modelName);
// Adds the model's points as locators.
void AddPoints(CtkmlProject* project, const SparseModel& model);
// Writes the document of the project's root; false when the file cannot be written.
bool WriteDocument(const QString& path, const CtkmlDocument& document);

// Lines of a UTF-8 text file, without empty ones.
bool ReadLines(const QString& path, QStringList& lines);

// The name pattern of a program's private working folder (for QTemporaryDir), beside its output:
// a program stopped before it could remove the folder leaves it in its caller's folder, which
// goes with the caller's run, never in the shared temporary folder. Not hidden: the caller's
// removal of its folder may pass over hidden entries.
QString WorkFolderBeside(const QString& output);

} // namespace LocalEngines
