// Every resource the code names exists in the compiled resources and loads: the ":/..." paths
// of the sources (string literals, style sheets, forms), the fonts loaded by file name, the
// icon names that the icon provider turns into ":/images/<name>_normal.png" and "_active.png",
// and the pictures the bundled configuration names. Pictures are checked by structure: not
// blank, an @2x form at twice the size, hover forms that differ from the normal ones, cursors
// drawn at their hot spots.
#include "GuiApp.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/toolbutton.h"
#include "tests/OutsideJudge.h"

#include <QColor>
#include <algorithm>
#include <functional>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>

namespace {

namespace UI = Quarvel::Halvestra::UI;

// Resource path -> the first source file that names it.
using References = std::map<QString, QString>;

QString Relative(const QString& path)
{
    return QDir(QStringLiteral(MW_SOURCE_DIR)).relativeFilePath(path);
}

void Scan(const QString& folder, const QStringList& filters, const QRegularExpression& pattern,
          const std::function<void(const QRegularExpressionMatch&, const QString&)>& found)
{
    QDirIterator it(folder, filters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext())
            found(matches.next(), Relative(path));
    }
}

const QStringList kSourceFiles{QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"),
                               QStringLiteral("*.css"), QStringLiteral("*.inc"), QStringLiteral("*.qss")};

// Full resource paths, quoted or not (style sheets and forms name them bare).
References NamedPaths()
{
    References refs;
    const QRegularExpression path(QStringLiteral(R"(:/([A-Za-z][A-Za-z0-9_@./-]*\.(png|gif|jpg|svg|css|stl|txt)))"));
    Scan(QStringLiteral(MW_SOURCE_DIR "/src"), kSourceFiles, path, [&](const QRegularExpressionMatch& m, const QString& file) {
        refs.emplace(QStringLiteral(":/") + m.captured(1), file);
    });
    return refs;
}

// Names the icon provider resolves: tool-bar and panel icon names, with or without ".png".
References IconNames()
{
    References refs;
    const QRegularExpression name(QStringLiteral(R"("((?:ap|tp)_[A-Za-z0-9_]+)(\.png)?")"));
    Scan(QStringLiteral(MW_SOURCE_DIR "/src"), kSourceFiles, name, [&](const QRegularExpressionMatch& m, const QString& file) {
        const QString base = QStringLiteral(":/images/") + m.captured(1);
        if (!m.captured(2).isEmpty()) {
            refs.emplace(base + QStringLiteral(".png"), file);
        } else if (!m.captured(1).endsWith(QLatin1String("_normal"))) {
            refs.emplace(base + QStringLiteral("_normal.png"), file);
            refs.emplace(base + QStringLiteral("_active.png"), file);
        }
    });
    return refs;
}

// Font files the code loads from ":/fonts/" by name.
References FontNames()
{
    References refs;
    const QRegularExpression name(QStringLiteral(R"re("([A-Za-z0-9_-]+\.(?:otf|ttf))")re"));
    Scan(QStringLiteral(MW_SOURCE_DIR "/src"), kSourceFiles, name, [&](const QRegularExpressionMatch& m, const QString& file) {
        refs.emplace(QStringLiteral(":/fonts/") + m.captured(1), file);
    });
    return refs;
}

// Pictures named by the configuration bundled beside the program: resource paths load from
// the resources, other names are files beside the configuration.
References ConfiguredPictures(QStringList* besideFiles)
{
    References refs;
    const QRegularExpression picture(QStringLiteral(R"([>"'=\s]((?::/)?[A-Za-z0-9_@./-]+\.(?:png|gif|jpg|jpeg|svg))\s*[<"'])"));
    Scan(QStringLiteral(MW_SOURCE_DIR "/samples"),
         {QStringLiteral("*.cfg"), QStringLiteral("*.xml"), QStringLiteral("*.html")}, picture,
         [&](const QRegularExpressionMatch& m, const QString& file) {
             const QString name = m.captured(1);
             if (name.startsWith(QLatin1String(":/")))
                 refs.emplace(name, file);
             else
                 besideFiles->append(QStringLiteral(MW_SOURCE_DIR "/samples/") + name);
         });
    return refs;
}

bool Blank(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                return false;
    return true;
}

QString AtTwice(const QString& path)
{
    return path.left(path.size() - 4) + QStringLiteral("@2x") + path.right(4);
}

class Pictures : public ::testing::Test
{
protected:
    // A screen of twice the density, so that icons pick the @2x forms.
    static void SetUpTestSuite()
    {
        qputenv("QT_SCALE_FACTOR", "2");
        // As the program sets it.
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
        EnsureGuiApplication();
    }
};

TEST_F(Pictures, IconsTakeTheTwiceSizedFormsOnADenseScreen)
{
    ASSERT_EQ(qApp->devicePixelRatio(), 2);
    const QIcon byPath(QStringLiteral(":/images/tp_orbit_normal.png"));
    const QIcon byName = UI::QtViewKit::Instance()->CreateIcon(QStringLiteral("ap_delete"));
    const QIcon button = UI::ToolButton::CreateToolButtonIcon(QStringLiteral(":/images/ap_3dp_normal.png"),
                                                              QStringLiteral(":/images/ap_3dp_active.png"));
    for (const QIcon& icon : {byPath, byName, button}) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active}) {
            const QPixmap pixmap = icon.pixmap(QSize(24, 24), mode, QIcon::On);
            EXPECT_EQ(pixmap.size(), QSize(48, 48)) << mode;
            EXPECT_EQ(pixmap.devicePixelRatio(), 2) << mode;
        }
    }
}

TEST_F(Pictures, TheScanFindsWhatTheCodeNames)
{
    // Guards the scan itself: a pattern that matched nothing would pass every later case.
    const References paths = NamedPaths();
    for (const char* known : {":/images/sysReset.png", ":/images/Cursors/SWLasso-add.png", ":/images/loader-16x16.gif",
                              ":/images/down_arrow.png", ":/qss/libviewkit.css"})
        EXPECT_EQ(paths.count(QString::fromLatin1(known)), 1u) << known;
    const References icons = IconNames();
    for (const char* known : {":/images/ap_delete_active.png", ":/images/tp_undo_normal.png",
                              ":/images/ap_3dpsettings_normal.png", ":/images/ap_back_normal.png"})
        EXPECT_EQ(icons.count(QString::fromLatin1(known)), 1u) << known;
    EXPECT_GT(paths.size() + icons.size(), 150u);
}

TEST_F(Pictures, EveryNamedResourceLoads)
{
    QStringList beside;
    References all = NamedPaths();
    for (const auto& ref : IconNames())
        all.insert(ref);
    for (const auto& ref : ConfiguredPictures(&beside))
        all.insert(ref);
    const References fonts = FontNames();
    EXPECT_FALSE(fonts.empty());
    for (const auto& [path, where] : fonts) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && QFontDatabase::addApplicationFontFromData(file.readAll()) >= 0)
            << path.toStdString() << " named in " << where.toStdString();
    }

    for (const auto& [path, where] : all) {
        SCOPED_TRACE((path + QStringLiteral(" named in ") + where).toStdString());
        if (path.endsWith(QLatin1String(".gif"))) {
            QMovie movie(path);
            if (!movie.isValid() || !movie.jumpToFrame(0)) {
                ADD_FAILURE() << "does not load";
                continue;
            }
            EXPECT_GT(movie.frameCount(), 1) << "an animation";
            EXPECT_FALSE(Blank(movie.currentImage()));
        } else if (path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".jpg"))) {
            QImageReader reader(path);
            const QImage image = reader.read();
            if (image.isNull()) {
                ADD_FAILURE() << "does not load: " << reader.errorString().toStdString();
                continue;
            }
            EXPECT_FALSE(Blank(image));
            if (path.startsWith(QLatin1String(":/images/"))) {
                const QImage twice = QImageReader(AtTwice(path)).read();
                EXPECT_FALSE(twice.isNull()) << "no @2x form";
                EXPECT_EQ(twice.size(), image.size() * 2);
            }
        } else {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.size() > 0) << "does not load";
        }
    }
    for (const QString& file : beside)
        EXPECT_FALSE(QImageReader(file).read().isNull()) << file.toStdString();
}

TEST_F(Pictures, HoverFormsDifferFromNormalForms)
{
    const struct
    {
        const char* normal;
        const char* hover;
    } pairs[] = {
        {":/images/ap_delete_normal.png", ":/images/ap_delete_active.png"},
        {":/images/tp_undo_normal.png", ":/images/tp_undo_active.png"},
        {":/images/sys_minimize_18.png", ":/images/sys_minimize_hover_18.png"},
        {":/images/sys_close_18.png", ":/images/sys_close_hover_18.png"},
        {":/images/sysReset.png", ":/images/sysResetHilite.png"},
        {":/images/sysClose.png", ":/images/sysCloseHilite.png"},
        {":/images/cloud_normal.png", ":/images/cloud_highlight.png"},
    };
    for (const auto& pair : pairs) {
        const QImage normal(QString::fromLatin1(pair.normal));
        const QImage hover(QString::fromLatin1(pair.hover));
        ASSERT_FALSE(normal.isNull()) << pair.normal;
        ASSERT_EQ(normal.size(), hover.size()) << pair.hover;
        EXPECT_NE(normal, hover) << pair.hover;
        // The same drawing in another colour: the same pixels are covered.
        int covered = 0, differ = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x) {
                const bool a = qAlpha(normal.pixel(x, y)) > 128, b = qAlpha(hover.pixel(x, y)) > 128;
                covered += a;
                differ += a != b;
            }
        EXPECT_LE(differ, covered / 4) << pair.hover;
    }
    // The hover pictures of the window buttons lie on a coloured background: they are light.
    const QImage hover(QStringLiteral(":/images/sys_close_hover_18.png"));
    EXPECT_GT(QColor(hover.pixel(9, 9)).lightness(), 200);
}

TEST_F(Pictures, CursorsAreDrawnAtTheirHotSpots)
{
    // The hot spots the tools give their cursors.
    const struct
    {
        const char* name;
        int x, y;
    } cursors[] = {
        {"SWCrosshair", 14, 11},   {"SWZoom", 14, 11},         {"SWHover", 14, 11},
        {"SWLookAt", 14, 11},      {"SWLook", 15, 15},         {"SWOrbit", 15, 15},
        {"SWPan", 15, 15},         {"SWFacepicker", 15, 15},   {"SWBrush", 15, 15},
        {"SWBrush-subtract", 15, 15}, {"SWSelSmart", 15, 15},  {"SWLasso", 3, 31},
        {"SWLasso-add", 3, 31},    {"SWLasso-subtract", 3, 31}, {"SWMarquee", 7, 7},
        {"SWMarquee-add", 7, 7},   {"SWMarquee-subtract", 7, 7}, {"SWUnavailable", 1, 1},
    };
    for (const auto& c : cursors) {
        const QImage image = QImage(QStringLiteral(":/images/Cursors/%1.png").arg(QLatin1String(c.name)))
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(32, 32)) << c.name;
        // The dark mark itself, or its light outline, within a pixel of the hot spot.
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint p(c.x + dx, c.y + dy);
                if (image.rect().contains(p) && qAlpha(image.pixel(p)) > 200)
                    darkest = std::min(darkest, QColor(image.pixel(p)).lightness());
            }
        EXPECT_LT(darkest, 128) << c.name << ": nothing dark at the hot spot";
    }
}

TEST_F(Pictures, AnimationsAreReadableGifs)
{
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (identify.isEmpty())
        MW_SKIP_WITHOUT_JUDGE("identify (ImageMagick)");
    for (const char* name : {"loader-16x16.gif", "loader-24x24.gif"}) {
        const QString file = QStringLiteral(MW_BINARY_DIR "/src/app/libuiresources/pictures/images/") + QLatin1String(name);
        QProcess judge;
        judge.start(identify, {QStringLiteral("-format"), QStringLiteral("%m %w %h\n"), file});
        ASSERT_TRUE(judge.waitForFinished(60000));
        ASSERT_EQ(judge.exitCode(), 0) << judge.readAllStandardError().toStdString();
        const QStringList frames = QString::fromLatin1(judge.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString side = QString::fromLatin1(name).section(QLatin1Char('-'), 1).section(QLatin1Char('x'), 0, 0);
        EXPECT_GT(frames.size(), 1) << name;
        for (const QString& frame : frames)
            EXPECT_EQ(frame, QStringLiteral("GIF %1 %1").arg(side)) << name;
    }
}

} // namespace
