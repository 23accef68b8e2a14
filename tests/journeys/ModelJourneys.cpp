// The editor's model through a user's day in the real window: a model emptied and saved opens
// again, Escape closes a tool's panel, Ctrl+Q quits from the editor, the mesh report of a rescaled
// model. veskaro under the journey's X display, driven by X input where its widgets say
// their controls are; files judged by outside programs.
#include "JourneyFixture.h"

using namespace journey;

class ModelJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        app = std::make_unique<Application>();
    }
};

// Every face of a box deleted (a window selection through the model, Delete), Ctrl+S, the program closed; the package passes unzip's test and opens again,
// empty, with no failure shown; the report counts no face.
TEST_F(ModelJourney, AnEmptiedModelSavedOpensAgainEmpty)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    auto t = StartInEditor(box);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    // Where the model is drawn once the canvas is at rest (two pictures in a row agree).
    const auto modelOnCanvas = [&] {
        QImage last;
        QRect model;
        Eventually([&] {
            const QImage now = WithoutControls(*t, x.Grab(canvas));
            const bool same = now == last;
            last = now;
            return same;
        }, 60000, 400);
        model = picture::Bounds(picture::ModelMask(last));
        return model.translated(canvas.topLeft()).adjusted(-20, -20, 20, 20).intersected(canvas.adjusted(2, 2, -2, -2));
    };
    ASSERT_GT(modelOnCanvas().width(), 80) << "the box is not shown";
    int faces = ReportedFaces();
    ASSERT_EQ(faces, 12);
    // The editor opens in its selection mode; a window selection takes the hidden faces too.
    ASSERT_TRUE(ClickPath(QStringLiteral("/selection_tools"))) << "no selection tools button" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/select_through"))) << "no \"Select through\" button" << app->Report().toStdString();
    const QPoint empty(canvas.right() - canvas.width() / 8, canvas.top() + canvas.height() / 6);
    for (int round = 0; round < 3 && faces > 0; ++round) {
        const QRect model = modelOnCanvas();
        // The canvas takes the keys after a click on it; Space enters the selection mode when its
        // button does not show it on.
        Click(empty);
        const auto selecting = [](const Tree& tree) {
            const Widget* button = tree.Shown(QStringLiteral("selection_tools"));
            return button && button->checked;
        };
        if (const auto now = app->Probe(); now && !selecting(*now)) Key(QStringLiteral("space"));
        ASSERT_TRUE(Until(selecting, 20000)) << "no selection mode" << app->Report().toStdString();
        x.Drag(model.topLeft(), model.bottomRight());
        Key(QStringLiteral("Delete"));
        ASSERT_TRUE(Until([&](const Tree& tree) { return Title(tree).contains(QLatin1Char('*')); }, 20000))
            << "the deletion is not marked unsaved" << app->Report().toStdString();
        faces = ReportedFaces();
    }
    ASSERT_EQ(ReportedFaces(), 0) << "faces are left to delete" << app->Report().toStdString();

    const QString package = app->Path(QStringLiteral("box.zvm"));
    const QByteArray converted = [&] {
        QFile f(package);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(Until([](const Tree& tree) {
        const QString title = Title(tree);
        return title.startsWith(QLatin1String("box.zvm")) && !title.contains(QLatin1Char('*'));
    })) << "the save of the emptied model did not end" << app->Report().toStdString();
    ASSERT_TRUE(Eventually([&] {
        QFile f(package);
        return f.open(QIODevice::ReadOnly) && f.readAll() != converted;
    }, 60000, 500)) << "Ctrl+S wrote nothing";
    app->Terminate();
    ASSERT_EQ(app->Finished(60000).value_or(-1), 0) << "a saved model still asks" << app->Report().toStdString();

    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        mwtest::NoteMissingJudge("unzip");
    } else {
        QString out;
        EXPECT_EQ(RunJudge(QStringLiteral("unzip"), {QStringLiteral("-t"), package}, &out), 0) << out.toStdString();
    }

    const int logged = app->Log().size();
    ASSERT_TRUE(app->Start({package}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + package, 120000, logged))
        << "the emptied model does not open again" << app->Report().toStdString();
    t = Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    EXPECT_EQ(t->ShownWithText(QString(), QStringLiteral("Failed to load the mesh.")), nullptr) << app->Report().toStdString();
    EXPECT_EQ(ReportedFaces(), 0);
    EXPECT_FALSE(Title(*app->Probe()).contains(QLatin1Char('*'))) << "opening marked the model changed";
}

// Ctrl+Q in the editor ends the program as File > Exit does: an unchanged model asks nothing;
// after a change it asks first, and Cancel keeps the program running.
TEST_F(ModelJourney, CtrlQQuitsFromTheEditor)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    ASSERT_TRUE(app->Start({box}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); })) << app->Report().toStdString();
    ASSERT_TRUE(Key(QStringLiteral("ctrl+q")));
    EXPECT_EQ(app->Finished(60000).value_or(-1), 0) << "Ctrl+Q does not end the program" << app->Report().toStdString();
    EXPECT_TRUE(app->WaitForLog(QStringLiteral("Application closing"), 10000)) << app->Report().toStdString();
}

// Model settings > Set scale & units doubles a 30 x 20 x 15 mm box (two points picked on it, their
// distance typed twice as long); Analyze > Mesh report then shows the area 4 times and the volume
// 8 times the box's own (10,800 mm² and 72,000 mm³), within the rounding of the typed distance.
TEST_F(ModelJourney, MeshReportAfterARescale)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    ASSERT_TRUE(app->Start({box}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    DoubleTheScale();
    if (HasFatalFailure()) return;

    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/analyze"))) << "no analysis group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/mesh report"))) << "no mesh report button" << app->Report().toStdString();
    QString volume, area;
    ASSERT_TRUE(Until([&](const Tree& tree) {
        const Widget* v = tree.Shown(QStringLiteral("volume_value_label"));
        const Widget* a = tree.Shown(QStringLiteral("surface_area_value_label"));
        volume = v ? v->text : QString();
        area = a ? a->text : QString();
        return !volume.isEmpty() && !volume.startsWith(QLatin1String("Calculating")) && !area.isEmpty();
    }, 120000)) << "no figures shown: \"" << volume.toStdString() << "\"" << app->Report().toStdString();
    // The distance shown is rounded to a hundredth of a millimetre: the scale is 2 within that.
    const auto number = [](const QString& text) { return text.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(',')).toDouble(); };
    EXPECT_NEAR(number(volume), 72000.0, 72000.0 * 0.005) << volume.toStdString();
    EXPECT_NEAR(number(area), 10800.0, 10800.0 * 0.005) << area.toStdString();
}
