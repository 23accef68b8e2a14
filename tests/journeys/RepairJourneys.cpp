// Hole filling and repair as a user meets them in the editor: the real program under X, driven
// by X input, judged by screenshots and the widgets the probe reports.
#include "Journey.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTextStream>
#include <QVector3D>
#include <QVector>

#include <array>
#include <cmath>

using namespace journey;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "veskaro_journeys";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// A bumpy closed blob of about 2 * rings * segments triangles, outward winding, as binary PLY
// with vertex normals and colours.
void WriteBlob(const QString& path, int rings, int segments)
{
    QVector<QVector3D> points{QVector3D(0, 0, 50)};
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double t = M_PI * i / rings, p = 2 * M_PI * j / segments;
            const double r = 50 * (1 + 0.03 * std::sin(7 * t) * std::cos(5 * p));
            points << QVector3D(float(r * std::sin(t) * std::cos(p)), float(0.8 * r * std::sin(t) * std::sin(p)),
                                float(r * std::cos(t)));
        }
    points << QVector3D(0, 0, -50);
    QVector<std::array<qint32, 3>> faces;
    const qint32 south = 1 + (rings - 1) * segments;
    auto at = [segments](int ring, int j) { return qint32(1 + (ring - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j) faces.push_back({0, at(1, j), at(1, j + 1)});
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < segments; ++j) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (int j = 0; j < segments; ++j) faces.push_back({south, at(rings - 1, j + 1), at(rings - 1, j)});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(points.size()) +
               "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
               "property float nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nelement face " +
               QByteArray::number(faces.size()) + "\nproperty list uchar int vertex_indices\nend_header\n");
    QByteArray body;
    for (const QVector3D& p : points) {
        const QVector3D n = p.normalized();
        const float f[6] = {p.x(), p.y(), p.z(), n.x(), n.y(), n.z()};
        body.append(reinterpret_cast<const char*>(f), sizeof f);
        body.append("\xc8\xaa\x8c", 3);
    }
    for (const auto& f : faces) {
        body.append(char(3));
        body.append(reinterpret_cast<const char*>(f.data()), 12);
    }
    ASSERT_EQ(file.write(body), body.size());
}

// A closed box of size x*y*z around the origin, as an OBJ of 12 triangles.
void WriteBox(const QString& path, double x, double y, double z)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    for (int i = 0; i < 8; ++i)
        out << "v " << ((i & 1) ? x : -x) / 2 << ' ' << ((i & 2) ? y : -y) / 2 << ' ' << ((i & 4) ? z : -z) / 2 << '\n';
    const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                              {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
    for (const auto& f : faces) out << "f " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
}

class RepairJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(x.Open()) << "no X display: the journeys run under xvfb-run (run-journey.sh)";
        if (qEnvironmentVariable("JOURNEY_COMPOSITOR") == QLatin1String("xcompmgr")) {
            compositor.start(QStringLiteral("xcompmgr"), QStringList());
            ASSERT_TRUE(compositor.waitForStarted(10000)) << "xcompmgr did not start";
            ASSERT_TRUE(Eventually([&] { return x.Composited(); }, 30000)) << "xcompmgr took no composite selection";
        }
    }

    void TearDown() override
    {
        if (app) {
            app->Terminate();
            bool answered = false;
            int code = -1;
            for (int i = 0; i < 60; ++i) {
                if (const std::optional<int> c = app->Finished(1000)) {
                    code = *c;
                    break;
                }
                if (answered) continue;
                if (const std::optional<Tree> t = app->Probe())
                    if (const Widget* no = t->ShownWithText(QString(), QStringLiteral("Don't Save"))) {
                        x.Click(Centre(no->rect));
                        answered = true;
                    }
                if (i == 59) code = app->Quit(1000);
            }
            EXPECT_EQ(code, 0) << "veskaro did not close normally" << app->Report().toStdString();
        }
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(10000);
        }
    }

    std::optional<Tree> Until(const std::function<bool(const Tree&)>& done, int timeoutMs = 60000)
    {
        return app->WaitFor(done, timeoutMs);
    }

    QRect CanvasRect(const Tree& t) const
    {
        const QVector<const Widget*> views =
            t.AllShown([](const Widget& w) { return w.cls.endsWith(QLatin1String("EditGraphicsView")); });
        return views.isEmpty() ? QRect() : views.first()->rect;
    }

    QPoint EmptyCanvasSpot(const Tree& t) const
    {
        const QRect c = CanvasRect(t);
        return QPoint(c.right() - c.width() / 8, c.top() + c.height() / 6);
    }

    // A screenshot that stays the same over two grabs in a row.
    QImage Settled(const QRect& area)
    {
        QImage last = x.Grab(area);
        Eventually(
            [&] {
                const QImage next = x.Grab(area);
                const bool same = next == last;
                last = next;
                return same;
            },
            60000, 400);
        return last;
    }

    // The canvas at rest once more than `fraction` of it differs from `before`.
    QImage SettledOnceChanged(const QRect& area, const QImage& before, int tolerance, double fraction)
    {
        Eventually([&] { return picture::Changed(before, x.Grab(area), tolerance) > fraction; }, 30000, 200);
        return Settled(area);
    }

    // The canvas once the model covers a fiftieth of it.
    QImage ModelCanvas(const Tree& t)
    {
        const QRect area = CanvasRect(t);
        Eventually([&] { return picture::Count(picture::ModelMask(x.Grab(area))) > area.width() * area.height() / 50; },
                   60000, 400);
        return Settled(area);
    }

    // The editor is idle again after an edit: Undo and the edit panel are enabled.
    bool EditEnded(int timeoutMs = 120000)
    {
        return bool(Until(
            [](const Tree& tree) {
                const Widget* undo = tree.Shown(QStringLiteral("Undo"));
                const Widget* edit = tree.Shown(QStringLiteral("edit"));
                return undo && undo->enabled && edit && edit->enabled;
            },
            timeoutMs));
    }

    // The canvas picture with the controls over it (panels, tool bars: every smaller shown
    // widget) painted white, so that only the scene is judged.
    QImage WithoutControls(const Tree& t, QImage canvas) const
    {
        const QRect area = CanvasRect(t);
        const int canvasArea = area.width() * area.height();
        QPainter painter(&canvas);
        for (const Widget* w : t.AllShown([&](const Widget& w) {
                 return w.rect.intersects(area) && w.rect.width() * w.rect.height() < canvasArea / 4 &&
                        !w.cls.endsWith(QLatin1String("QMenuBar"));
             }))
            painter.fillRect(w->rect.translated(-area.topLeft()), Qt::white);
        return canvas;
    }
    // Where the model lies in a canvas picture.
    QRect ModelBounds(const QImage& canvas)
    {
        const auto t = app->Probe();
        return t ? picture::Bounds(picture::ModelMask(WithoutControls(*t, canvas))) : QRect();
    }

    // Clicks the middle of the first shown widget whose path ends so (and of that text, when
    // given) once its place stayed the same over two answers; false when none is shown.
    bool ClickPath(const QString& suffix, const QString& text = QString(), int timeoutMs = 30000)
    {
        QRect last;
        const auto t = Until(
            [&](const Tree& tree) {
                const auto found = tree.AllShown([&](const Widget& w) {
                    return w.path.endsWith(suffix) && (text.isNull() || w.text == text) && !w.rect.isEmpty();
                });
                const QRect now = found.isEmpty() ? QRect() : found.first()->rect;
                const bool same = !now.isEmpty() && now == last;
                last = now;
                return same;
            },
            timeoutMs);
        if (t) x.Click(Centre(last));
        return bool(t);
    }

    XSession x;
    QProcess compositor;
    std::unique_ptr<Application> app;
};

// Delete a patch of a large scan, then Ctrl+F with nothing selected: the holes the delete made
// close with faces that face out like the surface around them, so the front looks as it did
// before the delete. A second Ctrl+F, with no delete to follow, says what to select.
TEST_F(RepairJourney, FillAfterDelete)
{
    app = std::make_unique<Application>();
    const QString scan = app->Path(QStringLiteral("scan.ply"));
    WriteBlob(scan, 250, 400);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(app->Start({scan}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 300000)) << app->Report().toStdString();
    auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QRect canvas = CanvasRect(*t);
    const QImage start = ModelCanvas(*t);
    const QRect model = picture::Bounds(picture::ModelMask(start)).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 60) << "the scan is not shown";
    const int side = model.width() / 4;
    const QRect window(model.center() - QPoint(side / 2, side / 2), QSize(side, side));
    x.Click(EmptyCanvasSpot(*t));
    x.Drag(window.topLeft(), window.bottomRight());
    SettledOnceChanged(canvas, x.Grab(canvas), 16, 0.0005);
    x.Key(QStringLiteral("Delete"));
    ASSERT_TRUE(EditEnded()) << "the delete does not end" << app->Report().toStdString();
    const QRect inner = window.translated(-canvas.topLeft()).adjusted(6, 6, -6, -6);
    QImage holed;
    ASSERT_TRUE(Eventually(
        [&] {
            holed = Settled(canvas);
            return picture::Changed(start.copy(inner), holed.copy(inner), 24) > 0.5;
        },
        30000, 500))
        << "the delete leaves no hole";
    journey::Save(holed, QStringLiteral("fill-after-delete-holed"));

    x.Key(QStringLiteral("ctrl+f"));
    QImage filled;
    const bool closed = Eventually(
        [&] {
            filled = Settled(canvas);
            return picture::Changed(start.copy(inner), filled.copy(inner), 40) < 0.1;
        },
        60000, 500);
    journey::Save(filled, QStringLiteral("fill-after-delete-filled"));
    EXPECT_TRUE(closed) << "Ctrl+F after the delete does not close the hole as the surface around it: "
                        << picture::Changed(start.copy(inner), filled.copy(inner), 40) << " of it differs"
                        << (app->Running() ? "" : " (the program ended)") << app->Output().right(3000).toStdString();
    ASSERT_TRUE(EditEnded()) << "the fill does not end" << app->Report().toStdString();

    x.Key(QStringLiteral("ctrl+f"));
    const auto hint = Until(
        [](const Tree& tree) {
            const Widget* status = tree.Shown(QStringLiteral("status"));
            return status && status->text.contains(QLatin1String("hole"), Qt::CaseInsensitive);
        },
        30000);
    EXPECT_TRUE(hint) << "Ctrl+F with nothing to fill says nothing" << app->Report().toStdString();
}

// Set model upright: a quarter turn and Apply leave the model framed as Home frames it, in the
// middle of the canvas at the same size.
TEST_F(RepairJourney, UprightFramesTheModelAsHomeDoes)
{
    app = std::make_unique<Application>();
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 10, 20);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(app->Start({box}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 300000)) << app->Report().toStdString();
    auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QRect canvas = CanvasRect(*t);
    journey::Save(ModelCanvas(*t), QStringLiteral("upright-start"));
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/settings"))) << "no settings group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/orient model"))) << "no Set upright button" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("rotateAlongRight_button"))) << "no turn button" << app->Report().toStdString();
    const QImage turned = Settled(canvas);
    journey::Save(turned, QStringLiteral("upright-turned"));
    ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"))) << "no Apply" << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return !tree.Shown(QStringLiteral("rotateAlongRight_button")); }, 20000))
        << "the flyout does not close" << app->Report().toStdString();
    const QImage applied = SettledOnceChanged(canvas, turned, 16, 0.01);
    journey::Save(applied, QStringLiteral("upright-applied"));
    const QRect after = ModelBounds(applied);
    // Home, as the user presses it to see the model again.
    x.Click(EmptyCanvasSpot(*t));
    x.Key(QStringLiteral("Home"));
    const QImage home = SettledOnceChanged(canvas, applied, 16, 0.01);
    journey::Save(home, QStringLiteral("upright-home"));
    const QRect framed = ModelBounds(home);
    ASSERT_GT(framed.width(), canvas.width() / 10) << "Home shows no model";
    EXPECT_LT((after.center() - framed.center()).manhattanLength(), canvas.width() / 20)
        << "after Apply the model lies at " << after.center().x() << "," << after.center().y() << ", Home puts it at "
        << framed.center().x() << "," << framed.center().y();
    EXPECT_NEAR(after.width(), framed.width(), framed.width() / 10) << "after Apply the model is " << after.width()
                                                                     << " pixels wide, Home shows it " << framed.width();
}

} // namespace
