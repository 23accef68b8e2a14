// Shared pieces of the application-services tests: an application object and event waits.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include "tests/OutsideJudge.h"
#include "tests/app/libappcore/EventWait.h"

namespace AppCoreTest {

inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "appcore-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

template <typename F>
bool WaitFor(F condition, int milliseconds = 3000)
{
    return EventWait::Until(condition, milliseconds);
}

inline bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text) == text.size();
}

} // namespace AppCoreTest

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace AppCoreTest {

// Runs a real outside program with an argument list; true on exit code 0.
inline bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return false;
    if (output) *output = process.readAllStandardOutput() + process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Debian's interpreter, which has the zipfile and tarfile modules used to build fixtures.
inline const QString& Python()
{
    static const QString path = QStringLiteral("/usr/bin/python3");
    return path;
}

// Fixtures built by Python: the test ends (skip, or a failure with CI=true) without it.
#define MW_REQUIRE_PYTHON()                                                          \
    do {                                                                              \
        if (!QFileInfo(::AppCoreTest::Python()).isExecutable())                       \
            MW_SKIP_WITHOUT_JUDGE("Python (" + ::AppCoreTest::Python().toStdString() + ")"); \
    } while (0)

// A zip archive holding the given entries (name, content), written by Python's zipfile.
inline bool MakeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    QStringList arguments{"-c",
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    for i in range(2, len(sys.argv), 2):\n"
                          "        z.writestr(sys.argv[i], bytes.fromhex(sys.argv[i + 1]))\n",
                          path};
    for (const auto& entry : entries) arguments << entry.first << QString::fromLatin1(entry.second.toHex());
    return Run(Python(), arguments);
}

} // namespace AppCoreTest
