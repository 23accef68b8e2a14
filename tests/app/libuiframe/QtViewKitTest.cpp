#include "app/libuiframe/qtviewkit.h"

#include "UiTestApp.h"

#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;

namespace {

class CountingProvider : public IIconProvider
{
public:
    explicit CountingProvider(int* alive) : alive(alive) { ++*alive; }
    ~CountingProvider() override { --*alive; }
    QIcon CreateIcon(const QString&) const override
    {
        QPixmap p(8, 8);
        p.fill(Qt::black);
        return QIcon(p);
    }
    int* alive;
};

} // namespace

TEST(QtViewKit, InstanceIsOneObjectAcrossThreads)
{
    QList<QFuture<QtViewKit*>> futures;
    for (int i = 0; i < 8; ++i)
        futures << QtConcurrent::run([] { return QtViewKit::Instance(); });
    for (auto& f : futures)
        EXPECT_EQ(f.result(), QtViewKit::Instance());
    EXPECT_NE(QtViewKit::Instance(), nullptr);
}

TEST(QtViewKit, DefaultIconsComeFromImageResources)
{
    QtViewKit* kit = QtViewKit::Instance();
    const QIcon both = kit->CreateIcon("probe_delete");
    EXPECT_EQ(both.pixmap(32, QIcon::Normal).toImage().pixelColor(1, 1), QColor(200, 0, 0));
    EXPECT_EQ(both.pixmap(32, QIcon::Active).toImage().pixelColor(1, 1), QColor(0, 200, 0));
    EXPECT_EQ(both.availableSizes(QIcon::Active).size(), 1);

    const QIcon normalOnly = kit->CreateIcon("lonely");
    EXPECT_EQ(normalOnly.availableSizes(QIcon::Normal).size(), 1);
    EXPECT_TRUE(normalOnly.availableSizes(QIcon::Active).isEmpty());

    EXPECT_TRUE(kit->CreateIcon("missing").availableSizes(QIcon::Normal).isEmpty());
    for (const char* name : {"huge.png", "huge.PNG"}) {
        const QIcon direct = kit->CreateIcon(name);
        // The lower-case name resolves to an existing file; the upper-case one to ":/images/huge.PNG".
        EXPECT_EQ(!direct.pixmap(16).isNull(), QString(name) == "huge.png") << name;
    }
}

TEST(QtViewKit, ProviderReplacementTakesOwnership)
{
    QtViewKit* kit = QtViewKit::Instance();
    IIconProvider* original = kit->IconProvider();
    kit->IconProvider(nullptr);
    EXPECT_EQ(kit->IconProvider(), original);
    // The last provider stays with the kit until the program ends, so its counter must too.
    static int alive = 0;
    kit->IconProvider(new CountingProvider(&alive));
    EXPECT_EQ(alive, 1);
    EXPECT_FALSE(kit->CreateIcon("anything").isNull());
    kit->IconProvider(new CountingProvider(&alive));
    EXPECT_EQ(alive, 1); // the replaced provider was destroyed
}

TEST(QtViewKit, ActionsAreBuiltFoundAndEnabledByText)
{
    QtViewKit* kit = QtViewKit::Instance();
    QWidget owner;
    QPushButton receiver;
    receiver.setCheckable(true);
    QAction* plain = kit->CreateAction(QString(), "Plain", &owner);
    EXPECT_TRUE(plain->icon().isNull());
    EXPECT_TRUE(plain->shortcut().isEmpty());
    EXPECT_EQ(plain->parent(), &owner);
    EXPECT_EQ(plain->menuRole(), QAction::TextHeuristicRole);

    QAction* wired = kit->CreateAction("probe_delete", "Wired", &owner, QKeySequence("Ctrl+D"), &receiver,
                                       SLOT(toggle()), QAction::QuitRole);
    EXPECT_FALSE(wired->icon().isNull());
    EXPECT_EQ(wired->shortcut(), QKeySequence("Ctrl+D"));
    EXPECT_EQ(wired->menuRole(), QAction::QuitRole);
    wired->trigger();
    EXPECT_TRUE(receiver.isChecked());

    QAction* unwired = kit->CreateAction(QString(), "Unwired", &owner, QKeySequence(), &receiver, nullptr);
    unwired->trigger();
    EXPECT_TRUE(receiver.isChecked());

    QAction* twin = kit->CreateAction(QString(), "Plain", &owner);
    QAction* empty = kit->CreateAction(QString(), QString(), &owner);
    owner.addActions({plain, wired, twin, empty});
    kit->EnableAction({plain, wired, twin}, "Plain", false);
    EXPECT_FALSE(plain->isEnabled());
    EXPECT_FALSE(twin->isEnabled());
    EXPECT_TRUE(wired->isEnabled());

    EXPECT_EQ(kit->FindAction(&owner, "Plain"), plain);
    EXPECT_EQ(kit->FindAction(&owner, "plain"), nullptr);
    EXPECT_EQ(kit->FindAction(&owner, QString()), nullptr);
    EXPECT_EQ(kit->FindAction(nullptr, "Plain"), nullptr);
}

TEST(QtUiDebugger, DescribesClassNameAndParent)
{
    QWidget parent;
    parent.setObjectName("outer");
    auto* child = new QPushButton(&parent);
    child->setObjectName("inner");
    EXPECT_EQ(QtUiDebugger::Describe(*child),
              "Class: QPushButton\nName: inner\nParent Class: QWidget\nParent Name: outer");
    EXPECT_EQ(QtUiDebugger::Describe(parent), "Class: QWidget\nName: outer");
}

TEST(QtUiDebugger, ShowsABoxOnlyOverAWidget)
{
    QtUiDebugger debugger;
    QCursor::setPos(QPoint(5000, 5000)); // over nothing: no box, no wait
    debugger.DumpWidgetUnderMouse();

    QWidget top;
    top.setObjectName("probe");
    top.setGeometry(100, 100, 200, 100);
    top.show();
    QCursor::setPos(top.mapToGlobal(QPoint(50, 50)));
    QString shown;
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + "|" + box->text();
            box->close();
        }
    });
    debugger.DumpWidgetUnderMouse();
    EXPECT_EQ(shown, "Widget Info|Class: QWidget\nName: probe");
}
