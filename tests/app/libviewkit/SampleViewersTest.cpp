#include "app/libviewkit/imagedecodelimits.h"
#include "app/libviewkit/sampleinnertooltip.h"
#include "app/libviewkit/samplesvgviewer.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QString Svg(const QTemporaryDir& dir, const char* name, const char* text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

const char* const DRAWING =
    "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='25'><rect width='50' height='25' "
    "fill='#ff0000'/></svg>";

QSize Shown(const SampleSvgViewer& v)
{
    const QPixmap* p = v.PictureLabel()->pixmap();
    return p ? p->size() : QSize();
}

} // namespace

TEST(SampleSvgViewer, RendersZoomsAndKeepsThePictureOnBadInput)
{
    QTemporaryDir dir;
    const QString drawing = Svg(dir, "a.svg", DRAWING);
    SampleSvgViewer viewer;
    viewer.ScaleImage(1.2); // nothing shown yet: nothing happens
    EXPECT_EQ(Shown(viewer), QSize());
    viewer.SetImage(drawing, QSize(200, 100));
    EXPECT_EQ(Shown(viewer), QSize(200, 100));
    EXPECT_EQ(viewer.PictureLabel()->pixmap()->toImage().pixelColor(100, 50), QColor(Qt::red));
    viewer.OnZoomIn();
    EXPECT_EQ(Shown(viewer), QSize(240, 120));
    EXPECT_EQ(viewer.RenderedSize(), QSize(240, 120));
    QKeyEvent minus(QEvent::KeyRelease, Qt::Key_Minus, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &minus);
    EXPECT_EQ(Shown(viewer), QSize(192, 96));

#ifdef MW_TEST_AIDS
    // Above the cap nothing is rendered and the picture stays.
    ImageDecodeLimits::SetMaxPixels(192 * 96);
    viewer.OnZoomIn();
    EXPECT_EQ(Shown(viewer), QSize(192, 96));
    ImageDecodeLimits::SetMaxPixels(ImageDecodeLimits::DEFAULT_MAX_PIXELS);
#endif
    EXPECT_TRUE(viewer.RenderSvgToImage(QSize(0, 10)).isNull());
    EXPECT_TRUE(viewer.RenderSvgToImage(QSize(100000, 100000)).isNull());

    viewer.SetImage(Svg(dir, "bad.svg", "<svg><unclosed"), QSize(100, 100));
    EXPECT_EQ(Shown(viewer), QSize(192, 96));
    EXPECT_TRUE(viewer.CurrentFile().endsWith(QStringLiteral("bad.svg")));

    viewer.SetImage(drawing, QSize(-1, -1)); // the drawing's own size
    EXPECT_EQ(Shown(viewer), QSize(50, 25));

    QScrollBar bar(Qt::Horizontal);
    bar.setRange(0, 1000);
    bar.setPageStep(100);
    bar.setValue(50);
    viewer.AdjustScrollBar(&bar, 1.2);
    EXPECT_EQ(bar.value(), 70);
}

TEST(SampleSvgViewer, CancelledFileDialogChangesNothing)
{
    QTemporaryDir dir;
    SampleSvgViewer viewer;
    viewer.SetImage(Svg(dir, "a.svg", DRAWING), QSize(80, 40));
    bool answered = false;
    QTimer::singleShot(50, &viewer, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answered = true;
            QMetaObject::invokeMethod(modal, "reject");
        }
    });
    QKeyEvent o(QEvent::KeyRelease, Qt::Key_O, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &o);
    EXPECT_TRUE(answered);
    EXPECT_EQ(Shown(viewer), QSize(80, 40));
}

TEST(SampleInnerTooltip, FormAndSizeLimits)
{
    SampleInnerTooltip panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("SampleInnerTooltip"));
    EXPECT_EQ(panel.minimumSize(), QSize(400, 250));
    EXPECT_EQ(panel.maximumSize(), QSize(1028, 834));
    auto* picture = panel.findChild<QLabel*>(QStringLiteral("label_picture"));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->pixmap(), nullptr);
    EXPECT_FALSE(picture->pixmap()->isNull());
    auto* text = panel.findChild<QLabel*>(QStringLiteral("label_text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("advanced part of the tooltip")));
    panel.resize(100, 100);
    EXPECT_EQ(panel.size(), QSize(400, 250));
}
