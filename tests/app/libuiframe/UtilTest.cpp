#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/scopedconnection.h"
#include "app/libuiframe/util.h"

#include "UiTestApp.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;

TEST(Util, DirectionAndSubWidgetProperties)
{
    EXPECT_EQ(Util::GetDirectionProperty(nullptr), DIRECTION_NONE);
    QWidget w, a, b;
    EXPECT_EQ(Util::GetDirectionProperty(&w), DIRECTION_LEFT);
    w.setProperty("direction_to", 3); // an int is not a direction
    EXPECT_EQ(Util::GetDirectionProperty(&w), DIRECTION_LEFT);
    Util::SetDirectionProperty(&w, DIRECTION_BOTTOM);
    EXPECT_EQ(Util::GetDirectionProperty(&w), DIRECTION_BOTTOM);
    Util::SetDirectionProperty(nullptr, DIRECTION_BOTTOM);

    EXPECT_TRUE(Util::GetSubWidgetsProperty(&w).isEmpty());
    EXPECT_TRUE(Util::GetSubWidgetsProperty(nullptr).isEmpty());
    Util::SetSubWidgetsProperty(&w, {&a, &b});
    EXPECT_EQ(Util::GetSubWidgetsProperty(&w), (QList<QWidget*>{&a, &b}));
    EXPECT_EQ(Util::ListVariantToSubWidgets({QVariant(QStringLiteral("x"))}), (QList<QWidget*>{nullptr}));
}

TEST(Util, ResizeIconKeepsAspectAndModes)
{
    QPixmap normal(32, 32), active(32, 32);
    normal.fill(Qt::red);
    active.fill(Qt::green);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(active, QIcon::Active, QIcon::Off);

    const QIcon small = Util::ResizeIcon(icon, QSize(24, 24));
    EXPECT_EQ(Util::CheckIconSize(small), QSize(24, 24));
    EXPECT_EQ(small.pixmap(QSize(24, 24), QIcon::Active).toImage().pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(Util::ResizeIcon(icon, QSize(32, 32)).cacheKey(), icon.cacheKey());
    EXPECT_EQ(Util::CheckIconSize(Util::ResizeIcon(icon, QSize(48, 24))), QSize(24, 24));

    QPixmap huge(512, 512);
    huge.fill(Qt::blue);
    const QSize checked = Util::CheckIconSize(QIcon(huge));
    EXPECT_LE(checked.width(), 200);
    EXPECT_LE(checked.height(), 200);
    EXPECT_TRUE(Util::ResizeIcon(QIcon(), QSize(10, 10)).isNull());
}

TEST(Util, StyleSheetLoadsOnlyIntoAnEmptyApplicationSheet)
{
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    { MainWindow window; }
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    qApp->setStyleSheet(QString());
    Util::LoadStyleSheets();
    EXPECT_TRUE(qApp->styleSheet().contains("uiframeProbe"));
    qApp->setStyleSheet(QString());
}

TEST(ScopedConnection, ConnectsUntilDestroyedOrAnEndGoes)
{
    QTimer sender;
    auto* receiver = new QObject;
    QSignalSpy spy(receiver, &QObject::objectNameChanged);
    {
        ScopedConnection scoped(&sender, SIGNAL(objectNameChanged(QString)), receiver,
                                SIGNAL(objectNameChanged(QString)));
        EXPECT_TRUE(scoped.IsConnected());
        sender.setObjectName("one");
        EXPECT_EQ(spy.count(), 1);
    }
    sender.setObjectName("two"); // destroyed first: no more calls
    EXPECT_EQ(spy.count(), 1);

    auto* scoped = new ScopedConnection(&sender, SIGNAL(timeout()), receiver, SLOT(deleteLater()));
    EXPECT_TRUE(scoped->IsConnected());
    delete receiver;
    EXPECT_FALSE(scoped->IsConnected());
    delete scoped; // nothing left to undo

    ScopedConnection failed(&sender, SIGNAL(noSuchSignal()), &sender, SLOT(stop()));
    EXPECT_FALSE(failed.IsConnected());
    ScopedConnection nullEnd(nullptr, SIGNAL(timeout()), &sender, SLOT(stop()));
    EXPECT_FALSE(nullEnd.IsConnected());
}
