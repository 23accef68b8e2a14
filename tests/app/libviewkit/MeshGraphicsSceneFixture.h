#pragma once
// Shared by the document and loader tests: the graphics system on the null device, the
// loader registry, a timer that applies the main scene's changes as a canvas render would,
// meshes and packages made on disk, and a recorder of the document's signals.

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmScene.h"

#include "meshgraphicsscene.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libbasicutil/FileConversion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

namespace doc_test {

using Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsScene;
namespace IO = Zenthor::IO;

inline Zenthor::Graphics::ZvmScene* mainScene() { return GetTGSCtrl(nullptr)->mainScene(); }

inline void ensureGraphicsSystem()
{
    Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    if (!tgs->initialized()) {
        tgs->configController()->VirtualDevice(L"Null");
        ASSERT_EQ(tgs->Initialize(), 0);
    }
    Quarvel::Halvestra::Tarnquist::Application::ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize();
}

// Runs the event loop until the condition holds; false after the time limit.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Lets pending notifications arrive (used to show that nothing more comes).
inline void settle(int milliseconds = 300) { QTest::qWait(milliseconds); }

// A closed cube of 8 vertices and 12 triangles, size s, corner at the origin.
inline QByteArray cubeObj(double s = 1.0)
{
    QByteArray out;
    const double v[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    for (auto& p : v)
        out += QByteArray("v ") + QByteArray::number(p[0]) + ' ' + QByteArray::number(p[1]) + ' ' +
               QByteArray::number(p[2]) + '\n';
    const int f[12][3] = {{1, 3, 2}, {1, 4, 3}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6}, {1, 6, 5},
                          {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}};
    for (auto& t : f)
        out += "f " + QByteArray::number(t[0]) + ' ' + QByteArray::number(t[1]) + ' ' + QByteArray::number(t[2]) + '\n';
    return out;
}

// A binary PLY height field of n x n quads (2 n² triangles) over the unit square.
inline QByteArray gridPly(int n)
{
    const int side = n + 1;
    QByteArray out = "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(side * side) +
                     "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                     QByteArray::number(2 * n * n) + "\nproperty list uchar int vertex_indices\nend_header\n";
    out.reserve(out.size() + side * side * 12 + 2 * n * n * 13);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float p[3] = {float(i) / float(n), float(j) / float(n),
                                0.05f * float(std::sin(8.0 * i / n) * std::cos(8.0 * j / n))};
            out.append(reinterpret_cast<const char*>(p), sizeof p);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const qint32 a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            const qint32 faces[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& f : faces) {
                out.append(char(3));
                out.append(reinterpret_cast<const char*>(f), sizeof f);
            }
        }
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every signal of a document as one line of text, in arrival order.
struct Recorder {
    explicit Recorder(MeshGraphicsScene& scene)
    {
        using S = MeshGraphicsScene;
        QObject::connect(&scene, &S::MeshConversionStarted, [this] { log << "conversion started"; });
        QObject::connect(&scene, &S::MeshConversionProgress, [this](qreal p) {
            conversion << p;
            // Progress comes between the start and the completion only.
            inOrder = inOrder && count("conversion started") == count("conversion ") - count("conversion started") + 1;
        });
        QObject::connect(&scene, &S::MeshConversionCompleted,
                         [this](IO::MeshStatus s) { log << QString("conversion %1").arg(int(s)); });
        QObject::connect(&scene, &S::MeshLoadingStarted, [this] { log << "loading started"; });
        QObject::connect(&scene, &S::LoadStatusUpdated, [this](qreal p) { progress << p; });
        QObject::connect(&scene, &S::MeshLoadingCompleted,
                         [this](QString id, IO::MeshStatus s) { log << QString("loaded %1 %2").arg(id).arg(int(s)); });
        QObject::connect(&scene, &S::MeshHeaderLoadCompleted, [this] { ++headers; });
        QObject::connect(&scene, &S::MeshSaveStarted, [this] { log << "save started"; });
        QObject::connect(&scene, &S::MeshSaveCompleted, [this](IO::MeshStatus s) { log << QString("saved %1").arg(int(s)); });
        QObject::connect(&scene, QOverload<>::of(&S::MeshExportStarted), [this] { log << "export started"; });
        QObject::connect(&scene, QOverload<QString, bool>::of(&S::MeshExportStarted),
                         [this](QString path, bool rebake) { log << QString("export %1 %2").arg(path).arg(rebake); });
        QObject::connect(&scene, &S::MeshExportCompleted, [this](IO::MeshStatus s) { log << QString("exported %1").arg(int(s)); });
        QObject::connect(&scene, &S::SceneReset, [this] { log << "reset"; });
    }
    // Lines starting with the prefix.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool has(const QString& line) const { return log.contains(line); }
    QStringList log;
    QList<qreal> progress;
    QList<qreal> conversion;
    bool inOrder = true;
    int headers = 0;
};

struct DocumentFixture : ::testing::Test {
    static void SetUpTestSuite() { ensureGraphicsSystem(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // What a canvas render does before drawing; a load finishes only once it has run.
        QObject::connect(&sync, &QTimer::timeout, [] {
            if (Zenthor::Graphics::ZvmScene* scene = mainScene())
                scene->syncChanges();
        });
        sync.start(5);
    }

    void TearDown() override
    {
#ifdef MW_TEST_AIDS
        MeshGraphicsScene::SetConverterProgramForTesting(QString());
#endif
        qunsetenv("FAKE_CONVERTER_MODE");
        qunsetenv("FAKE_CONVERTER_LOG");
        qunsetenv("FAKE_CONVERTER_PACKAGE");
        waitUntil([] { return mainScene()->taskCount() == 0; });
        mainScene()->unloadAllModels();
        Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A package of a cube made by the real converter.
    QString package(const QString& name, double size = 1.0)
    {
        const QString obj = path(name + ".obj");
        EXPECT_TRUE(writeFile(obj, cubeObj(size)));
        const QString zvm = path(name + ".zvm");
        EXPECT_TRUE(Quarvel::Halvestra::Tarnquist::Application::Utilities::FileConversion::ModelToZvm(obj, zvm));
        return zvm;
    }

    // Loads a package into the document and waits for the final notification.
    void loadAndWait(MeshGraphicsScene& scene, Recorder& recorder, const QString& id, const QString& zvm)
    {
        const int before = recorder.count("loaded ");
        scene.Load(id, zvm);
        ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > before; }));
    }

    QTemporaryDir dir;
    QTimer sync;
};

} // namespace doc_test
