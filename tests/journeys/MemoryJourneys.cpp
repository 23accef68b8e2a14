// Memory a job takes for a while comes back once it ends: the program's resident size, read
// from /proc while it runs, returns to where it was before.
#include "JourneyFixture.h"

#include <QThread>

#include <atomic>

using namespace journey;

namespace {

// The resident size of the process, in MiB, as its /proc status says (VmRSS); -1 when unread.
double ResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace

// A picture export at the flyout's first size, 8192 pixels (the PNG judged by identify): the
// program grows by far more than a frame while it draws and writes it, and shrinks back to its
// size before within a little once the file is written.
TEST_F(Journey, APictureExportGivesItsMemoryBack)
{
    if (!HaveProgram(QStringLiteral("identify"))) MW_SKIP_WITHOUT_JUDGE("identify");
    Start(true);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 120000)) << app->Report().toStdString();
    const auto t = Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    ModelCanvas(*t);
    const double before = ResidentMiB(app->Pid());
    ASSERT_GT(before, 0) << "no resident size in /proc";

    // The largest size seen while the export runs, read as often as the steps let.
    double peak = before;
    std::atomic<bool> exporting{true};
    const qint64 pid = app->Pid();
    QThread* watcher = QThread::create([&] {
        while (exporting) {
            peak = std::max(peak, ResidentMiB(pid));
            QThread::msleep(20);
        }
    });
    watcher->start();
    const QString png = app->Path(QStringLiteral("large.png"));
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/export"))) << "no Export button";
    ASSERT_TRUE(ClickPath(QStringLiteral("Export image"), QStringLiteral("Export image"))) << "no Export image button";
    // The largest size, the list's first: the wheel over the box turns it up to there.
    const QString largest = QStringLiteral("8192 pixels");
    const auto sized = [&](const Tree& tree) {
        const Widget* box = tree.Shown(QStringLiteral("image_size_combo"));
        return box && box->text == largest;
    };
    for (int turn = 0; turn < 8 && !Until(sized, 2000); ++turn) {
        const auto box = SettledPlace([](const Tree& tree) { return tree.Shown(QStringLiteral("image_size_combo")); });
        ASSERT_TRUE(box) << "no picture size box" << app->Report().toStdString();
        ASSERT_TRUE(OnScreen(*box));
        x.Wheel(*box, -1);
    }
    ASSERT_TRUE(Until(sized, 10000)) << "the picture size box does not show " << largest.toStdString() << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"))) << "no Export button in the flyout";
    ASSERT_TRUE(ChooseInFileDialog(png)) << "no file dialog answered" << app->Report().toStdString();
    const bool written = Written(png, 300000);
    exporting = false;
    watcher->wait();
    delete watcher;
    ASSERT_TRUE(written) << "no picture written" << app->Report().toStdString();
    QString size;
    ASSERT_EQ(RunJudge(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), png}, &size), 0)
        << size.toStdString();
    const QStringList wh = size.trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(wh.size(), 2) << size.toStdString();
    EXPECT_EQ(std::max(wh[0].toInt(), wh[1].toInt()), 8192) << size.toStdString();

    // An 8192-pixel frame alone is 256 MiB: the export took far more than the margin allowed
    // after it.
    const double margin = 200;
    EXPECT_GT(peak, before + 2 * margin) << "the export did not show in the resident size: " << before << " MiB before, "
                                         << peak << " MiB at most";
    double now = -1;
    EXPECT_TRUE(Eventually(
        [&] {
            now = ResidentMiB(app->Pid());
            return now >= 0 && now < before + margin;
        },
        60000, 250))
        << "the export's memory stays: " << before << " MiB before, " << peak << " MiB while it ran, " << now
        << " MiB after" << app->Report().toStdString();
    RecordProperty("resident_mib", QStringLiteral("%1 before, %2 at most, %3 after").arg(before).arg(peak).arg(now).toStdString());
}
