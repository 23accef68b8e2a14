#include "meshanalysiscommand.h"

#pragma push_macro("emit")
#undef emit
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/DefectManager.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDefectFixTool.h"
#include "graphics/tools/ZvmDefectTool.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "graphics/tools/selection/ZvmSelector.h"
#include "platform/dravik/CameraParameters.h"
#pragma pop_macro("emit")

#include "workspacepluginedit.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Conversion.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/scopedconnection.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/meshgraphicsscene.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace Texts = App::Resource::String;
namespace Cfg = App::Utilities;
namespace G = Zenthor::Graphics;
namespace O = Zenthor::Objects;
using Quarvel::Halvestra::UI::FlyoutBase;
using Quarvel::Halvestra::UI::QtViewKit;
using Quarvel::Halvestra::UI::ScopedConnection;

namespace {

constexpr unsigned kKinds[3] = {O::ZvmDefectIsland, O::ZvmDefectHole, O::ZvmDefectSelfIntersection};
constexpr unsigned kBlockingKinds = 42;

G::IViewport* Viewport(const MeshGraphicsView* view)
{
    return view ? view->GetViewport() : nullptr;
}

FlyoutBase* FrameOf(QWidget* panel)
{
    for (QWidget* w = panel ? panel->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<FlyoutBase*>(w))
            return frame;
    return nullptr;
}

void Shadow(QWidget* widget)
{
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setBlurRadius(7);
    effect->setOffset(0, 0);
    widget->setGraphicsEffect(effect);
}

QPushButton* Button(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    return button;
}

QLabel* Label(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

bool CanvasHasSelection(const MeshGraphicsView& view)
{
    G::IViewport* viewport = view.GetViewport();
    G::ISelectionManager* selection = viewport ? viewport->selectionManager() : nullptr;
    return selection && selection->HasSelection();
}

G::DefectManager* CanvasDefectManager(const MeshGraphicsView& view)
{
    G::IViewport* viewport = view.GetViewport();
    G::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    return scene ? dynamic_cast<G::DefectManager*>(scene->defectManager()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Analysis panel

MeshAnalysisFlyout::MeshAnalysisFlyout(MeshGraphicsView& view, QWidget* parent) : QWidget(parent), mView(view)
{
    BuildForm();
    for (QWidget* w : std::initializer_list<QWidget*>{mPrev, mNext, mFix, mTabs[0].fixAll, mTabs[1].fixAll, mRefresh,
                                                      mTabs[2].fixAll})
        Shadow(w);
    for (int tab = 0; tab < 3; ++tab) {
        mTabs[tab].countTemplate = mTabs[tab].count->text();
        ConnectSlider(tab, true);
        mTabs[tab].slider->installEventFilter(this);
    }
}

MeshAnalysisFlyout::~MeshAnalysisFlyout() = default;

void MeshAnalysisFlyout::BuildForm()
{
    setObjectName(QStringLiteral("MeshAnalysisFlyout"));
    resize(250, 294);
    setMinimumWidth(250);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(3, 2, 3, 2);
    mRefresh = Button(QStringLiteral("refresh_button"), tr("Detect issues"), this);
    mRefresh->setToolTip(tr("Shortcut: F5"));
    grid->addWidget(mRefresh, 0, 0);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 2, 0);
    mDefectTabs = new QTabWidget(this);
    mDefectTabs->setObjectName(QStringLiteral("defect_tabs"));
    mDefectTabs->setTabShape(QTabWidget::Triangular);
    mDefectTabs->setIconSize(QSize(24, 24));
    mDefectTabs->setUsesScrollButtons(false);
    grid->addWidget(mDefectTabs, 4, 0);

    const QString names[3] = {QStringLiteral("particle"), QStringLiteral("hole"), QStringLiteral("intersect")};
    const QString titles[3] = {tr("Particles"), tr("Holes"), tr("Intersections")};
    const QString fixAllNames[3] = {QStringLiteral("fix_all_particles"), QStringLiteral("fix_all_holes"),
                                    QStringLiteral("fix_all_intersect")};
    const QString fixAllTexts[3] = {tr("Remove all particles"), tr("Fill all holes"), tr("Remove all")};
    for (int tab = 0; tab < 3; ++tab) {
        Tab& t = mTabs[tab];
        t.kind = kKinds[tab];
        auto* page = new QWidget(mDefectTabs);
        auto* box = new QVBoxLayout(page);
        t.count = Label(names[tab] + QStringLiteral("_count"), tr("%2 out of %1 selected"), page);
        t.count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        box->addWidget(t.count);
        auto* row = new QHBoxLayout;
        t.prev = Button(QStringLiteral("prev_") + names[tab] + QStringLiteral("_button"), QStringLiteral("◄"), page);
        t.slider = new QSlider(Qt::Horizontal, page);
        t.slider->setObjectName(names[tab] + QStringLiteral("_slider"));
        t.slider->setMaximum(0);
        t.slider->setTracking(false);
        t.next = Button(QStringLiteral("next_") + names[tab] + QStringLiteral("_button"), QStringLiteral("►"), page);
        for (QPushButton* b : {t.prev, t.next}) {
            b->setFlat(false);
            b->setFixedSize(16, 16);
        }
        row->addWidget(t.prev);
        row->addWidget(t.slider);
        row->addWidget(t.next);
        box->addLayout(row);
        auto* ends = new QHBoxLayout;
        ends->addWidget(new QLabel(tr("smaller"), page));
        ends->addStretch();
        ends->addWidget(new QLabel(tr("bigger"), page));
        box->addLayout(ends);
        auto* indexRow = new QHBoxLayout;
        t.index = Label(names[tab] + QStringLiteral("_index"), tab == 1 ? tr("Fill options:") : QString(), page);
        indexRow->addWidget(t.index);
        if (tab == 1) {
            mHoleFixType = new QComboBox(page);
            mHoleFixType->setObjectName(QStringLiteral("hole_fix_type"));
            mHoleFixType->setMinimumWidth(80);
            mHoleFixType->setEditable(false);
            mHoleFixType->addItem(tr("smooth"));
            mHoleFixType->addItem(tr("flat"));
            indexRow->addWidget(mHoleFixType);
        }
        box->addLayout(indexRow);
        t.fixAll = Button(fixAllNames[tab], fixAllTexts[tab], page);
        box->addWidget(t.fixAll);
        mDefectTabs->addTab(page, titles[tab]);
    }
    mDefectTabs->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    mPrev = Button(QStringLiteral("prev_button"), tr("Previous"), this);
    mFix = Button(QStringLiteral("fix_button"), tr("Fix"), this);
    mNext = Button(QStringLiteral("next_button"), tr("Next"), this);
    buttons->addWidget(mPrev);
    buttons->addWidget(mFix);
    buttons->addWidget(mNext);
    grid->addLayout(buttons, 7, 0);
    QMetaObject::connectSlotsByName(this);
}

G::IDefectTool* MeshAnalysisFlyout::DefectTool() const
{
    return mCommand ? mCommand->defectTool() : nullptr;
}

std::int64_t MeshAnalysisFlyout::TotalCount() const
{
    G::DefectManager* defects = CanvasDefectManager(mView);
    return defects ? defects->defectCount(G::DefectManager::AllKinds, G::DefectManager::AllStates) : 0;
}

int MeshAnalysisFlyout::TabOfKind(unsigned kind) const
{
    for (int tab = 0; tab < 3; ++tab)
        if (kKinds[tab] == kind)
            return tab;
    return -1;
}

void MeshAnalysisFlyout::ConnectSlider(int tab, bool on)
{
    QSlider* slider = mTabs[tab].slider;
    if (!on) {
        disconnect(slider, nullptr, this, nullptr);
        return;
    }
    connect(slider, &QSlider::valueChanged, this, [this, tab](int v) { SliderValueChanged(tab, v); });
    connect(slider, &QSlider::sliderMoved, this, [this, tab](int v) { SliderMoved(tab, v); });
}

QString MeshAnalysisFlyout::CountLabel(int tab, std::int64_t count, std::int64_t n) const
{
    if (tab < 0 || tab > 2)
        return QString();
    const QString total = Cfg::Conversion::NumbersToString(std::max<std::int64_t>(count, 0));
    const QString shown = n < 1 ? QStringLiteral("0") : Cfg::Conversion::NumbersToString(n);
    return mTabs[tab].countTemplate.arg(total, shown);
}

void MeshAnalysisFlyout::SetDefectCount(unsigned kind, std::int64_t count, bool current)
{
    const int tab = TabOfKind(kind);
    if (tab < 0)
        return;
    Tab& t = mTabs[tab];
    const int n = int(std::min<std::int64_t>(std::max<std::int64_t>(count, -1), INT_MAX));
    t.count->setText(CountLabel(tab, n, n));
    t.fixAll->setEnabled(n > 0);
    if (tab == 1)
        mHoleFixType->setVisible(n > 0);
    t.index->setVisible(n > 0);
    ConnectSlider(tab, false);
    t.slider->setMinimum(std::min(n, 0));
    t.slider->setMaximum(n);
    t.slider->setValue(n);
    if (current) {
        if (mLastCount < n) {
            mShownCount = n;
            mLastCount = n;
        } else {
            // A count that fell by more than the shown share leaves nothing shown, not a
            // negative share that would show every defect again.
            mShownCount = std::max(0, mShownCount - mLastCount + n);
            t.slider->setValue(mShownCount);
            mLastCount = n;
            t.count->setText(CountLabel(tab, n, mShownCount));
        }
    }
    SetSliderHandleWidth(tab);
    ConnectSlider(tab, true);
    mDefectTabs->setTabEnabled(tab, n > 0);
}

void MeshAnalysisFlyout::RefreshDefectCacheForCurrentTab(bool useSlider)
{
    const int tab = mDefectTabs->currentIndex();
    const unsigned kind = tab >= 0 && tab < 3 ? kKinds[tab] : 0;
    int limit = mShownCount;
    if (useSlider && tab >= 0 && tab < 3 && mTabs[tab].slider->maximum() != 0)
        limit = mTabs[tab].slider->value();
    std::vector<unsigned> ids;
    if (G::DefectManager* defects = CanvasDefectManager(mView))
        ids = defects->findDefectIds(kind);
    if (limit >= 0 && size_t(limit) < ids.size())
        ids.resize(size_t(limit));
    mCachedIds = ids;
}

void MeshAnalysisFlyout::SetSliderHandleWidth(int tab)
{
    if (tab < 0 || tab > 2)
        return;
    QSlider* slider = mTabs[tab].slider;
    int w = slider->width() - 5;
    const int range = slider->maximum() - slider->minimum();
    if (range != 0)
        w /= range == 1 ? 2 : range + 1;
    slider->setStyleSheet(QStringLiteral("QSlider::handle:horizontal {width: %1px;}").arg(std::max(w, 15)));
}

void MeshAnalysisFlyout::DisplayCachedDefects()
{
    // A display task draws into selection sets that a running operation's commit changes; the
    // defects are drawn again once the operation has ended.
    if (mBusy)
        return;
    if (G::IDefectTool* tool = DefectTool()) {
        O::DefectIdList ids;
        for (unsigned id : mCachedIds)
            ids.push_back(id);
        tool->displayDefects(nullptr, ids);
    }
}

void MeshAnalysisFlyout::OnDefectListChanged()
{
    mUpdating = true;
    G::DefectManager* defects = CanvasDefectManager(mView);
    auto count = [defects](unsigned kind) -> std::int64_t { return defects ? defects->defectCount(kind, 1) : 0; };
    const int current = mDefectTabs->currentIndex();
    for (int tab = 0; tab < 3; ++tab)
        SetDefectCount(kKinds[tab], count(kKinds[tab]), tab == current);
    if (current < 0 || current > 2 || count(kKinds[current]) <= 0) {
        int first = -1;
        for (int tab = 0; tab < 3 && first < 0; ++tab)
            if (count(kKinds[tab]) > 0)
                first = tab;
        if (first >= 0) {
            mDefectTabs->setCurrentIndex(first);
            SetDefectCount(kKinds[first], count(kKinds[first]), true);
        } else {
            mDefectTabs->hide();
        }
    }
    const std::int64_t total = TotalCount();
    mDefectTabs->setVisible(total > 0);
    const bool valid = defects && defects->state() == 1;
    mRefresh->setText(total <= 0 && valid ? Texts::MESH_DIAGNOSTICS_DETECT_ISSUES_NO_DEFECTS_TEXT
                                          : Texts::MESH_DIAGNOSTICS_DETECT_ISSUES_TEXT);
    mPrev->setEnabled(total > 0);
    mNext->setEnabled(total > 0);
    OnCurrentDefectChanged();
    mUpdating = false;
    DisplayCachedDefects();
}

void MeshAnalysisFlyout::OnCurrentDefectChanged()
{
    if (mBusy || TotalCount() <= 0) {
        mFix->setEnabled(false);
        for (Tab& t : mTabs)
            t.fixAll->setEnabled(false);
        return;
    }
    if (mCurrentIndex < 0)
        return;
    if (mCurrentIndex >= qint64(mCachedIds.size())) {
        mCurrentIndex = -1;
        return;
    }
    G::DefectManager* defects = CanvasDefectManager(mView);
    if (defects && defects->findDefect(mCachedIds[size_t(mCurrentIndex)]))
        mFix->setEnabled(CanvasHasSelection(mView));
}

void MeshAnalysisFlyout::OnSceneReset()
{
    for (int tab = 0; tab < 3; ++tab) {
        ConnectSlider(tab, false);
        mTabs[tab].slider->setMinimum(0);
        mTabs[tab].slider->setMaximum(0);
        mTabs[tab].slider->setValue(0);
        ConnectSlider(tab, true);
    }
    mShownCount = 0;
    mLastCount = 0;
    for (unsigned kind : kKinds)
        SetDefectCount(kind, 0, false);
    if (G::DefectManager* defects = CanvasDefectManager(mView))
        defects->defects(O::DefectList());
    if (isVisible()) {
        if (FlyoutBase* frame = FrameOf(this))
            frame->CloseMe();
        else
            hide();
    }
}

void MeshAnalysisFlyout::OnSelectionCleared()
{
    if (mBusy)
        return;
    if (G::IDefectTool* tool = DefectTool())
        tool->clearDisplayFilterList();
    DisplayCachedDefects();
    OnCurrentDefectChanged();
}

void MeshAnalysisFlyout::OnBusyModeEntered()
{
    mBusy = true;
    // A display still drawing holds its selection sets while it reaches into the scene, and the
    // operation's commit reaches the sets from inside the scene: it ends before the work starts.
    if (auto* tool = dynamic_cast<G::ZvmDefectTool*>(DefectTool()))
        tool->waitForDisplay();
    if (FlyoutBase* frame = FrameOf(this))
        frame->OnEnterBusyMode();
    for (QWidget* w : std::initializer_list<QWidget*>{mFix, mTabs[0].fixAll, mTabs[1].fixAll, mTabs[2].fixAll, mRefresh,
                                                      mTabs[1].prev, mTabs[1].next, mTabs[0].slider, mTabs[1].slider,
                                                      mTabs[2].slider})
        w->setEnabled(false);
}

void MeshAnalysisFlyout::OnAllMeshOperationsCommitted()
{
    mBusy = false;
    if (FlyoutBase* frame = FrameOf(this))
        frame->OnExitBusyMode();
    for (QWidget* w : std::initializer_list<QWidget*>{mRefresh, mTabs[1].prev, mTabs[1].next, mTabs[0].slider,
                                                      mTabs[1].slider, mTabs[2].slider})
        w->setEnabled(true);
    for (int tab = 0; tab < 3; ++tab)
        SetSliderHandleWidth(tab);
    if (!isVisible())
        return;
    if (mPendingRemovedId >= 0) {
        if (G::DefectManager* defects = CanvasDefectManager(mView))
            defects->removeDefect(unsigned(mPendingRemovedId));
        mPendingRemovedId = -1;
    }
    OnDefectListChanged();
    RefreshDefectCacheForCurrentTab(false);
}

bool MeshAnalysisFlyout::GoToDefect(const O::Defect* defect)
{
    G::IViewport* viewport = Viewport(&mView);
    G::DefectManager* defects = CanvasDefectManager(mView);
    if (!defect || !viewport || !defects)
        return false;
    if (mView.IsOrthoModeOn())
        mView.ToggleOrthoModeOnOff();
    O::Matrix4<float> view;
    view.SetIdentity();
    float distance = 0.0f;
    if (!defects->getDefectViewPoint(*defect, viewport, view, distance, 2.5f, false))
        return false;
    G::ICameraController* camera = viewport->cameraController();
    if (camera) {
        const O::Matrix4<float> now = camera->viewMatrix();
        const float a[16] = {view.M11, view.M12, view.M13, view.M14, view.M21, view.M22, view.M23, view.M24,
                             view.M31, view.M32, view.M33, view.M34, view.M41, view.M42, view.M43, view.M44};
        const float b[16] = {now.M11, now.M12, now.M13, now.M14, now.M21, now.M22, now.M23, now.M24,
                             now.M31, now.M32, now.M33, now.M34, now.M41, now.M42, now.M43, now.M44};
        bool same = true;
        for (int i = 0; i < 16 && same; ++i)
            same = std::fabs(a[i] - b[i]) <= 0.001f;
        if (!same) {
            const Dravik::CameraParameters& home = camera->GetHomeCamera();
            const double fov = std::max(home.fovLeft + home.fovRight, home.fovBottom + home.fovTop);
            const MeshGraphicsView::TransitionParameters target(QMatrix4x4(a), distance, qDegreesToRadians(fov));
            mView.TransitView(target, false, 0.2);
        }
    }
    return SelectDefect(defect);
}

bool MeshAnalysisFlyout::SelectDefect(const O::Defect* defect)
{
    G::IViewport* viewport = Viewport(&mView);
    G::IToolsControllerTools* tools = mView.ToolsController();
    G::ISelectionManager* selection = viewport ? viewport->selectionManager() : nullptr;
    if (!defect || !viewport || !tools || !selection)
        return false;
    G::IDefectSelectionTool* tool = tools->GetDefectSelectionTool(viewport);
    if (!tool)
        return false;
    auto placeIndex = [this, defect]() {
        const auto it = std::find(mCachedIds.begin(), mCachedIds.end(), defect->id);
        mCurrentIndex = it == mCachedIds.end() ? -1 : qint64(it - mCachedIds.begin());
    };
    if (!tool->DoSelection(*defect)) {
        tools->DeleteTool(tool);
        return false;
    }
    G::IDefectTool* display = DefectTool();
    if (display)
        display->clearDisplayFilterList();
    selection->Clear();
    const bool selected = selection->ProcessResult(*tool, false) && selection->HasSelection();
    if (selected) {
        if (display)
            display->addToDisplayFilterList(defect);
        DisplayCachedDefects();
        selection->Highlight();
    }
    tools->DeleteTool(tool);
    placeIndex();
    if (selected)
        OnCurrentDefectChanged();
    return selected;
}

void MeshAnalysisFlyout::StepDefect(int step)
{
    if (mCachedIds.empty())
        return;
    const qint64 n = qint64(mCachedIds.size());
    qint64 index = mCurrentIndex;
    if (step > 0)
        index = index + 1 >= n || index < 0 ? 0 : index + 1;
    else
        index = index <= 0 ? n - 1 : index - 1;
    G::DefectManager* defects = CanvasDefectManager(mView);
    if (!defects)
        return;
    GoToDefect(defects->findDefect(mCachedIds[size_t(index)]));
}

void MeshAnalysisFlyout::on_next_button_clicked() { StepDefect(1); }
void MeshAnalysisFlyout::on_prev_button_clicked() { StepDefect(-1); }

void MeshAnalysisFlyout::on_fix_button_clicked()
{
    if (mCurrentIndex < 0 || mCurrentIndex >= qint64(mCachedIds.size()))
        return;
    G::DefectManager* defects = CanvasDefectManager(mView);
    const O::Defect* defect = defects ? defects->findDefect(mCachedIds[size_t(mCurrentIndex)]) : nullptr;
    if (!defect)
        return;
    void (MeshGraphicsView::*fix)() = nullptr;
    if (defect->type == O::ZvmDefectIsland || defect->type == O::ZvmDefectSelfIntersection)
        fix = &MeshGraphicsView::OnDelete;
    else if (defect->type == O::ZvmDefectHole)
        fix = mHoleFixType->currentIndex() == 1 ? &MeshGraphicsView::OnFlatFill : &MeshGraphicsView::OnSmoothFill;
    if (!fix)
        return;
    mPendingRemovedId = int(defect->id);
    (mView.*fix)();
}

void MeshAnalysisFlyout::FixAll(G::EZvmFillType fill)
{
    if (mCommand)
        mCommand->fixDefects(mCachedIds, fill);
}

void MeshAnalysisFlyout::on_fix_all_particles_clicked() { FixAll(G::ZvmFillFlat); }
void MeshAnalysisFlyout::on_fix_all_intersect_clicked() { FixAll(G::ZvmFillFlat); }
void MeshAnalysisFlyout::on_fix_all_holes_clicked()
{
    FixAll(mHoleFixType->currentIndex() == 0 ? G::ZvmFillSmooth : G::ZvmFillFlat);
}

void MeshAnalysisFlyout::on_refresh_button_clicked()
{
    mCurrentIndex = -1;
    mCachedIds.clear();
    if (mCommand)
        mCommand->refreshDefectList(true);
}

void MeshAnalysisFlyout::on_defect_tabs_currentChanged(int index)
{
    if (index < 0 || !isVisible())
        return;
    mFix->setText(index == 2 ? tr("Remove") : tr("Fix"));
    RefreshDefectCacheForCurrentTab(true);
    SetSliderHandleWidth(index);
    if (!mUpdating) {
        OnCurrentDefectChanged();
        DisplayCachedDefects();
    }
}

void MeshAnalysisFlyout::SliderMoved(int tab, int value)
{
    mTabs[tab].count->setText(CountLabel(tab, mTabs[tab].slider->maximum(), value));
}

void MeshAnalysisFlyout::SliderValueChanged(int tab, int value)
{
    mShownCount = value;
    mTabs[tab].count->setText(CountLabel(tab, mTabs[tab].slider->maximum(), value));
    if (mUpdating || !isVisible())
        return;
    RefreshDefectCacheForCurrentTab(true);
    DisplayCachedDefects();
}

void MeshAnalysisFlyout::StepSlider(int tab, int step)
{
    QSlider* slider = mTabs[tab].slider;
    if ((step < 0 && slider->value() > slider->minimum()) || (step > 0 && slider->value() < slider->maximum()))
        slider->setValue(slider->value() + step);
}

void MeshAnalysisFlyout::on_particleSlider_valueChanged(int v) { SliderValueChanged(0, v); }
void MeshAnalysisFlyout::on_particleSlider_sliderMoved(int v) { SliderMoved(0, v); }
void MeshAnalysisFlyout::on_holeSlider_valueChanged(int v) { SliderValueChanged(1, v); }
void MeshAnalysisFlyout::on_holeSlider_sliderMoved(int v) { SliderMoved(1, v); }
void MeshAnalysisFlyout::on_intersectSlider_valueChanged(int v) { SliderValueChanged(2, v); }
void MeshAnalysisFlyout::on_intersectSlider_sliderMoved(int v) { SliderMoved(2, v); }
void MeshAnalysisFlyout::on_prev_particle_button_clicked() { StepSlider(0, -1); }
void MeshAnalysisFlyout::on_next_particle_button_clicked() { StepSlider(0, 1); }
void MeshAnalysisFlyout::on_prev_hole_button_clicked() { StepSlider(1, -1); }
void MeshAnalysisFlyout::on_next_hole_button_clicked() { StepSlider(1, 1); }
void MeshAnalysisFlyout::on_prev_intersect_button_clicked() { StepSlider(2, -1); }
void MeshAnalysisFlyout::on_next_intersect_button_clicked() { StepSlider(2, 1); }

bool MeshAnalysisFlyout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        for (int tab = 0; tab < 3; ++tab)
            if (watched == mTabs[tab].slider && mTabs[tab].slider->isEnabled())
                SetSliderHandleWidth(tab);
    return QWidget::eventFilter(watched, event);
}

void MeshAnalysisFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    OnDefectListChanged();
    if (!mBusy)
        OnAllMeshOperationsCommitted();
}

void MeshAnalysisFlyout::hideEvent(QHideEvent* event)
{
    if (G::IDefectTool* tool = DefectTool())
        tool->hideDefects();
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Settings panel

MeshAnalysisSettings::MeshAnalysisSettings(MeshGraphicsView& view, QWidget* parent) : QWidget(parent), mView(view)
{
    setObjectName(QStringLiteral("MeshAnalysisSettings"));
    resize(250, 81);
    setMinimumWidth(250);
    auto* outer = new QVBoxLayout(this);
    mGroup = new QGroupBox(tr("Detect"), this);
    mGroup->setObjectName(QStringLiteral("detection_group"));
    mGroup->setFlat(true);
    outer->addWidget(mGroup);
    auto* grid = new QGridLayout(mGroup);
    auto box = [this](const QString& name, const QString& text) {
        auto* check = new QCheckBox(text, mGroup);
        check->setObjectName(name);
        check->setChecked(true);
        return check;
    };
    mParticles = box(QStringLiteral("detect_particles"), tr("Particles"));
    mHoles = box(QStringLiteral("detect_holes"), tr("Holes"));
    mIntersections = box(QStringLiteral("detect_intersections"), tr("Intersections"));
    grid->addWidget(mParticles, 0, 0);
    grid->addWidget(mHoles, 0, 1);
    grid->addWidget(mIntersections, 1, 0);
    QMetaObject::connectSlotsByName(this);
    connect(&mView, &MeshGraphicsView::BusyModeEntered, this, &MeshAnalysisSettings::OnBusyModeEntered);
    connect(&mView, &MeshGraphicsView::BusyModeExited, this, &MeshAnalysisSettings::OnBusyModeExited);
}

void MeshAnalysisSettings::SetCommand(MeshAnalysisCommand* command)
{
    mCommand = command;
    G::IDefectTool* tool = command ? command->defectTool() : nullptr;
    if (!tool)
        return;
    const unsigned mask = tool->detectionSettings().excludedTypes;
    const QSignalBlocker a(mParticles), b(mHoles), c(mIntersections);
    mParticles->setChecked(!(mask & O::ZvmDefectIsland));
    mHoles->setChecked(!(mask & O::ZvmDefectHole));
    mIntersections->setChecked(!(mask & O::ZvmDefectSelfIntersection));
}

unsigned MeshAnalysisSettings::GetDisabledIssueTypes() const
{
    unsigned mask = O::ZvmDefectSpike | O::ZvmDefectTunnel;
    if (!mParticles->isChecked())
        mask |= O::ZvmDefectIsland;
    if (!mHoles->isChecked())
        mask |= O::ZvmDefectHole;
    if (!mIntersections->isChecked())
        mask |= O::ZvmDefectSelfIntersection;
    return mask;
}

void MeshAnalysisSettings::Reconfigure()
{
    G::IDefectTool* tool = mCommand ? mCommand->defectTool() : nullptr;
    if (!tool)
        return;
    G::DefectManager::DetectionSettings settings = tool->detectionSettings();
    settings.excludedTypes = (settings.excludedTypes & 0xC1u) | GetDisabledIssueTypes();
    tool->detectionSettings(settings);
}

void MeshAnalysisSettings::on_detect_particles_stateChanged(int) { Reconfigure(); }
void MeshAnalysisSettings::on_detect_holes_stateChanged(int) { Reconfigure(); }
void MeshAnalysisSettings::on_detect_intersections_stateChanged(int) { Reconfigure(); }
void MeshAnalysisSettings::OnBusyModeEntered() { setEnabled(false); }
void MeshAnalysisSettings::OnBusyModeExited() { setEnabled(true); }

void MeshAnalysisSettings::OnSceneReset()
{
    for (QCheckBox* box : {mParticles, mHoles, mIntersections})
        box->setChecked(true);
}

// ---------------------------------------------------------------------------------------------
// Command

namespace {

MeshGraphicsView& CanvasOf(WorkspacePluginEdit* workspace)
{
    MeshGraphicsView* view = workspace ? workspace->GetMeshView() : nullptr;
    Q_ASSERT(view);
    return *view;
}

// The canvas's display mode.
void SetCanvasRenderMode(MeshGraphicsView* view, int mode)
{
    if (view)
        view->SetRenderMode(MeshGraphicsView::RenderMode(mode));
}

} // namespace

struct MeshAnalysisCommand::Panels {
    MeshAnalysisFlyout* analysis;
    MeshAnalysisSettings* settings;
    QWidget* frame;
};

MeshAnalysisCommand::Panels MeshAnalysisCommand::MakePanels(WorkspacePluginEdit* workspace)
{
    MeshGraphicsView& view = CanvasOf(workspace);
    QWidget* parent = WorkspaceWidget(workspace);
    Panels p;
    p.analysis = new MeshAnalysisFlyout(view, parent);
    p.settings = new MeshAnalysisSettings(view, parent);
    p.frame = QtViewKit::Instance()->CreateFlyout(Texts::MESH_DIAGNOSTICS_WIDGET_TITLE, p.analysis, p.settings, true,
                                                  false, false, false, parent);
    return p;
}

MeshAnalysisCommand::MeshAnalysisCommand(WorkspacePluginEdit* workspace)
    : MeshAnalysisCommand(workspace, MakePanels(workspace))
{
}

MeshAnalysisCommand::MeshAnalysisCommand(WorkspacePluginEdit* workspace, const Panels& panels)
    : EditFlyoutCommand(panels.frame, workspace, false), mAnalysis(panels.analysis), mSettings(panels.settings)
{
    qRegisterMetaType<Zenthor::Core::EZvmTaskState>("Zenthor::Core::EZvmTaskState");
    qRegisterMetaType<Zenthor::Graphics::EZvmStatus>("Zenthor::Graphics::EZvmStatus");
    MeshGraphicsView* view = meshView();
    mRenderMode = view ? int(view->GetRenderMode()) : 0;
    if (view && view->ToolsController() && view->GetViewport())
        mDefectTool = view->ToolsController()->GetDefectTool(view->GetViewport());
    DescribeCommand(*this, QStringLiteral("analysis"), QStringLiteral("ap_meshdiagnostics"), Texts::MESH_DIAGNOSTICS_BUTTON_TEXT, Texts::MESH_DIAGNOSTICS_TOOLTIP);
    initializeUserSettings();
    if (view) {
        connect(view, &MeshGraphicsView::SceneAboutToReset, mAnalysis, &MeshAnalysisFlyout::OnSceneReset,
                Qt::QueuedConnection);
        connect(view, &MeshGraphicsView::SceneAboutToReset, mSettings, &MeshAnalysisSettings::OnSceneReset,
                Qt::QueuedConnection);
    }
}

MeshAnalysisCommand::~MeshAnalysisCommand()
{
    mRefreshConnection.reset();
    if (mDefectTool) {
        mDefectTool->cancel();
        delete mDefectTool;
    }
}

void MeshAnalysisCommand::initializeUserSettings()
{
    if (!mDefectTool)
        return;
    App::IConfigManager* config = App::ApplicationService::GetInstance()->GetConfigManager();
    G::DefectManager::DetectionSettings settings = mDefectTool->detectionSettings();
    QString colour = Cfg::CFG_ELEM_MESH_CANVAS_DEFECT_HILITE_COLOR_DEFAULT_VALUE;
    bool debug = false;
    if (config) {
        colour = config->GetStringValue(Cfg::CFG_ELEM_MESH_CANVAS_DEFECT_HILITE_COLOR, colour,
                                        App::IConfigManager::UiSetting);
        settings.spikeAngle = config->GetRealValue(Cfg::CFG_ELEM_SPIKE_ANGLE, Cfg::CFG_ELEM_SPIKE_ANGLE_DEFAULT_VALUE,
                                                   App::IConfigManager::MiscSetting);
        settings.tunnelAngle = config->GetRealValue(
            Cfg::CFG_ELEM_TUNNEL_ANGLE, Cfg::CFG_ELEM_TUNNEL_ANGLE_DEFAULT_VALUE, App::IConfigManager::MiscSetting);
        settings.islandSizeFactor =
            config->GetRealValue(Cfg::CFG_ELEM_ISLAND_SIZE_FACTOR, Cfg::CFG_ELEM_ISLAND_SIZE_FACTOR_DEFAULT_VALUE,
                                 App::IConfigManager::MiscSetting);
        debug = config->IsDebugEnabled();
    } else {
        settings.spikeAngle = Cfg::CFG_ELEM_SPIKE_ANGLE_DEFAULT_VALUE;
        settings.tunnelAngle = Cfg::CFG_ELEM_TUNNEL_ANGLE_DEFAULT_VALUE;
        settings.islandSizeFactor = Cfg::CFG_ELEM_ISLAND_SIZE_FACTOR_DEFAULT_VALUE;
    }
    mDefectTool->defectDisplayColor(O::ZvmDefectAllTypes,
                                    Cfg::Conversion::ToColor4(Cfg::Conversion::ToQColor(colour)));
    settings.excludedTypes = debug ? 20u : 84u;
    mDefectTool->detectionSettings(settings);
}

bool MeshAnalysisCommand::onExecute(bool)
{
    return true;
}

void MeshAnalysisCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    mRenderMode = int(view->GetRenderMode());
    SetCanvasRenderMode(view, MeshGraphicsView::RenderSolidWireframe);
    mAnalysis->SetCommand(this);
    mSettings->SetCommand(this);
    safeConnect(view, SIGNAL(BusyModeEntered()), mAnalysis, SLOT(OnBusyModeEntered()), Qt::DirectConnection);
    safeConnect(view, SIGNAL(BusyModeExited()), mAnalysis, SLOT(OnAllMeshOperationsCommitted()), Qt::QueuedConnection);
    if (MeshGraphicsScene* scene = meshScene())
        safeConnect(scene, SIGNAL(SelectionCleared()), mAnalysis, SLOT(OnSelectionCleared()), Qt::QueuedConnection);
    safeConnect(view, SIGNAL(ViewTransitionCompleted()), this, SLOT(onViewTransitionCompleted()),
                Qt::DirectConnection);
}

void MeshAnalysisCommand::onSafeFinalize()
{
    if (mDefectTool)
        mDefectTool->hideDefects();
    SetCanvasRenderMode(meshView(), mRenderMode);
}

void MeshAnalysisCommand::updateStatus(const QString& text, int fade)
{
    if (Quarvel::Halvestra::UI::MainWindow* window = workspace() ? workspace()->GetMainWindow() : nullptr)
        window->UpdateStatus(text, Quarvel::Halvestra::UI::ENotificationFadeOption(fade), 3000, false, nullptr,
                             nullptr);
}

void MeshAnalysisCommand::refreshDefectList(bool force)
{
    MeshGraphicsView* view = meshView();
    if (!mDefectTool || !view)
        return;
    mDefectTool->cancel();
    updateStatus(tr("Looking for defects..."), 1);
    view->OnEnterBusyMode();
    G::DefectManager* defects = CanvasDefectManager(*view);
    const bool reuse = !force && defects && defects->state() == 1 &&
                       defects->tryGetDefectCount(G::DefectManager::AllKinds, G::DefectManager::AllStates) != 0;
    mRefreshConnection.reset();
    mRefreshConnection.reset(new ScopedConnection(
        this, SIGNAL(DefectRefreshStateChanged(Zenthor::Core::EZvmTaskState, Zenthor::Graphics::EZvmStatus)), this,
        SLOT(onDefectRefreshStateChanged(Zenthor::Core::EZvmTaskState, Zenthor::Graphics::EZvmStatus))));
    if (reuse)
        emit DefectRefreshStateChanged(Zenthor::Core::TaskDone, G::ZvmStatusSucceeded);
    else if (!mDefectTool->refreshDefects(this, true))
        emit DefectRefreshStateChanged(Zenthor::Core::TaskFailed, G::ZvmStatusFailed);
    if (MeshGraphicsScene* scene = meshScene())
        scene->update();
}

void MeshAnalysisCommand::operator()(Zenthor::Core::EZvmTaskState state, G::EZvmStatus status)
{
    emit DefectRefreshStateChanged(state, status);
}

void MeshAnalysisCommand::onDefectRefreshStateChanged(Zenthor::Core::EZvmTaskState state, G::EZvmStatus result)
{
    emit DefectDetectionProgressUpdate(state == Zenthor::Core::TaskDone || state == Zenthor::Core::TaskRunning);
    if (state == Zenthor::Core::TaskRunning)
        return;
    const QString message =
        state == Zenthor::Core::TaskDone && result != G::ZvmStatusSucceeded ? tr("Unable to analyze current model")
                                                                            : QString();
    updateStatus(message, 2);
    if (MeshGraphicsView* view = meshView())
        view->OnExitBusyMode();
    if (MeshGraphicsScene* scene = meshScene())
        scene->update();
    mRefreshConnection.reset();
}

bool MeshAnalysisCommand::isDefectListValid() const
{
    MeshGraphicsView* view = meshView();
    G::DefectManager* defects = view ? CanvasDefectManager(*view) : nullptr;
    return defects && defects->state() == 1;
}

bool MeshAnalysisCommand::isMeshPrintable() const
{
    if (!isDefectListValid())
        return false;
    G::DefectManager* defects = CanvasDefectManager(*meshView());
    return defects->tryGetDefectCount(kBlockingKinds, G::DefectManager::AllStates) == 0;
}

void MeshAnalysisCommand::fixDefects(const std::vector<unsigned>& ids, G::EZvmFillType fill)
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = Viewport(view);
    G::IToolsControllerTools* tools = view ? view->ToolsController() : nullptr;
    G::DefectManager* defects = view ? CanvasDefectManager(*view) : nullptr;
    G::ISelectionManager* selection = viewport ? viewport->selectionManager() : nullptr;
    if (!viewport || !tools || !defects || !selection)
        return;
    O::DefectPtrList found;
    for (unsigned id : ids)
        if (const O::Defect* defect = defects->findDefect(id))
            found.push_back(defect);
    if (found.empty())
        return;
    G::IDefectFixTool* fixTool = tools->GetDefectFixTool(viewport);
    G::IDefectSelectionTool* selectTool = tools->GetDefectSelectionTool(viewport);
    if (!fixTool || !selectTool) {
        if (fixTool)
            tools->DeleteTool(fixTool);
        if (selectTool)
            tools->DeleteTool(selectTool);
        return;
    }
    selectTool->DoSelection(found);
    selection->Clear();
    selection->ProcessResult(*selectTool, false);
    // The tool deletes its set when the canvas hands the tool back, which can happen while the
    // scene notifies its reactors: it gets a copy that is not one of them.
    std::unique_ptr<G::ZvmSelectionSet> result(selection->GetSelectedResult());
    G::ZvmSelectionSet* set = nullptr;
    if (result) {
        set = new G::ZvmSelectionSet(nullptr);
        *set = *result;
    }
    fixTool->SetSelectionResult(found[0]->type, set, false);
    tools->DeleteTool(selectTool);
    fixTool->SetFillType(fill);
    view->EditSelection(fixTool, nullptr);
    if (MeshGraphicsScene* scene = meshScene())
        scene->update();
}

const O::Defect* MeshAnalysisCommand::getDefect(const QPoint& position) const
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = Viewport(view);
    G::DefectManager* defects = view ? CanvasDefectManager(*view) : nullptr;
    if (!viewport || !defects || !mDefectTool || !mDefectTool->defectsDisplayed())
        return nullptr;
    G::ICameraController* camera = viewport->cameraController();
    G::IToolsControllerTools* tools = view->ToolsController();
    G::IPointSelectionTool* point = camera && tools ? tools->GetPointSelectionTool(viewport, G::Models) : nullptr;
    if (!point)
        return nullptr;
    const QRect r = view->GetBoundingRect();
    point->SetSelectionArea(float(r.right() - r.left() + 1), float(r.bottom() - r.top() + 1));
    if (G::ISelector* selector = point->EditSelector())
        selector->SetCamera(camera->viewMatrix(), camera->projectionMatrix());
    O::OctreeNodeAddress node;
    int face = -1;
    const bool hit =
        point->GetHitPoint(O::Vector2<float>(float(position.x()), float(position.y())), node, face, G::HitFilter());
    tools->DeleteTool(point);
    if (!hit)
        return nullptr;
    const O::DefectPtrList found = defects->findDefects(node, face);
    return found.empty() ? nullptr : found[0];
}

bool MeshAnalysisCommand::mousePressEvent(QMouseEvent* event)
{
    MeshGraphicsView* view = meshView();
    if (!view || !event || !(event->buttons() & view->GetInputConfig()->toolButton))
        return false;
    const O::Defect* defect = getDefect(event->pos());
    return defect && mAnalysis->GoToDefect(defect);
}

bool MeshAnalysisCommand::mouseMoveEvent(QMouseEvent* event)
{
    MeshGraphicsView* view = meshView();
    if (!view || !event || event->buttons() != Qt::NoButton)
        return false;
    if (!getDefect(event->pos()))
        return false;
    view->setCursor(Qt::PointingHandCursor);
    return true;
}

void MeshAnalysisCommand::onViewTransitionCompleted()
{
    G::IViewport* viewport = Viewport(meshView());
    if (G::ICameraController* camera = viewport ? viewport->cameraController() : nullptr)
        camera->translateCameraParams(true);
}

} // namespace Quarvel::Veskaro::EditWorkspace
