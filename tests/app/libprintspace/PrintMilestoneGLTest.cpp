// The application as a user starts it, on OpenGL under the test display, with the five
// workspaces and a driver plug-in that plays the user: a generated closed ring is opened,
// loaded by the edit workspace, taken through "3D Print" and its printability check into the
// print workspace, printed as a resin job and as an STL job, and shown again in the edit
// workspace after Back; then the window closes. The files are judged by Python (tarfile,
// json) and identify.
#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "print_milestone_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return *app;
}

// The printer of the run: the resin printer and its bed.
const char* const kCatalogue = R"(<?xml version="1.0"?>
<printer_list>
  <printer><make>Quarvel</make><name>Cindora</name><bed_size><x>64</x><y>40</y><z>100</z></bed_size></printer>
</printer_list>
)";

// The print settings the application installs beside the program, at their usual values.
const char* const kPrintSettings = R"(<?xml version="1.0"?>
<CindoraSettings>
  <PrintSettings>
    <LayerThicknessMicrons>25</LayerThicknessMicrons>
    <BurnInExposureSec>4</BurnInExposureSec>
    <BurnInLayers>4</BurnInLayers>
    <FirstExposureSec>4</FirstExposureSec>
    <ModelExposureSec>2</ModelExposureSec>
    <FirstSeparationRPM>4</FirstSeparationRPM>
    <FirstApproachRPM>4</FirstApproachRPM>
    <FirstZLiftMicrons>2500</FirstZLiftMicrons>
    <FirstSeparationMicronsPerSec>1500</FirstSeparationMicronsPerSec>
    <FirstApproachMicronsPerSec>1500</FirstApproachMicronsPerSec>
    <FirstRotationMilliDegrees>60000</FirstRotationMilliDegrees>
    <FirstApproachWaitMS>500</FirstApproachWaitMS>
    <BurnInSeparationRPM>4</BurnInSeparationRPM>
    <BurnInApproachRPM>4</BurnInApproachRPM>
    <BurnInZLiftMicrons>2500</BurnInZLiftMicrons>
    <BurnInSeparationMicronsPerSec>1500</BurnInSeparationMicronsPerSec>
    <BurnInApproachMicronsPerSec>1500</BurnInApproachMicronsPerSec>
    <BurnInRotationMilliDegrees>60000</BurnInRotationMilliDegrees>
    <BurnInApproachWaitMS>500</BurnInApproachWaitMS>
    <ModelSeparationRPM>6</ModelSeparationRPM>
    <ModelApproachRPM>12</ModelApproachRPM>
    <ModelZLiftMicrons>2500</ModelZLiftMicrons>
    <ModelSeparationMicronsPerSec>1500</ModelSeparationMicronsPerSec>
    <ModelApproachMicronsPerSec>1500</ModelApproachMicronsPerSec>
    <ModelRotationMilliDegrees>60000</ModelRotationMilliDegrees>
    <ModelApproachWaitMS>500</ModelApproachWaitMS>
  </PrintSettings>
  <SupportSetting>
    <GenerateSupport>true</GenerateSupport>
    <SupportTouchSize>8</SupportTouchSize>
    <SupportMinimumSize>10</SupportMinimumSize>
    <DynamicSupportWidth>
      <GenerateDynamicSupport>true</GenerateDynamicSupport>
      <MinimumLengthInMicron>2500</MinimumLengthInMicron>
      <WidthGrowthSize>1</WidthGrowthSize>
    </DynamicSupportWidth>
  </SupportSetting>
</CindoraSettings>
)";

// A closed torus of 2 * around * tube triangles, wound outwards.
QByteArray RingObj(int around, int tube, int& faces)
{
    QByteArray out;
    const double R = 2.0, r = 0.8, pi = 3.14159265358979;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * pi * i / around, v = 2 * pi * j / tube;
            out += "v " + QByteArray::number((R + r * std::cos(v)) * std::cos(u), 'f', 6) + ' ' +
                   QByteArray::number((R + r * std::cos(v)) * std::sin(u), 'f', 6) + ' ' +
                   QByteArray::number(r * std::sin(v), 'f', 6) + '\n';
        }
    faces = 0;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const int a = i * tube + j + 1, b = ((i + 1) % around) * tube + j + 1;
            const int c = ((i + 1) % around) * tube + (j + 1) % tube + 1, d = i * tube + (j + 1) % tube + 1;
            out += "f " + QByteArray::number(a) + ' ' + QByteArray::number(b) + ' ' + QByteArray::number(c) + '\n';
            out += "f " + QByteArray::number(a) + ' ' + QByteArray::number(c) + ' ' + QByteArray::number(d) + '\n';
            faces += 2;
        }
    return out;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int Find(const QStringList& lines, const QString& text, int from = 0)
{
    for (int i = qMax(0, from); i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

// Runs a judge; its standard output, or a null string when it did not end with code 0.
QString Judge(const QString& program, const QStringList& arguments, QString* error = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAllStandardError());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Share of the picture's pixels that differ from its top-left corner (the background).
double ModelShare(const QImage& picture)
{
    if (picture.isNull())
        return 0;
    const QRgb background = picture.pixel(0, 0);
    long long other = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            other += picture.pixel(x, y) != background;
    return double(other) / (double(picture.width()) * picture.height());
}

} // namespace

TEST(PrintMilestone, OpenPrintResinAndStlJobsGoBackAndQuit)
{
    App();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (mwtest::JudgesRequired())
            FAIL() << "no test display";
        GTEST_SKIP() << "needs the test display";
    }
    for (const char* judge : {"/usr/bin/python3", "identify"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(judge)).isEmpty() &&
            !QFileInfo(QString::fromLatin1(judge)).isExecutable())
            MW_SKIP_WITHOUT_JUDGE(judge);
    if (QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty())
        MW_SKIP_WITHOUT_JUDGE("bsdtar");

    QTemporaryDir run;
    ASSERT_TRUE(run.isValid());
    const QDir dir(run.path());
    for (const char* folder : {"app", "jobs", "stl", "model", "slices"})
        ASSERT_TRUE(dir.mkpath(QString::fromLatin1(folder)));
    ASSERT_TRUE(WriteFile(dir.filePath("app/printers.xml"), kCatalogue));
    ASSERT_TRUE(WriteFile(dir.filePath("app/CindoraPrintSetting.xml"), kPrintSettings));
    int faces = 0;
    const QString ring = dir.filePath("model/ring.obj");
    ASSERT_TRUE(WriteFile(ring, RingObj(48, 24, faces)));

    // The bundled configuration with the log in the run folder and the driver as sixth plug-in.
    for (const char* name : {"veskaro_ui.cfg", "veskaro_misc.cfg", "veskaro_help.html"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESKARO_BIN_DIR "/") + name, dir.filePath(name)));
    QString config = ReadText(QStringLiteral(VESKARO_BIN_DIR "/veskaro.cfg"));
    ASSERT_TRUE(config.contains("<plugin>libsharespace</plugin>"));
    config.replace("<path>veskaro.log</path>", "<path>" + dir.filePath("veskaro.log") + "</path>");
    config.replace("<uisettings>veskaro_ui.cfg", "<uisettings>" + dir.filePath("veskaro_ui.cfg"));
    config.replace("<helpfile>veskaro_help.html", "<helpfile>" + dir.filePath("veskaro_help.html"));
    config.replace("<miscsettings>veskaro_misc.cfg", "<miscsettings>" + dir.filePath("veskaro_misc.cfg"));
    config.replace("<plugin>libsharespace</plugin>", "<plugin>libsharespace</plugin><plugin>printroaddriver</plugin>");
    ASSERT_TRUE(WriteFile(dir.filePath("veskaro.cfg"), config.toUtf8()));

    QProcess veskaro;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), run.path());
    // The driver's compiled shaders are shared with the other runs of the program.
    if (!environment.contains(QStringLiteral("MESA_SHADER_CACHE_DIR")))
        environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), QStringLiteral(MW_BINARY_DIR "/tests/mesa-shader-cache"));
    environment.insert("PRINT_DRIVER_DIR", run.path());
    veskaro.setProcessEnvironment(environment);
    veskaro.setWorkingDirectory(run.path());
    veskaro.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    veskaro.start(QStringLiteral(VESKARO_PROGRAM), {"--config", dir.filePath("veskaro.cfg"), ring});
    ASSERT_TRUE(veskaro.waitForStarted(30000));
    const bool finished = veskaro.waitForFinished(300000);
    if (!finished) {
        veskaro.kill();
        veskaro.waitForFinished(10000);
    }
    const QString output = QString::fromLocal8Bit(veskaro.readAll());
    const QStringList log = ReadText(dir.filePath("veskaro.log")).split('\n', Qt::SkipEmptyParts);
    const std::string shown = log.join('\n').toStdString() + "\n--- output ---\n" + output.right(4000).toStdString();
    ASSERT_TRUE(finished) << shown;
    EXPECT_EQ(veskaro.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(veskaro.exitCode(), 0) << shown;
    std::cout << "application run: " << clock.elapsed() / 1000.0 << " s\n";

    // The road, step by step, each after the one before.
    EXPECT_LT(Find(log, "driver failed"), 0) << shown;
    EXPECT_LT(Find(log, "answer=none"), 0) << "an unexpected dialog\n" << shown;
    const QString faceText = QString::number(faces);
    const QStringList road = {
        "driver step model loaded",
        "driver edit faces=" + faceText,
        "driver step 3D Print",
        "driver dialog \"Checking for printability might take a while!\" buttons=[Skip checks|Continue] answer=Continue",
        "driver step print workspace",
        "driver print printer=Quarvel/Cindora shown=print",
        // The panel and the settings are drawn inside the main window.
        "driver print panels windows=0 shown=2",
        // Named after the model, in the model's folder.
        "/ring filter=\"Quarvel Cindora (.tar.gz) (*);;\" chosen=" + dir.filePath("jobs/ring.tar.gz"),
        "driver step resin job",
        "driver resin job done layer=50",
        "chosen=" + dir.filePath("stl/ring.stl"),
        "driver step stl job",
        "driver stl job done faces=" + faceText,
        "driver step back",
        "driver back panels windows=0 shown=0",
        "driver back faces=" + faceText + " loaded=1",
        "driver closing",
        "Application closing",
        "Uninitializing the application services",
    };
    int at = -1;
    for (const QString& text : road) {
        const int found = Find(log, text, at + 1);
        ASSERT_GT(found, at) << "missing in order: " << text.toStdString() << "\n" << shown;
        at = found;
    }

    // The resin job left its archive alone: layer pictures numbered without gaps, each the
    // printer's 1280 x 800 in two colours, and settings that are JSON.
    EXPECT_EQ(QDir(dir.filePath("jobs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"ring.tar.gz"});
    static const char* const script =
        "import sys, tarfile, json, os\n"
        "t = tarfile.open(sys.argv[1])\n"
        "for m in t.getmembers():\n"
        "    base = os.path.basename(m.name)\n"
        "    if not m.isfile(): continue\n"
        "    if base == 'printsettings':\n"
        "        s = json.load(t.extractfile(m))['Settings']\n"
        "        print('settings', s['LayerThicknessMicrons'], s['JobName'])\n"
        "    elif base.startswith('slice_') and base.endswith('.png'):\n"
        "        open(os.path.join(sys.argv[2], base), 'wb').write(t.extractfile(m).read())\n"
        "        print('slice', base)\n"
        "    else:\n"
        "        print('other', m.name)\n";
    QString error;
    const QStringList listing =
        Judge("/usr/bin/python3", {"-c", script, dir.filePath("jobs/ring.tar.gz"), dir.filePath("slices")}, &error)
            .split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(listing.isEmpty()) << error.toStdString();
    QSet<int> layers;
    QStringList settings;
    for (const QString& line : listing) {
        if (line.startsWith("slice slice_"))
            layers << line.mid(12, line.size() - 16).toInt();
        else if (line.startsWith("settings "))
            settings << line;
    }
    ASSERT_EQ(settings.size(), 1) << listing.join('\n').toStdString();
    EXPECT_EQ(settings[0], "settings 50 ring-By-Quarvel-Veskaro");
    ASSERT_GT(layers.size(), 10) << listing.join('\n').toStdString();
    for (int i = 1; i <= layers.size(); ++i)
        EXPECT_TRUE(layers.contains(i)) << "slice_" << i << ".png";
    QStringList pictures = QDir(dir.filePath("slices")).entryList({"slice_*.png"}, QDir::Files);
    QStringList paths;
    for (const QString& name : pictures)
        paths << dir.filePath("slices/" + name);
    const QStringList facts = Judge("identify", QStringList{"-format", "%f %w %h %k\n"} + paths, &error)
                                  .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(facts.size(), paths.size()) << error.toStdString();
    int twoColoured = 0;
    for (const QString& line : facts) {
        const QStringList f = line.split(' ');
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        EXPECT_EQ(f[1] + "x" + f[2], "1280x800") << line.toStdString();
        EXPECT_LE(f[3].toInt(), 2) << line.toStdString();
        twoColoured += f[3].toInt() == 2;
    }
    EXPECT_GT(twoColoured, layers.size() / 2) << "the ring's cross-sections are in the layers";

    // The STL job: a binary STL of the ring's faces.
    const QString stl = dir.filePath("stl/ring.stl");
    EXPECT_EQ(QFileInfo(stl).size(), 84 + 50 * qint64(faces));
    QFile stlFile(stl);
    ASSERT_TRUE(stlFile.open(QIODevice::ReadOnly));
    const QByteArray head = stlFile.read(84);
    ASSERT_EQ(head.size(), 84);
    quint32 count = 0;
    memcpy(&count, head.constData() + 80, 4);
    EXPECT_EQ(count, quint32(faces));

    // The model on the edit canvas before the road and again after Back.
    for (const char* name : {"edit.png", "back.png"}) {
        SCOPED_TRACE(name);
        const QImage picture(dir.filePath(name));
        ASSERT_FALSE(picture.isNull());
        // Back shows the model on the edit canvas again.
        EXPECT_GT(ModelShare(picture), 0.005);
        EXPECT_LT(ModelShare(picture), 0.9);
    }
}
