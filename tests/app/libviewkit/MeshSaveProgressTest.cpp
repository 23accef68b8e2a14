// The document tells how far a save has come: rising whole percents, all before its end.
#include "MeshGraphicsSceneFixture.h"

#include <QTextStream>

using namespace doc_test;

namespace {

// A height field of n x n quads (2 n² triangles) as an OBJ.
bool writeGridObj(const QString& path, int n)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            out << "v " << x << ' ' << y << ' ' << std::sin(x * 0.1) * std::cos(y * 0.1) << '\n';
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
            out << "f " << a << ' ' << b << ' ' << d << "\nf " << a << ' ' << d << ' ' << c << '\n';
        }
    out.flush();
    return out.status() == QTextStream::Ok;
}

} // namespace

using MeshSaveProgressTest = DocumentFixture;

TEST_F(MeshSaveProgressTest, TellsRisingPercentsBeforeTheSaveEnds)
{
    const QString obj = path("field.obj");
    ASSERT_TRUE(writeGridObj(obj, 400));
    const QString zvm = path("field.zvm");
    ASSERT_TRUE(Quarvel::Halvestra::Tarnquist::Application::Utilities::FileConversion::ModelToZvm(obj, zvm));
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    loadAndWait(scene, recorder, "field", zvm);
    ASSERT_EQ(scene.GetLoadSceneStatus(), IO::Loaded);

    QList<int> percents;
    int savedAt = -1;
    QObject::connect(&scene, &MeshGraphicsScene::MeshSaveProgress, [&](int p) {
        if (savedAt < 0)
            percents << p;
        else
            ADD_FAILURE() << "a percent after the end: " << p;
    });
    QObject::connect(&scene, &MeshGraphicsScene::MeshSaveCompleted, [&](IO::MeshStatus) { savedAt = percents.size(); });
    scene.SetIsSceneModified(true);
    recorder.log.clear();
    scene.SaveAs(path("copy.zvm"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("saved ") == 1; }));
    EXPECT_EQ(recorder.log.back(), "saved 11");
    settle();
    EXPECT_GE(percents.size(), 3) << "the save told no percents on the way";
    for (int i = 0; i < percents.size(); ++i) {
        EXPECT_GT(percents[i], i == 0 ? 0 : percents[i - 1]);
        EXPECT_LT(percents[i], 100);
    }
}
