// The sculpt command and its brush flyout: strengths, direction and tab settings sent to the
// brush, Commit and Discard, and the canvas input that strokes and resizes the surface brush.
#include "ToolCommandsFixture.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/IBrushOperationTool.h"

#include "app/libeditspace/sculptcommand.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/tooltipobject.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QWheelEvent>

#include <algorithm>

namespace EditSpaceTest {

namespace {

namespace G = Zenthor::Graphics;

// A brush that keeps what it was told; strength is clamped to [0, 1] as the real one does.
class RecordingBrush : public G::IBrushOperationToolUV
{
public:
    void StartOperation() override { calls << "start"; }
    void EndOperation() override { calls << "end"; }
    void DoOperation() override {}
    bool Hover(float, float) override { return true; }
    bool StartStroke(float, float) override { return true; }
    bool Stroke(float, float) override { return true; }
    bool EndStroke(float, float) override { return true; }
    bool AcceptChanges() override
    {
        calls << "accept";
        return true;
    }
    bool DiscardChanges() override
    {
        calls << "discard";
        return true;
    }
    void SetBrushSize(float s) override { size = std::max(0.0f, s); }
    float GetBrushSize() const override { return size; }
    void SetBrushStrength(float s) override
    {
        sent = s;
        strength = std::clamp(s, 0.0f, 1.0f);
    }
    float GetBrushStrength() const override { return strength; }
    void SetBrushSpacing(float) override {}
    float GetBrushSpacing() const override { return 0; }
    void SetIterations(int n) override { iterations = n; }
    int GetIterations() const override { return iterations; }
    void SetInvert(bool on) override { invert = on; }
    void SetStampUV(G::EStampUV s) override { stamp = s; }
    G::EStampUV GetStampUV() const override { return stamp; }
    void SetBrushTypeUV(G::EBrushTypeUV t) override { type = t; }
    G::EBrushTypeUV GetBrushTypeUV() const override { return type; }

    QStringList calls;
    float size = 0.5f, strength = 0.2f, sent = -1;
    int iterations = 0;
    bool invert = false;
    G::EStampUV stamp = G::StampUVBumpW;
    G::EBrushTypeUV type = G::BrushUVSmoothInflate;
};

template <class T>
T* SculptChild(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

struct BrushFlyoutFixture : ::testing::Test {
    Workspace& w = Workspace::Get();
    RecordingBrush brush;
    std::unique_ptr<EW::BrushOpsFlyout> form;
    QTabWidget* tabs = nullptr;
    void SetUp() override
    {
        ShowWorkspace();
        form.reset(new EW::BrushOpsFlyout(*w.plugin->GetMeshView(), w.plugin->GetHudWidget(), nullptr));
        tabs = SculptChild<QTabWidget>(form.get(), "tabWidget");
        ASSERT_NE(tabs, nullptr);
        form->SetTool(&brush);
        form->show();
    }
};

} // namespace

TEST_F(BrushFlyoutFixture, FirstShowSendsTheSculptTabAndTheRoundedTip)
{
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(brush.type, G::BrushUVDraw);
    EXPECT_EQ(brush.iterations, 1);
    EXPECT_EQ(brush.stamp, G::StampUVBubble);
    EXPECT_FALSE(brush.invert);
    // The tool's 0.2 truncates to slider 0, so the slider falls back to half its maximum.
    EXPECT_EQ(SculptChild<QSlider>(form.get(), "strengthslider_sculpt")->value(), 5);
    EXPECT_FLOAT_EQ(brush.sent, 0.35f);
    auto* tips = SculptChild<QComboBox>(form.get(), "cbStamp");
    ASSERT_EQ(tips->count(), 2);
    EXPECT_EQ(tips->itemText(0), QStringLiteral("Flat"));
    EXPECT_EQ(tips->itemData(0).toInt(), 0);
    EXPECT_EQ(tips->itemText(1), QStringLiteral("Rounded"));
    EXPECT_EQ(tips->itemData(1).toInt(), 5);
    EXPECT_FALSE(SculptChild<QPushButton>(form.get(), "apply_button")->isEnabled());
    EXPECT_FALSE(SculptChild<QPushButton>(form.get(), "cancel_button")->isEnabled());
    for (int i = 0; i < 2; ++i) {
        UI::TooltipObject* tip = form->SizeTooltip(i);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->Group(), QStringLiteral("SliceFlyout"));
        EXPECT_EQ(tip->parent(), form.get());
        EXPECT_NE(tip->TooltipControl(), nullptr);
    }
    EXPECT_EQ(form->SizeTooltip(2), nullptr);
}

// The row labels of both tabs show their whole text, also in the larger fonts of a scaled
// display, at the panel's narrowest width.
TEST_F(BrushFlyoutFixture, RowLabelsAreNotCut)
{
    for (int pixels : {12, 16, 20}) {
        QFont font = form->font();
        font.setPixelSize(pixels);
        form->setFont(font);
        form->setFixedWidth(form->minimumSizeHint().width());
        for (int tab : {0, 1}) {
            tabs->setCurrentIndex(tab);
            QWidget* page = tabs->widget(tab);
            page->layout()->activate();
            form->layout()->activate();
            for (QLabel* label : page->findChildren<QLabel*>()) {
                SCOPED_TRACE(label->text().toStdString() + " at " + std::to_string(pixels) + " px");
                const QFontMetrics metrics(label->font());
                EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(label->text()));
                EXPECT_GE(label->contentsRect().height(), metrics.height());
            }
        }
    }
}

TEST_F(BrushFlyoutFixture, StrengthsOfBothTabs)
{
    auto* sculpt = SculptChild<QSlider>(form.get(), "strengthslider_sculpt");
    auto* smooth = SculptChild<QSlider>(form.get(), "strengthslider_smooth");
    auto* sculpt2X = SculptChild<QCheckBox>(form.get(), "sculpt2X");
    auto* smooth2X = SculptChild<QCheckBox>(form.get(), "smooth2X");
    const struct {
        int tab, value;
        bool twice;
        float sent, kept;
    } cases[] = {
        {0, 5, false, 0.35f, 0.35f}, {0, 5, true, 1.4f, 1.0f},  {0, 10, false, 0.7f, 0.7f},
        {0, 0, false, 0.07f, 0.07f}, {0, 1, false, 0.07f, 0.07f}, {1, 10, false, 1.0f, 1.0f},
        {1, 0, false, 0.1f, 0.1f},   {1, 2, true, 0.8f, 0.8f},
    };
    for (const auto& c : cases) {
        tabs->setCurrentIndex(c.tab);
        QCheckBox* twice = c.tab == 0 ? sculpt2X : smooth2X;
        if (twice->isChecked() != c.twice)
            twice->click();
        (c.tab == 0 ? sculpt : smooth)->setValue(c.value);
        form->OnStrengthSliderValueChanged(0);
        EXPECT_NEAR(brush.sent, c.sent, 1e-6) << c.tab << " " << c.value << " " << c.twice;
        EXPECT_NEAR(brush.GetBrushStrength(), c.kept, 1e-6);
    }
    EXPECT_EQ(form->GetStrengthSlider(2), nullptr);
}

TEST_F(BrushFlyoutFixture, DirectionTabsSizeAndCommitDiscard)
{
    auto* direction = SculptChild<QComboBox>(form.get(), "direction_combobox");
    direction->setCurrentIndex(1);
    EXPECT_TRUE(brush.invert);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(brush.type, G::BrushUVSmooth);
    EXPECT_EQ(brush.iterations, 20);
    EXPECT_TRUE(brush.invert) << "the direction applies on the Smooth tab too";
    direction->setCurrentIndex(0);
    EXPECT_FALSE(brush.invert);

    SculptChild<QPushButton>(form.get(), "btnSizeIncrease")->click();
    EXPECT_NEAR(brush.size, 0.55f, 1e-6);
    brush.size = 0.02f;
    SculptChild<QPushButton>(form.get(), "btnSizeDecrease")->click();
    EXPECT_EQ(brush.size, 0.0f);

    // Commit is one operation of the canvas, so the document knows of it; Discard is none.
    VK::MeshGraphicsView* view = w.plugin->GetMeshView();
    QSignalSpy started(view, &VK::MeshGraphicsView::MeshOperationStarted);
    QSignalSpy completed(view, &VK::MeshGraphicsView::MeshOperationCompleted);
    VK::MeshGraphicsScene* scene = view->GetScene();
    ASSERT_NE(scene, nullptr);
    scene->SetIsSceneModified(false);
    form->EnableApplyAndDiscardButtons(true);
    SculptChild<QPushButton>(form.get(), "apply_button")->click();
    EXPECT_FALSE(SculptChild<QPushButton>(form.get(), "apply_button")->isEnabled());
    EXPECT_FALSE(SculptChild<QPushButton>(form.get(), "cancel_button")->isEnabled());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(scene->IsSceneModified()) << "a committed sculpt leaves the model unmarked";
    scene->SetIsSceneModified(false);
    form->EnableApplyAndDiscardButtons(true);
    SculptChild<QPushButton>(form.get(), "cancel_button")->click();
    EXPECT_EQ(brush.calls, QStringList({"accept", "discard"}));
    EXPECT_EQ(started.count(), 1);
    EXPECT_FALSE(scene->IsSceneModified());

    // Hidden, the form forgets the tool and sends nothing.
    form->hide();
    EXPECT_EQ(form->Tool(), nullptr);
    direction->setCurrentIndex(1);
    EXPECT_FALSE(brush.invert);
}

struct SculptFixture : ::testing::Test {
    Workspace& w = Workspace::Get();
    EW::SculptCommand* command = nullptr;
    void SetUp() override
    {
        ShowWorkspace();
        command = qobject_cast<EW::SculptCommand*>(w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotSculpt));
        ASSERT_NE(command, nullptr);
        EW::SculptCommand::StrokeInterval = 10;
        command->action()->trigger();
        ASSERT_TRUE(command->isActive());
    }
    void TearDown() override
    {
        if (command && command->isActive())
            command->onFinalize();
        EW::SculptCommand::StrokeInterval = 300;
    }
    QMouseEvent Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
    {
        return QMouseEvent(type, QPointF(60, 40), QPointF(60, 40), button, held, Qt::NoModifier);
    }
    QWheelEvent Wheel(int delta, Qt::KeyboardModifiers modifiers)
    {
        return QWheelEvent(QPointF(60, 40), QPointF(60, 40), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                           Qt::NoScrollPhase, false);
    }
};

TEST_F(SculptFixture, CommandTextsAndTheBrushMadeAtBegin)
{
    EXPECT_EQ(command->objectName(), QStringLiteral("sculpt tool"));
    EXPECT_EQ(command->action()->text(), QStringLiteral("Surface tools"));
    EXPECT_EQ(command->action()->toolTip(), QStringLiteral("Surface tools"));
    EXPECT_TRUE(w.iconNames.values().contains(QStringLiteral("ap_sculpt")));
    ASSERT_NE(command->tool(), nullptr);
    EXPECT_EQ(command->content()->Tool(), command->tool());
    command->onFinalize();
    EXPECT_EQ(command->tool(), nullptr);
    EXPECT_EQ(w.plugin->GetMeshView()->eventHandler(), nullptr);
}

TEST_F(SculptFixture, ARestingPressRepeatsFiveStrokesAndAReleaseStopsAtOnce)
{
    ASSERT_NE(command->tool(), nullptr);
    QSignalSpy repeats(&command->strokeTimer(), &QTimer::timeout);
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(command->mousePressEvent(&press));
    EXPECT_TRUE(command->strokeTimer().isActive());
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return !command->strokeTimer().isActive(); }));
    EXPECT_EQ(repeats.count(), 5);

    // A move restarts the count; a release stops the timer and offers Commit and Discard.
    QMouseEvent drag = Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(command->mouseMoveEvent(&drag));
    EXPECT_TRUE(command->strokeTimer().isActive());
    QMouseEvent release = Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(command->mouseReleaseEvent(&release));
    EXPECT_FALSE(command->strokeTimer().isActive());
    EXPECT_TRUE(SculptChild<QPushButton>(command->content(), "apply_button")->isEnabled());
    EXPECT_TRUE(SculptChild<QPushButton>(command->content(), "cancel_button")->isEnabled());

    // Right-button input and plain hovering are left to the canvas.
    QMouseEvent right = Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(command->mousePressEvent(&right));
    QMouseEvent hover = Mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(command->mouseMoveEvent(&hover));
    QMouseEvent rightUp = Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(command->mouseReleaseEvent(&rightUp));
}

TEST_F(SculptFixture, ShiftWheelAndBracketsResizeTheBrush)
{
    G::IBrushOperationTool* tool = command->tool();
    ASSERT_NE(tool, nullptr);
    tool->SetBrushSize(0.5f);
    const struct {
        int delta;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        float factor;
    } wheels[] = {{120, Qt::ShiftModifier, true, 1.1f}, {-120, Qt::ShiftModifier, true, 0.9f},
                  {0, Qt::ShiftModifier, true, 0.9f},   {120, Qt::NoModifier, false, 1.0f}};
    for (const auto& c : wheels) {
        const float before = tool->GetBrushSize();
        QWheelEvent e = Wheel(c.delta, c.modifiers);
        EXPECT_EQ(command->wheelEvent(&e), c.consumed) << c.delta;
        EXPECT_NEAR(tool->GetBrushSize(), before * c.factor, 1e-5) << c.delta;
    }
    const struct {
        int key;
        bool consumed;
        float factor;
    } keys[] = {{Qt::Key_BracketRight, true, 1.1f}, {Qt::Key_BracketLeft, true, 0.9f}, {Qt::Key_A, false, 1.0f}};
    for (const auto& c : keys) {
        const float before = tool->GetBrushSize();
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_EQ(command->keyPressEvent(&e), c.consumed) << c.key;
        EXPECT_NEAR(tool->GetBrushSize(), before * c.factor, 1e-5) << c.key;
    }
}

TEST_F(SculptFixture, WithoutABrushTheShortcutsAreStillConsumedAndNothingHappens)
{
    command->onFinalize();
    ASSERT_EQ(command->tool(), nullptr);
    QWheelEvent wheel = Wheel(120, Qt::ShiftModifier);
    EXPECT_TRUE(command->wheelEvent(&wheel));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier);
    EXPECT_TRUE(command->keyPressEvent(&key));
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(command->mousePressEvent(&press));
    EXPECT_FALSE(command->strokeTimer().isActive());
}

// The panel holds undo off while it is open; a sculpt committed there is offered by the tool
// bar's Undo as soon as the panel closes, as Ctrl+Z then takes it.
TEST_F(SculptFixture, ASculptCommittedInThePanelIsOfferedByUndoOnceItCloses)
{
    VK::MeshGraphicsView* view = w.plugin->GetMeshView();
    QAction* undo = w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotUndo)->action();
    G::IUndoManager* steps = GetTGSCtrl(nullptr)->mainScene()->undoManager();
    ASSERT_NE(steps, nullptr);
    steps->clearUndoStack();
    steps->clearRedoStack();
    // The commit as the panel's Commit makes it: one operation of the canvas, one undo step.
    view->BeginToolCommit();
    steps->startUndoableOperation();
    steps->endUndoableOperation(false);
    view->EndToolCommit(true);
    EXPECT_FALSE(undo->isEnabled()) << "undo is offered while the brush holds it off";
    command->onFinalize();
    EXPECT_TRUE(view->IsUndoable());
    EXPECT_TRUE(undo->isEnabled()) << "the committed sculpt is not offered by Undo";
    steps->clearUndoStack();
    emit view->Undoable(view->IsUndoable());
}

} // namespace EditSpaceTest
