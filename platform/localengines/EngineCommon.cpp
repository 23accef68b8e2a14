#include "platform/localengines/EngineCommon.h"

#include "app/libappcore/photoscene/CtkmlDocument.h"
#include "app/libappcore/photoscene/CtkmlElements.h"
#include "app/libappcore/photoscene/CxmlFormatter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

namespace LocalEngines {

CommandLine::CommandLine(const QStringList& arguments, const QStringList& flags)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String(">>") && i + 1 < arguments.size()) {
            mLogFile = arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            const QString name = a.mid(2);
            if (!flags.contains(name) && i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                mValues.insert(name, arguments.at(++i));
            else
                mValues.insert(name, QString());
        } else {
            mPositional << a;
        }
    }
}

QString ResolveBackslashPath(const QString& path)
{
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0 || QFileInfo::exists(path))
        return path;
    const QString folder = path.left(cut);
    if (!QFileInfo(folder).isDir())
        return path;
    return folder + QLatin1Char('/') + path.mid(cut + 1);
}

namespace {
QString& LogPath()
{
    static QString path;
    return path;
}

void Write(const char* level, const QString& message)
{
    const QString line = QStringLiteral("%1 %2 %3\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate), QString::fromLatin1(level), message);
    std::cerr << line.toStdString();
    if (LogPath().isEmpty())
        return;
    QFile file(LogPath());
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8());
}
} // namespace

void Log::SetFile(const QString& path)
{
    LogPath() = path;
}

void Log::Info(const QString& message)
{
    Write("INFO", message);
}

void Log::Error(const QString& message)
{
    Write("ERROR", message);
}

bool Settings::Read(const QString& path)
{
    QStringList lines;
    if (!ReadLines(path, lines))
        return false;
    for (QString line : lines) {
        line = line.section(QLatin1Char('#'), 0, 0).trimmed();
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != 3 || !words.at(1).startsWith(QLatin1String("--")))
            continue;
        mOptions[words.at(0)] << words.at(1) << words.at(2);
    }
    return true;
}

QString Colmap::Program()
{
    return QStandardPaths::findExecutable(QStringLiteral("colmap"));
}

bool Colmap::Run(const QString& command, const QStringList& arguments, const Settings& settings,
                 const QString& workingDirectory)
{
    const QString program = Program();
    if (program.isEmpty()) {
        Log::Error(QStringLiteral("colmap not found"));
        return false;
    }
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // Its output goes to the log file; without one it is kept and shown only on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!LogPath().isEmpty())
        process.setStandardOutputFile(LogPath(), QIODevice::Append);
    const QStringList all = QStringList() << command << arguments << settings.Options(command);
    Log::Info(QStringLiteral("colmap %1").arg(all.join(QLatin1Char(' '))));
    process.start(program, all, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        Log::Error(QStringLiteral("colmap %1 could not start: %2").arg(command, process.errorString()));
        return false;
    }
    QByteArray output;
    const bool keepOutput = LogPath().isEmpty();
    while (keepOutput && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        output += process.readAll();
        if (output.size() > (1 << 20))
            output = output.right(1 << 16);
    }
    process.waitForFinished(-1);
    if (keepOutput)
        output += process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (LogPath().isEmpty())
            std::cerr << output.right(4000).toStdString();
        Log::Error(QStringLiteral("colmap %1 failed (exit code %2)")
                       .arg(command)
                       .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1));
        return false;
    }
    return true;
}

bool Colmap::Reconstruct(const QString& imageFolder, const QStringList& imageNames, const QString& work,
                         const Settings& settings, QStringList& textModels)
{
    textModels.clear();
    const QDir dir(work);
    if (!QDir().mkpath(work)) {
        Log::Error(QStringLiteral("cannot create %1").arg(work));
        return false;
    }
    const QString database = dir.filePath(QStringLiteral("database.db"));
    const QString list = dir.filePath(QStringLiteral("images.list"));
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Log::Error(QStringLiteral("cannot write %1").arg(list));
            return false;
        }
        for (const QString& name : imageNames)
            file.write(name.toUtf8() + '\n');
    }
    const QString sparse = dir.filePath(QStringLiteral("sparse"));
    if (!QDir().mkpath(sparse))
        return false;
    if (!Run(QStringLiteral("feature_extractor"),
             {"--database_path", database, "--image_path", imageFolder, "--image_list_path", list,
              "--ImageReader.single_camera", "1", "--SiftExtraction.use_gpu", "0"},
             settings, work)
        || !Run(QStringLiteral("exhaustive_matcher"), {"--database_path", database, "--SiftMatching.use_gpu", "0"},
                settings, work)
        || !Run(QStringLiteral("mapper"),
                {"--database_path", database, "--image_path", imageFolder, "--output_path", sparse}, settings, work))
        return false;

    QList<QPair<int, QString>> models;
    const QStringList found = QDir(sparse).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : found) {
        const QString text = dir.filePath(QStringLiteral("text/") + name);
        if (!QDir().mkpath(text)
            || !Run(QStringLiteral("model_converter"),
                    {"--input_path", sparse + QLatin1Char('/') + name, "--output_path", text, "--output_type", "TXT"},
                    settings, work))
            return false;
        SparseModel model;
        if (model.Read(text))
            models << qMakePair(model.images.size(), text);
    }
    std::stable_sort(models.begin(), models.end(),
                     [](const QPair<int, QString>& a, const QPair<int, QString>& b) { return a.first > b.first; });
    for (const auto& model : models)
        textModels << model.second;
    return true;
}

namespace {
// Lines that are not comments.
bool ReadModelLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (!line.startsWith(QLatin1Char('#')))
            lines << line;
    }
    return true;
}
} // namespace

bool SparseModel::Read(const QString& folder)
{
    const QDir dir(folder);
    QStringList lines;
    if (!ReadModelLines(dir.filePath(QStringLiteral("cameras.txt")), lines))
        return false;
    for (const QString& line : qAsConst(lines)) {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() < 5)
            continue;
        SparseCamera camera;
        camera.width = w.at(2).toInt();
        camera.height = w.at(3).toInt();
        camera.focal = w.at(4).toDouble();
        cameras.insert(w.at(0).toInt(), camera);
    }
    lines.clear();
    if (!ReadModelLines(dir.filePath(QStringLiteral("images.txt")), lines))
        return false;
    // Two lines per image: its pose and name, then its observations (which may be empty).
    for (int i = 0; i + 1 <= lines.size(); i += 2) {
        const QString& line = lines.at(i);
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() < 10)
            continue;
        SparseImage image;
        for (int k = 0; k < 4; ++k)
            image.q[k] = w.at(1 + k).toDouble();
        for (int k = 0; k < 3; ++k)
            image.t[k] = w.at(5 + k).toDouble();
        image.camera = w.at(8).toInt();
        // The name is the rest of the line after the ninth field.
        QString rest = line.trimmed();
        for (int k = 0; k < 9; ++k)
            rest = rest.section(QLatin1Char(' '), 1).trimmed();
        image.name = rest;
        images << image;
    }
    lines.clear();
    if (!ReadModelLines(dir.filePath(QStringLiteral("points3D.txt")), lines))
        return false;
    for (const QString& line : qAsConst(lines)) {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() < 7)
            continue;
        SparsePoint point;
        for (int k = 0; k < 3; ++k) {
            point.xyz[k] = w.at(1 + k).toDouble();
            point.rgb[k] = static_cast<unsigned char>(qBound(0, w.at(4 + k).toInt(), 255));
        }
        points << point;
    }
    return true;
}

const SparseImage* SparseModel::Find(const QString& name) const
{
    for (const SparseImage& image : images)
        if (image.name == name)
            return &image;
    return nullptr;
}

void AddShot(CtkmlProject* project, const QString& imagePath, const SparseModel* model, const QString& modelName)
{
    CtkmlShot* shot = project->CreateShot();
    shot->SetName(QFileInfo(imagePath).fileName().toStdWString());
    shot->CreateImagePlane()->SetImagePath(imagePath.toStdWString());
    CtkmlCameraFrame* frame = shot->CreateCameraFrame();
    const SparseImage* image = model ? model->Find(modelName) : nullptr;
    frame->SetCalibrationFlag(image != nullptr);
    if (!image)
        return;
    // World-to-camera rotation from the quaternion; the shot holds the camera's centre and its
    // camera-to-world rotation as x-y-z angles in degrees.
    const double w = image->q[0], x = image->q[1], y = image->q[2], z = image->q[3];
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    double C[3];
    for (int r = 0; r < 3; ++r)
        C[r] = -(R[0][r] * image->t[0] + R[1][r] * image->t[1] + R[2][r] * image->t[2]);
    // M = R transposed.
    auto M = [&](int r, int c) { return R[c][r]; };
    const double toDegrees = 180.0 / M_PI;
    CtkmlTranslation* translation = frame->CreateTranslation();
    translation->SetX(C[0]);
    translation->SetY(C[1]);
    translation->SetZ(C[2]);
    CtkmlRotation* rotation = frame->CreateRotation();
    rotation->SetX(std::atan2(M(2, 1), M(2, 2)) * toDegrees);
    rotation->SetY(std::asin(std::max(-1.0, std::min(1.0, -M(2, 0)))) * toDegrees);
    rotation->SetZ(std::atan2(M(1, 0), M(0, 0)) * toDegrees);
    const SparseCamera camera = model->cameras.value(image->camera);
    if (camera.focal > 0 && camera.width > 0) {
        frame->SetViewField(2 * std::atan(camera.width / (2 * camera.focal)) * toDegrees);
        frame->SetPixelRatio(1.0);
        shot->SetWidth(static_cast<std::uint32_t>(camera.width));
        shot->SetHeight(static_cast<std::uint32_t>(camera.height));
    }
}

void AddPoints(CtkmlProject* project, const SparseModel& model)
{
    std::uint32_t id = 1;
    for (const SparsePoint& point : model.points) {
        CtkmlLocator* locator = project->CreateLocator();
        locator->SetId(id++);
        CtkmlPosition* position = locator->CreatePosition();
        position->SetX(point.xyz[0]);
        position->SetY(point.xyz[1]);
        position->SetZ(point.xyz[2]);
        CtkmlColor* color = locator->CreateColor();
        color->SetRed(point.rgb[0]);
        color->SetGreen(point.rgb[1]);
        color->SetBlue(point.rgb[2]);
    }
}

bool WriteDocument(const QString& path, const CtkmlDocument& document)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    {
        CxmlFormatter formatter(out, true);
        formatter.WriteDocument(document);
    }
    out.flush();
    return static_cast<bool>(out);
}

bool ReadLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (!line.isEmpty())
            lines << line;
    }
    return true;
}

} // namespace LocalEngines
