#include "app/libviewkit/imagewidget_p.h"

#include <QPropertyAnimation>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

class Photo : public ImageWidget
{
public:
    Photo()
    {
        d_ptr->maskOffsetAnimation->setDuration(10);
        d_ptr->maskOpacityAnimation->setDuration(10);
    }
    ImageWidgetPrivate& d() { return *d_ptr; }
    QImage Picture()
    {
        QImage image(size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
};

QImage Solid(QColor colour)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(ImageWidget, FrameShadowAndPicture)
{
    Photo w;
    w.SetImage(Solid(Qt::red), QStringLiteral("p1"));
    EXPECT_EQ(w.ImageSize(), QSize(10, 10));
    EXPECT_EQ(w.ImageDisplaySize(), QSize(0, 0));
    w.resize(100, 80);
    w.show();
    EXPECT_EQ(w.Id(), QStringLiteral("p1"));
    EXPECT_EQ(w.PictureRect(), QRect(6, 6, 87, 67));
    EXPECT_EQ(w.d().frameRect, QRect(2, 2, 95, 75));
    EXPECT_EQ(w.ImageDisplaySize(), QSize(87, 67));
    const QImage picture = w.Picture();
    EXPECT_EQ(picture.pixelColor(50, 40), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(3, 40), QColor(Qt::white));
    // The shadow: faint neutral grey rings outside the frame, none inside the picture's reach.
    for (const QPoint p : {QPoint(50, 0), QPoint(50, 1), QPoint(0, 40), QPoint(98, 40), QPoint(50, 78)}) {
        const QColor c = picture.pixelColor(p);
        EXPECT_GT(c.alpha(), 0) << p.x() << "," << p.y();
        EXPECT_LT(c.alpha(), 200) << p.x() << "," << p.y();
        EXPECT_EQ(c.red(), c.green()) << p.x() << "," << p.y();
        EXPECT_LE(c.red(), 200) << p.x() << "," << p.y();
    }
    // A new picture at the same size keeps the old display picture.
    w.SetImage(Solid(Qt::blue), QStringLiteral("p2"));
    w.resize(100, 80);
    EXPECT_EQ(w.Picture().pixelColor(50, 40), QColor(Qt::red));
    w.resize(120, 80);
    EXPECT_EQ(w.Picture().pixelColor(50, 40), QColor(Qt::blue));
}

TEST(ImageWidget, FadingRewritesAlphaOnly)
{
    Photo w;
    QImage source = Solid(Qt::green);
    for (int y = 0; y < 10; ++y)
        source.setPixelColor(0, y, Qt::transparent);
    w.SetImage(source, QString());
    w.SetOpacity(0.3); // before the first resize: stored only
    w.resize(100, 80);
    w.show();
    w.SetOpacity(0.5);
    QImage picture = w.Picture();
    EXPECT_EQ(picture.pixelColor(50, 40).alpha(), 127);
    EXPECT_EQ(picture.pixelColor(3, 40).alpha(), 127);
    // Transparent source pixels become black at the faded alpha.
    w.SetOpacity(1.0);
    picture = w.Picture();
    EXPECT_EQ(picture.pixelColor(6, 40), QColor(0, 0, 0, 255));
    // A size change rebuilds the picture at full alpha: transparent again until the next fade.
    w.resize(101, 80);
    EXPECT_EQ(w.Picture().pixelColor(6, 40).alpha(), 0);
}

TEST(ImageWidget, ProgressMask)
{
    Photo w;
    w.SetImage(Solid(Qt::black), QString());
    w.resize(100, 80);
    w.show();
    QSignalSpy opaque(&w, &ImageWidget::MaskOpacityFullySet);
    QSignalSpy full(&w, &ImageWidget::MaskFullySet);
    w.AnimateMaskOpacity();
    ASSERT_TRUE(opaque.wait(2000));
    EXPECT_EQ(w.MaskOpacity(), 200);
    EXPECT_EQ(w.Picture().pixelColor(50, 40).red(), 200); // white at 200 over black
    QSignalSpy finished(w.d().maskOffsetAnimation, &QPropertyAnimation::finished);
    w.SetMaskProgress(50);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(w.MaskXOffset(), 43);
    EXPECT_EQ(full.count(), 0);
    const QImage half = w.Picture();
    EXPECT_EQ(half.pixelColor(20, 40), QColor(Qt::black));
    EXPECT_EQ(half.pixelColor(80, 40).red(), 200);
    w.SetMaskProgress(100);
    ASSERT_TRUE(full.wait(2000));
    EXPECT_EQ(w.MaskXOffset(), 87);
    w.SetOpacity(0.5);
    w.SetMaskProgress(0);
    ASSERT_TRUE(finished.wait(2000));
    // The mask's alpha is capped by the widget's: min(200, 127) white over the faded black.
    const QColor masked = w.Picture().pixelColor(50, 40);
    EXPECT_GT(masked.red(), 100);
    EXPECT_LE(masked.alpha(), 200);
}
