// Fake engine programs installed into a temporary application folder, and small photo files.
#pragma once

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

} // namespace EngineFixture
