// Journeys of the long operations' progress as the user sees it: the bar moves while the work
// goes on, judged by the readings it showed at the journey's looks.
#include "JourneyFixture.h"

namespace journey {

// Decimating a UV sphere whose two poles have 600 neighbours each from the Decimate panel: the
// poles lie on the seams of the model's cells, so the last pass over the whole, around them, is
// most of the work while few faces go. The canvas's bar moves through it; the exported model,
// judged by open3d, holds about the faces asked for, closed.
TEST_F(Journey, DecimationMovesTheBarAsItWorks)
{
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("poles.obj"));
    const int rings = 112, segments = 600, faces = 2 * segments * (rings - 1);
    WriteSphere(ball, 50, rings, segments);
    ASSERT_TRUE(StartInEditor(ball));
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/selection based topo actions")))
        << "no topology group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("decimation tool"))) << "no Decimate button" << app->Report().toStdString();
    const int target = faces / 10;
    ASSERT_TRUE(ClickWidget(QStringLiteral("lineeditFaceCount"))) << "no face count in the panel" << app->Report().toStdString();
    ASSERT_TRUE(TypeInto(QStringLiteral("lineeditFaceCount"), QString::number(target)))
        << "the face count does not take " << target << app->Report().toStdString();

    const QString bar = QStringLiteral("operation_progress_bar");
    ProgressSeen seen;
    QStringList record;
    const auto before = app->Probe();
    ASSERT_TRUE(before);
    BarReading(*before, bar, &record);
    const int earlier = record.size();
    ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"))) << "no Decimate button in the panel";
    // Until the bar has come (seen, or in its own record) and gone and the decimation can be undone.
    bool shown = false;
    ASSERT_TRUE(WatchProgress(
        [&](const Tree& tree) {
            const QString now = BarReading(tree, bar, &record);
            shown = shown || !now.isEmpty() || record.size() > earlier;
            return now;
        },
        [&](const Tree& tree) {
            const Widget* undo = tree.Shown(QStringLiteral("Undo"));
            return shown && !tree.Shown(bar) && undo && undo->enabled;
        },
        seen, 600000))
        << "the decimation does not end: " << seen.looks.join(QStringLiteral(", ")).toStdString() << app->Report().toStdString();
    seen.readings = record.mid(earlier);
    // A bar that follows the faces removed stands at one percent through the last pass, most of
    // the work, though it goes on for seconds (over two thirds of the looks); one that follows
    // the work holds a percent for a look or two, and its end while the result is taken in.
    ExpectProgressMoves(seen, 0.25, 10, 10, "the decimation's bar");

    const QString exported = app->Path(QStringLiteral("decimated.obj"));
    const QString failed = Export(QStringLiteral("Export 3D model"), exported);
    ASSERT_TRUE(failed.isEmpty()) << "OBJ export: " << failed.toStdString() << app->Report().toStdString();
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with open3d");
    QString out;
    ASSERT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import sys, open3d as o3d\n"
                                       "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
                                       "m.remove_duplicated_vertices()\n"
                                       "print(len(m.triangles), int(m.is_watertight()))\n"),
                        exported},
                       &out),
              0)
        << "open3d cannot read the export: " << out.toStdString();
    const QStringList f = out.trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '));
    ASSERT_EQ(f.size(), 2) << out.toStdString();
    EXPECT_NEAR(f[0].toInt(), target, target / 20) << "not the faces asked for: " << out.toStdString();
    EXPECT_EQ(f[1], QStringLiteral("1")) << "the decimated sphere is not closed: " << out.toStdString();
}

} // namespace journey
