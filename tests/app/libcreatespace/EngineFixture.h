// Fake engine programs installed into a temporary application folder, and small photo files.
#pragma once

#include "app/libbasicutil/Dir.h"
#include "app/libcreatespace/applicationfolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>

namespace EngineFixture {

inline QString FakeEngineProgram()
{
    return QStringLiteral(MW_BINARY_DIR "/tests/createspace_fake_engine");
}

// The structure-from-motion program the availability check starts: a fake that answers, so
// that the tests do not depend on the machine's own.
inline QString FakeColmap()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("colmap"));
}

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "createspace_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    if (!QFileInfo(FakeColmap()).isExecutable()) {
        QFile::copy(FakeEngineProgram(), FakeColmap());
        QFile::setPermissions(FakeColmap(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VESKARO_COLMAP", FakeColmap().toLocal8Bit());
    }
}

// Copies the fake engine to the path (folders made) with its behaviour; executable unless told.
inline bool InstallFake(const QString& path, const QJsonObject& behaviour, bool executable = true)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFile::copy(FakeEngineProgram(), path))
        return false;
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QFile::setPermissions(path, permissions);
    QFile control(path + QStringLiteral(".json"));
    if (!control.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    control.write(QJsonDocument(behaviour).toJson());
    return true;
}

struct Start
{
    QString cwd;
    QStringList argv;
};

// The starts the fake at the path logged, in order.
inline QList<Start> Starts(const QString& path)
{
    QList<Start> starts;
    QFile log(path + QStringLiteral(".log"));
    if (!log.open(QIODevice::ReadOnly))
        return starts;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        Start start;
        start.cwd = entry.value(QStringLiteral("cwd")).toString();
        for (const QJsonValue& a : entry.value(QStringLiteral("argv")).toArray())
            start.argv << a.toString();
        starts << start;
    }
    return starts;
}

inline QJsonObject Behaviour(int exitCode, bool crash = false, bool hang = false,
                             const QList<QPair<QString, QString>>& copies = {})
{
    QJsonObject behaviour;
    behaviour.insert(QStringLiteral("exit"), exitCode);
    behaviour.insert(QStringLiteral("crash"), crash);
    behaviour.insert(QStringLiteral("hang"), hang);
    QJsonArray list;
    for (const auto& copy : copies) {
        QJsonObject item;
        item.insert(QStringLiteral("from"), copy.first);
        item.insert(QStringLiteral("to"), copy.second);
        list.append(item);
    }
    behaviour.insert(QStringLiteral("copy"), list);
    return behaviour;
}

inline bool WriteJpeg(const QString& path, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    return picture.save(path, "JPG");
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A structure-from-motion program that runs on once started, used by the programs started from
// the test for as long as the object lives.
struct HangingColmap
{
    explicit HangingColmap(const QString& path) : path(path), was(qgetenv("VESKARO_COLMAP"))
    {
        installed = InstallFake(path, Behaviour(0, false, true));
        qputenv("VESKARO_COLMAP", QFile::encodeName(path));
    }
    ~HangingColmap() { qputenv("VESKARO_COLMAP", was); }
    QString path;
    QByteArray was;
    bool installed = false;
};

// The temporary folder of the test and of the programs it starts for as long as the object
// lives: what they leave there, besides the application's cache, is seen.
struct PrivateTemporaryFolder
{
    PrivateTemporaryFolder() : had(qEnvironmentVariableIsSet("TMPDIR")), was(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder.path()));
    }
    ~PrivateTemporaryFolder()
    {
        if (had)
            qputenv("TMPDIR", was);
        else
            qunsetenv("TMPDIR");
    }
    QStringList Left() const
    {
        const QString cache = QDir(folder.path())
                                  .relativeFilePath(Quarvel::Halvestra::Tarnquist::Application::Utilities::Dir::GetDefaultCacheDir())
                                  .section(QLatin1Char('/'), 0, 0);
        QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.removeAll(cache);
        return left;
    }
    QTemporaryDir folder;
    bool had;
    QByteArray was;
};

// The processes running the program file now; they are killed, so that a failed test leaves
// none behind.
inline QList<qint64> KillRunning(const QString& program)
{
    QList<qint64> found;
    const QString target = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == target) {
            found << pid;
            ::kill(pid_t(pid), SIGKILL);
        }
    }
    return found;
}

} // namespace EngineFixture
