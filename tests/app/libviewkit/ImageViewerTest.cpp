#include "app/libviewkit/imagedecodelimits.h"
#include "app/libviewkit/imageviewer.h"
#include "app/libviewkit/imageviewertoolbar.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <QScrollBar>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QString Photo(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    return path;
}

void Release(QWidget* w, int key)
{
    QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QColor Centre(const QLabel* label)
{
    const QImage image = label->pixmap() ? label->pixmap()->toImage() : QImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

} // namespace

TEST(ImageDecodeLimits, RefusesOversizedAndBrokenFiles)
{
    QTemporaryDir dir;
    const QString good = Photo(dir, "good.jpg", QSize(400, 300), Qt::red);
    EXPECT_EQ(ImageDecodeLimits::Decode(good).size(), QSize(400, 300));
    EXPECT_EQ(ImageDecodeLimits::Decode(good, QSize(100, 100)).size(), QSize(100, 75));
#ifdef MW_TEST_AIDS
    ImageDecodeLimits::SetMaxPixels(400 * 300 - 1);
    EXPECT_TRUE(ImageDecodeLimits::Decode(good).isNull());
    ImageDecodeLimits::SetMaxPixels(ImageDecodeLimits::DEFAULT_MAX_PIXELS);
    ImageDecodeLimits::SetMaxFileBytes(10);
    EXPECT_TRUE(ImageDecodeLimits::Decode(good).isNull());
    ImageDecodeLimits::SetMaxFileBytes(ImageDecodeLimits::DEFAULT_MAX_FILE_BYTES);
#endif

    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A header that claims 60000 x 60000 pixels is refused before decoding.
    QByteArray huge = bytes;
    const int sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0xEA);
    huge[sof + 6] = char(0x60);
    huge[sof + 7] = char(0xEA);
    huge[sof + 8] = char(0x60);
    const struct { const char* name; QByteArray data; } broken[] = {
        {"huge.jpg", huge}, {"cut.jpg", bytes.left(bytes.size() / 3)}, {"noise.jpg", QByteArray(500, 'x')},
        {"empty.jpg", QByteArray()},
    };
    for (const auto& b : broken) {
        QFile out(dir.filePath(b.name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(b.data);
        out.close();
        const QImage image = ImageDecodeLimits::Decode(out.fileName());
        EXPECT_TRUE(image.isNull() || image.size() == QSize(400, 300)) << b.name;
        if (QByteArray(b.name) != "cut.jpg") {
            EXPECT_TRUE(image.isNull()) << b.name;
        }
    }
    EXPECT_TRUE(ImageDecodeLimits::Decode(dir.filePath("missing.jpg")).isNull());
}

TEST(ImageViewer, ScaleLimitsOfAPhoto)
{
    QTemporaryDir dir;
    ImageViewer viewer;
    viewer.SetImage(Photo(dir, "big.jpg", QSize(4000, 3000), Qt::gray));
    EXPECT_NEAR(viewer.GetMinScale(), 200.0 / 3000, 1e-9);
    EXPECT_NEAR(viewer.GetMaxScale(), 2.88675, 1e-4);
    EXPECT_NEAR(viewer.ValidateScale(5.0), viewer.GetMaxScale(), 1e-9);
    EXPECT_NEAR(viewer.ValidateScale(0.01), viewer.GetMinScale(), 1e-9);
    EXPECT_DOUBLE_EQ(viewer.ValidateScale(1.25), 1.25);
    viewer.SetImage(Photo(dir, "small.jpg", QSize(150, 100), Qt::gray));
    EXPECT_NEAR(viewer.GetMinScale(), 1.0, 1e-9);
    EXPECT_NEAR(viewer.GetMaxScale(), 81.65, 0.01);
}

TEST(ImageViewer, ZoomRequestsDuringARunFoldIntoOne)
{
    QTemporaryDir dir;
    ImageViewer viewer;
    viewer.SetImage(Photo(dir, "a.jpg", QSize(400, 300), Qt::red));
    QSignalSpy scaled(&viewer, &ImageViewer::ImageScaled);
    viewer.ScaleImage(1.25);
    viewer.ScaleImage(1.25);
    viewer.ScaleImage(1.25);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaled.count() == 2 && !viewer.IsScaling(); }, 5000));
    EXPECT_DOUBLE_EQ(scaled.at(0).at(0).toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(scaled.at(1).at(0).toDouble(), 1.5625);
    EXPECT_NEAR(viewer.CurrentScale(), 1.953125, 1e-9);
    EXPECT_EQ(viewer.PictureLabel()->pixmap()->size(), QSize(781, 586));
}

TEST(ImageViewer, ModalViewerFitsZoomsStepsAndSurvivesAnUnreadablePhoto)
{
    QTemporaryDir dir;
    const QList<QString> paths{Photo(dir, "1.jpg", QSize(800, 600), Qt::red),
                               Photo(dir, "2.jpg", QSize(600, 800), Qt::green),
                               dir.filePath("3.jpg")};
    QFile corrupt(paths[2]);
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("not a photo");
    corrupt.close();

    QWidget page;
    ImageViewerCreator creator(&page);
    ImageViewer* viewer = creator.CreateImageViewer(false);
    EXPECT_EQ(creator.CreateImageViewer(true), viewer);
    creator.SetImage(paths, 0);
    QLabel* picture = viewer->PictureLabel();
    auto* area = viewer->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    ASSERT_NE(area, nullptr);

    // Each result of a scaling run takes the next step, answered from the event loop.
    int step = 0;
    double fit = 0;
    QStringList failures;
    auto check = [&](bool ok, const char* what) {
        if (!ok)
            failures << QString::fromLatin1(what);
    };
    QObject::connect(viewer, &ImageViewer::ImageScaled, viewer, [&](double factor) {
        QTimer::singleShot(0, viewer, [&, factor] {
            switch (step++) {
            case 0: { // fitted into the scroll area less its two bars and 2 pixels each way
                fit = viewer->CurrentScale();
                const double w = area->width() - (area->verticalScrollBar()->width() + 2);
                const double h = area->height() - (area->horizontalScrollBar()->height() + 2);
                check(std::abs(fit - std::min(w / 800.0, h / 600.0)) < 1e-9, "fit factor");
                const QSize shown = picture->pixmap()->size();
                check(std::abs(shown.width() - 800 * fit) <= 1 && std::abs(shown.height() - 600 * fit) <= 1,
                      "fitted picture");
                check(Near(Centre(picture), Qt::red), "first photo shown");
                check(!viewer->ToolBar()->IsPrevImageButtonEnabled(), "no previous on the first photo");
                Release(viewer, Qt::Key_Plus);
                break;
            }
            case 1:
                check(std::abs(factor - 1.25) < 1e-9 && std::abs(viewer->CurrentScale() - fit * 1.25) < 1e-9, "zoom in");
                Release(viewer, Qt::Key_Period);
                break;
            case 2:
                check(viewer->CurrentIndex() == 1 && Near(Centre(picture), Qt::green), "next photo");
                Release(viewer, Qt::Key_O);
                break;
            case 3:
                check(picture->pixmap()->size() == QSize(600, 800), "original size");
                Release(viewer, Qt::Key_Period);
                break;
            case 4: // the unreadable photo: no picture, the mark cleared, the message shown
                check(factor == 0 && !viewer->IsScaling(), "unreadable run ends");
                check(picture->text() == QStringLiteral("Photo file not found."), "message shown");
                Release(viewer, Qt::Key_F);
                break;
            case 5:
                check(factor == 0 && !viewer->IsScaling(), "fit of an unreadable photo ends");
                Release(viewer, Qt::Key_Comma);
                break;
            case 6:
                check(viewer->CurrentIndex() == 1 && Near(Centre(picture), Qt::green), "back to a readable photo");
                viewer->accept();
                break;
            default: break;
            }
        });
    });
    QTimer::singleShot(20000, viewer, [&] {
        failures << QStringLiteral("timed out at step %1").arg(step);
        viewer->reject();
    });
    const int result = viewer->exec();
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(step, 7);
    // Hidden: the list and the picture are dropped.
    EXPECT_EQ(picture->pixmap() ? picture->pixmap()->isNull() : true, true);
    EXPECT_TRUE(viewer->GetCurrentImagePath().isEmpty());
}

TEST(ImageViewerToolBar, ButtonsAndKeys)
{
    QWidget parent;
    ImageViewerToolBar bar(&parent);
    QSignalSpy zoomIn(&bar, &ImageViewerToolBar::ZoomIn);
    qRegisterMetaType<Qt::Key>("Qt::Key");
    QSignalSpy keys(&bar, &ImageViewerToolBar::KeyReleased);
    auto* button = bar.findChild<QToolButton*>(QStringLiteral("zoom_in_button"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(zoomIn.count(), 1);
    bar.EnableZoomInButton(false);
    button->click();
    EXPECT_EQ(zoomIn.count(), 1);
    EXPECT_FALSE(bar.IsZoomInButtonEnabled());
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier);
    QApplication::sendEvent(&bar, &key);
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0).at(0).toInt(), int(Qt::Key_F));
    EXPECT_TRUE(key.isAccepted());
}
