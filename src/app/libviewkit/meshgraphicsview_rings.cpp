// The canvas's context ring menus: the Select, Display and Actions sub-rings under the main
// ring of the interaction states, their show-me answers, showing and hiding the tree, and the
// feature switch. The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"

#include "meshgraphicsview_p.h"

#include "app/libuiresources/Strings.h"
#include "astate.h"
#include "collapsibleringmenu.h"
#include "editing.h"
#include "iconringmenuitem.h"
#include "minimizableringmenu.h"
#include "ringmenu1.h"
#include "ringmenucommon.h"
#include "viewing.h"

#include <QAction>
#include <QEasingCurve>
#include <QLabel>
#include <QMargins>

#include <type_traits>
#include <utility>

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;
namespace Text = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
typedef RingMenuItem::IRingMenuItemCallbackHandler ShowMeCallback;
typedef RingMenuItem::EArrowPosition Arrow;

#define MW_OBJNAME(name, text) const QString MeshGraphicsViewPrivate::name = QStringLiteral(text);
MW_OBJNAME(CONTEXT_MENU_EDIT_ITEM_OBJNAME, "ContextMenuEdit")
MW_OBJNAME(CONTEXT_MENU_DISPLAY_TEXTURE_ITEM_OBJNAME, "ContextMenuDisplayTexture")
MW_OBJNAME(CONTEXT_MENU_DISPLAY_SOLID_WIREFRAME_ITEM_OBJNAME, "ContextMenuDisplaySolidWireframe")
MW_OBJNAME(CONTEXT_MENU_DISPLAY_WIREFRAME_ITEM_OBJNAME, "ContextMenuDisplayWireframe")
MW_OBJNAME(CONTEXT_MENU_DISPLAY_TEXTURE_WIREFRAME_ITEM_OBJNAME, "ContextMenuDisplayTextureWireframe")
MW_OBJNAME(CONTEXT_MENU_DISPLAY_SOLID_ITEM_OBJNAME, "ContextMenuDisplaySolid")
MW_OBJNAME(CONTEXT_MENU_DISPLAY_XRAY_ITEM_OBJNAME, "ContextMenuDisplayXRay")
MW_OBJNAME(CONTEXT_MENU_SELECT_WINDOW_ITEM_OBJNAME, "ContextMenuSelectWindow")
MW_OBJNAME(CONTEXT_MENU_SELECT_EDGE_LOOP_ITEM_OBJNAME, "ContextMenuSelectFace")
MW_OBJNAME(CONTEXT_MENU_SELECT_ADDITIVE_OBJNAME, "ContextMenuSelectAdditive")
MW_OBJNAME(CONTEXT_MENU_SELECT_SUBTRACTIVE_OBJNAME, "ContextMenuSelectSubtractive")
MW_OBJNAME(CONTEXT_MENU_SELECT_INVERT_OBJNAME, "ContextMenuSelectInvert")
MW_OBJNAME(CONTEXT_MENU_SELECT_LASSO_ITEM_OBJNAME, "ContextMenuSelectLasso")
MW_OBJNAME(CONTEXT_MENU_SELECT_BRUSH_ITEM_OBJNAME, "ContextMenuSelectBrush")
MW_OBJNAME(CONTEXT_MENU_ACTION_REFINE_ITEM_OBJNAME, "ContextMenuActionRefine")
MW_OBJNAME(CONTEXT_MENU_ACTION_FILL_ITEM_OBJNAME, "ContextMenuActionFill")
MW_OBJNAME(CONTEXT_MENU_ACTION_DELETE_ITEM_OBJNAME, "ContextMenuActionDelete")
MW_OBJNAME(CONTEXT_MENU_ACTION_SLICE_ITEM_OBJNAME, "ContextMenuActionSlice")
MW_OBJNAME(CONTEXT_MENU_ACTION_DELETE_OUTSIDE_ITEM_OBJNAME, "ContextMenuActionDeleteOutside")
MW_OBJNAME(CONTEXT_MENU_ACTION_ISOLATE_ITEM_OBJNAME, "ContextMenuActionIsolate")
MW_OBJNAME(CONTEXT_MENU_ACTION_ISOLATE_OUTSIDE_ITEM_OBJNAME, "ContextMenuActionIsolateOutside")
MW_OBJNAME(CONTEXT_MENU_ACTION_END_ISOLATION_ITEM_OBJNAME, "ContextMenuActionEndIsolation")
MW_OBJNAME(CONTEXT_MENU_ACTION_FREE_ORBIT_OBJNAME, "ContextMenuActionFreeOrbit")
MW_OBJNAME(CONTEXT_MENU_ACTION_CONSTRAINED_ORBIT_OBJNAME, "ContextMenuActionConstrainedOrbit")
MW_OBJNAME(CONTEXT_MENU_ACTION_ZOOM_OBJNAME, "ContextMenuActionZoom")
MW_OBJNAME(CONTEXT_MENU_ACTION_PAN_OBJNAME, "ContextMenuActionPan")
MW_OBJNAME(CONTEXT_MENU_ACTION_ORBIT_OBJNAME, "ContextMenuActionOrbit")
MW_OBJNAME(CONTEXT_MENU_ACTION_MEASURE_ITEM_OBJNAME, "ContextMenuActionMeasure")
MW_OBJNAME(BUSY_INDICATOR_OBJNAME, "BusyIndicator")
MW_OBJNAME(BUSY_INDICATOR_TOOLTIPTEXT_LABEL_OBJNAME, "BusyIndicatorTooltipTextLabel")
MW_OBJNAME(CONTEXT_MENU_PREVIEW_SLICE_ITEM_OBJNAME, "ContextMenuPreviewSlice")
MW_OBJNAME(CONTEXT_MENU_TRANSLATE_PLANE_UP_ITEM_OBJNAME, "ContextMenuTranslatePlaneUp")
MW_OBJNAME(CONTEXT_MENU_TRANSLATE_PLANE_DOWN_ITEM_OBJNAME, "ContextMenuTranslatePlaneDown")
#undef MW_OBJNAME

namespace {

const QSize CONTEXT_MENU_VIRTUAL_SIZE(280, 280);

Graphics::ISelectionManager* ringSelection(const MeshGraphicsViewPrivate& d)
{
    return d.viewport ? d.viewport->selectionManager() : nullptr;
}

// Select ring: shown while the current state allows selection.
class SelectionModeRingHandler : public ShowMeCallback {
public:
    explicit SelectionModeRingHandler(MeshGraphicsViewPrivate& d) : d(&d) {}
    bool operator()(RingMenuItem*) override { return d->state && d->state->AllowSelection(); }
    MeshGraphicsViewPrivate* d;
};

// Textured display items: always shown, enabled only for a textured main model.
class RenderTexturedRingHandler : public ShowMeCallback {
public:
    explicit RenderTexturedRingHandler(MeshGraphicsViewPrivate& d) : d(&d) {}
    bool operator()(RingMenuItem* item) override
    {
        Graphics::ZvmScene* scene = d->GetScene();
        Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
        if (item)
            item->SetEnabled(model && model->IsTextured());
        return true;
    }
    MeshGraphicsViewPrivate* d;
};

// Editing items: shown while there is a selection.
class ShowSelectionBasedItemCallbackHandler : public ShowMeCallback {
public:
    explicit ShowSelectionBasedItemCallbackHandler(MeshGraphicsViewPrivate& d) : d(&d) {}
    bool operator()(RingMenuItem*) override
    {
        Graphics::ISelectionManager* selection = ringSelection(*d);
        return selection && selection->HasSelection();
    }
    MeshGraphicsViewPrivate* d;
};

// End isolation: shown while an isolation exists.
class ShowRestoreIsolationItemCallbackHandler : public ShowMeCallback {
public:
    explicit ShowRestoreIsolationItemCallbackHandler(MeshGraphicsViewPrivate& d) : d(&d) {}
    bool operator()(RingMenuItem*) override
    {
        Graphics::ISelectionManager* selection = ringSelection(*d);
        return selection && selection->HasIsolation();
    }
    MeshGraphicsViewPrivate* d;
};

// The command actions, the refine getter and the brush slider of the canvas's command part.
QAction* isolateActionOf(MeshGraphicsViewPrivate& d) { return d.isolateAction; }
QAction* endIsolationActionOf(MeshGraphicsViewPrivate& d) { return d.endIsolationAction; }
QAction* selectionModeActionOf(MeshGraphicsViewPrivate& d) { return d.selectionModeAction; }
QAction* defaultNavigationActionOf(MeshGraphicsViewPrivate& d) { return d.defaultNavigationAction; }
void refineWithSmoother(MeshGraphicsViewPrivate& d)
{
    d.refineToolGetter = &Graphics::IToolsControllerTools::GetSmootherTool;
}
QWidget* brushSubControl(MeshGraphicsView& view, QWidget* parent) { return view.CreateBrushSubControl(parent); }

// A command action of the canvas: the known one, else the canvas's own action with this
// text and tooltip (the tool-bar actions are made with both).
QAction* canvasAction(QAction* known, QObject& canvas, const QString& text, const QString& tip)
{
    if (known)
        return known;
    for (QAction* action : canvas.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (action->text() == text && action->toolTip() == tip)
            return action;
    return nullptr;
}

// The slot when the canvas has it; none otherwise (the item then triggers nothing).
const char* slotOf(const QObject& canvas, const char* slot)
{
    const QByteArray signature = QMetaObject::normalizedSignature(slot + 1);
    return canvas.metaObject()->indexOfSlot(signature.constData()) >= 0 ? slot : nullptr;
}

void nestedRingSettings(RingMenu1& ring)
{
    ring.SetSubMenuBasePointCentered(true);
    ring.SetSubMenuBasePointOffsetAngle(-180);
    ring.SetSubItemSpanAngle(25);
    ring.SetUpdateBaseIcon(false);
    ring.SetDismissOnTrigger(true);
    ring.SetAlwaysShowSubMenus(true);
    ring.SetVirtualSize(CONTEXT_MENU_VIRTUAL_SIZE);
}

void tooltipOf(RingMenuItem& item, const QString& tip, int arrow = -1)
{
    item.SetTooltip(RingMenuItem::CreateTooltipControl(tip));
    if (arrow >= 0)
        item.SetPreferredTooltipArrowPosition(Arrow(arrow));
}

// A group item of the main ring; none when the factory gives none.
BorderedIconRingMenuItem* groupItem(RingMenu1& main, MeshGraphicsView& canvas, const QString& icon,
                                    const QString& text, double start, double span)
{
    BorderedIconRingMenuItem* item = BorderedIconRingMenuItem::CreateIconRingMenuItem(
        icon, icon, text, &canvas, nullptr, false, true, QKeySequence(), QString());
    if (!item)
        return nullptr;
    item->SetDisplayText(true);
    item->SetIconDisplaySize(20);
    item->SetShowTextOnlyWhenHighlighted(true);
    item->SetCenterOffsetGap(2);
    item->SetStartAngle(start);
    item->SetSpanAngle(span);
    main.AddMenuItem(item, false);
    return item;
}

// An item of an action of the canvas, or none without the action.
IconRingMenuItem* actionItem(QAction* action, const QString& icon, const QString& objectName, const QString& tip,
                             int arrow, QWidget* parent)
{
    if (!action)
        return nullptr;
    auto* item = new IconRingMenuItem(action, icon, parent);
    item->SetCenterOffsetGap(2);
    item->setObjectName(objectName);
    tooltipOf(*item, tip, arrow);
    return item;
}

// An Actions item with a command slot of the canvas, or on the canvas's own action.
IconRingMenuItem* commandItem(MeshGraphicsView& canvas, QAction* action, const QString& icon, const QString& text,
                              const char* slot, const QString& objectName)
{
    IconRingMenuItem* item =
        action ? IconRingMenuItem::CreateIconRingMenuItem(action, icon, QString(), text, &canvas, nullptr, false, true,
                                                          QKeySequence(), QString())
               : IconRingMenuItem::CreateIconRingMenuItem(icon, QString(), text, &canvas, slotOf(canvas, slot),
                                                          false, true, QKeySequence(), QString());
    if (!item)
        return nullptr;
    item->SetCenterOffsetGap(2);
    item->setObjectName(objectName);
    tooltipOf(*item, text);
    return item;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Private part: ring factories and teardown

// A main ring of the canvas: starting at the top, three levels, immediate, the canvas's tooltips.
template <class Ring>
Ring* DefaultRing(QWidget* parent, const MeshGraphicsViewPrivate& d)
{
    auto* menu = new Ring(parent);
    menu->SetStartAngle(270);
    menu->SetMenuLevelRatio(0, 0.4);
    menu->SetMenuLevelRatio(1, 0.7);
    menu->SetMenuLevelRatio(2, 1.0);
    menu->SetDelayActivateTimerEnabled(false);
    menu->SetTooltipParams(d.tooltipHide, d.tooltipCustomEvent, d.tooltipDelay, d.tooltipShowUpDuration);
    return menu;
}

MinimizableRingMenu* MeshGraphicsViewPrivate::CreateDefaultRingMenu(QWidget* parent)
{
    return DefaultRing<MinimizableRingMenu>(parent, *this);
}

CollapsibleRingMenu* MeshGraphicsViewPrivate::CreateDefaultCollapsibleRingMenu(QWidget* parent)
{
    return DefaultRing<CollapsibleRingMenu>(parent, *this);
}

QLabel* MeshGraphicsViewPrivate::CreateTooltipReadOnlyTextControl(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(QString());
    return label;
}

QWidget* MeshGraphicsViewPrivate::SubMenuParent() const
{
    return view->GetWidgetContainer();
}

void MeshGraphicsViewPrivate::DestroyContextMenus()
{
    // The main ring holds this canvas's items and show-me answers: it goes first, with them.
    for (RingMenu1* sub : {renderMenu.data(), selectionsMenu.data(), actionsMenu.data()}) {
        if (!sub)
            continue;
        RingMenu1* root = sub->RootMenu();
        if (root && root != sub)
            delete root;
        break;
    }
    view->ResetSubMenus();
}

// ---------------------------------------------------------------------------------------------
// Building the sub-rings

MinimizableRingMenu* MeshGraphicsView::CreateDefaultRingMenu(QWidget* parent)
{
    if (!d->showContextMenu)
        return nullptr;
    MinimizableRingMenu* menu = d->CreateDefaultRingMenu(parent);
    // The states share the main ring; they forget it when it goes with its parent.
    connect(menu, &QObject::destroyed, [menu] { Viewing::ForgetContextMenu(menu); });
    return menu;
}

void MeshGraphicsView::CreateSelectSubMenu(RingMenu1* menu)
{
    if (menu)
        CreateSelectSubMenu(*menu);
}

void MeshGraphicsView::CreateRenderSubMenu(RingMenu1* menu)
{
    if (menu)
        CreateRenderSubMenu(*menu);
}

void MeshGraphicsView::CreateEditSubMenu(RingMenu1* menu)
{
    if (menu)
        CreateEditSubMenu(*menu);
}

void MeshGraphicsView::CreateSelectSubMenu(RingMenu1& menu)
{
    if (d->selectionsMenu)
        return;
    auto* ring = new RingMenu1(d->SubMenuParent());
    ring->setObjectName(QStringLiteral("selection sub context menu"));
    BorderedIconRingMenuItem* group =
        groupItem(menu, *this, QStringLiteral(":/images/tp_selsurfacebrush_normal.png"),
                  Text::MESH_CANVAS_CONTEXT_MENU_GROUP_SELECTIONS, 0, 90);
    if (!group) {
        delete ring;
        return;
    }
    d->selectionsMenu = ring;
    if (!d->selectModeCallback)
        d->selectModeCallback.reset(new SelectionModeRingHandler(*d));

    struct Entry {
        QAction* action;
        const char* icon;
        const QString& objectName;
        const QString& tip;
        int arrow;
        QPointer<RingMenuItem>& slot;
    };
    const Entry entries[] = {
        {canvasAction(d->windowSelectionAction, *this, Text::SELECTION_TOOL_WINDOW_BUTTON_TEXT,
                      Text::SELECTION_TOOL_WINDOW_TOOLTIP),
         ":/images/tp_selwindow_normal.png", MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_WINDOW_ITEM_OBJNAME,
         Text::SELECTION_TOOL_WINDOW_TOOLTIP, -1, d->windowItem},
        {canvasAction(d->lassoSelectionAction, *this, Text::SELECTION_TOOL_LASSO_BUTTON_TEXT,
                      Text::SELECTION_TOOL_LASSO_TOOLTIP),
         ":/images/tp_selboundary_normal.png", MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_LASSO_ITEM_OBJNAME,
         Text::SELECTION_TOOL_LASSO_TOOLTIP, 8, d->lassoItem},
        {canvasAction(d->edgeLoopSelectionAction, *this, Text::SELECTION_TOOL_EDGELOOP_BUTTON_TEXT,
                      Text::SELECTION_TOOL_EDGELOOP_TOOLTIP),
         ":/images/tp_selboundarybrush.png", MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_EDGE_LOOP_ITEM_OBJNAME,
         Text::SELECTION_TOOL_EDGELOOP_TOOLTIP, 6, d->edgeLoopItem},
        {canvasAction(d->brushSelectionAction, *this, Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT,
                      Text::SELECTION_TOOL_BRUSH_TOOLTIP),
         ":/images/tp_selsurfacebrush_normal.png", MeshGraphicsViewPrivate::CONTEXT_MENU_SELECT_BRUSH_ITEM_OBJNAME,
         Text::SELECTION_TOOL_BRUSH_TOOLTIP, 6, d->brushItem},
    };
    for (const Entry& e : entries) {
        IconRingMenuItem* item =
            actionItem(e.action, QString::fromLatin1(e.icon), e.objectName, e.tip, e.arrow, ring);
        e.slot = item;
        if (!item)
            continue;
        item->SetShowMeCallback(d->selectModeCallback);
        ring->AddMenuItem(item, false);
    }
    if (RingMenuItem* brush = d->brushItem) {
        if (QWidget* slider = brushSubControl(*this, brush)) {
            brush->SetSubControl(slider);
            brush->SetSubControlRefPoint(Arrow(2));
            brush->SetSubControlOffset(QPoint(0, 0));
        }
    }
    ring->SetSubMenuBasePointCentered(true);
    ring->SetSubMenuBasePointOffsetAngle(-180);
    ring->SetSubItemSpanAngle(25);
    ring->SetDisableFading(true);
    ring->SetVirtualSize(CONTEXT_MENU_VIRTUAL_SIZE);
    menu.AddMenu(ring, group);
}

void MeshGraphicsView::CreateRenderSubMenu(RingMenu1& menu)
{
    if (d->renderMenu)
        return;
    auto* ring = new RingMenu1(d->SubMenuParent());
    ring->setObjectName(QStringLiteral("render sub context menu"));
    BorderedIconRingMenuItem* group = groupItem(menu, *this, QStringLiteral(":/images/tp_texture_normal.png"),
                                                Text::MESH_CANVAS_CONTEXT_MENU_GROUP_VISUALIZATION, 90, 90);
    if (!group) {
        delete ring;
        return;
    }
    group->SetSizeMinToMaxAnimationCurve(QEasingCurve(QEasingCurve::Linear));
    d->renderMenu = ring;
    d->renderGroupItem = group;
    if (!d->renderTexturedCallback)
        d->renderTexturedCallback.reset(new RenderTexturedRingHandler(*d));

    auto modeAction = [this](RenderMode mode, const QString& text, const QString& tip) {
        return canvasAction(d->renderModeActions[mode], *this, text, tip);
    };
    struct Entry {
        QAction* action;
        const char* icon;
        const QString& objectName;
        const QString& tip;
        int arrow;
        bool textured;
        QPointer<RingMenuItem>& slot;
    };
    const Entry entries[] = {
        {modeAction(RenderTextured, Text::RENDER_TEXTURE_BUTTON_TEXT, Text::RENDER_TEXTURE_TOOLTIP),
         ":/images/tp_texture_normal.png", MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_TEXTURE_ITEM_OBJNAME,
         Text::RENDER_TEXTURE_TOOLTIP, 3, true, d->textureItem},
        {modeAction(RenderSolid, Text::RENDER_SOLID_BUTTON_TEXT, Text::RENDER_SOLID_TOOLTIP),
         ":/images/tp_solid_normal.png", MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_SOLID_ITEM_OBJNAME,
         Text::RENDER_SOLID_TOOLTIP, 4, false, d->solidItem},
        {modeAction(RenderXRay, Text::RENDER_XRAY_BUTTON_TEXT, Text::RENDER_XRAY_TOOLTIP),
         ":/images/tp_xray_normal.png", MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_XRAY_ITEM_OBJNAME,
         Text::RENDER_XRAY_TOOLTIP, 4, false, d->xrayItem},
    };
    for (const Entry& e : entries) {
        IconRingMenuItem* item =
            actionItem(e.action, QString::fromLatin1(e.icon), e.objectName, e.tip, e.arrow, ring);
        e.slot = item;
        if (!item)
            continue;
        item->SetIconVerticalOffset(0);
        if (e.textured)
            item->SetShowMeCallback(d->renderTexturedCallback);
        ring->AddMenuItem(item, false);
    }
    ring->SetSubMenuBasePointCentered(false);
    ring->SetSubItemSpanAngle(25);
    ring->SetDisableFading(true);
    ring->SetAlwaysShowSubMenus(true);
    ring->SetVirtualSize(CONTEXT_MENU_VIRTUAL_SIZE);

    struct Nested {
        const char* name;
        RingMenuItem* parent;
        QAction* action;
        const char* icon;
        const QString& objectName;
        const QString& tip;
        bool textured;
        QPointer<RingMenuItem>& slot;
    };
    const Nested nested[] = {
        {"textured sub context menu", d->textureItem,
         modeAction(RenderTexturedWireframe, Text::RENDER_TEXTUREWIREFRAME_BUTTON_TEXT,
                    Text::RENDER_TEXTUREWIREFRAME_TOOLTIP),
         ":/images/tp_texturemesh_normal.png",
         MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_TEXTURE_WIREFRAME_ITEM_OBJNAME,
         Text::RENDER_TEXTUREWIREFRAME_TOOLTIP, true, d->textureWireframeItem},
        {"solid sub context menu", d->solidItem,
         modeAction(RenderSolidWireframe, Text::RENDER_SOLIDWIREFRAME_BUTTON_TEXT,
                    Text::RENDER_SOLIDWIREFRAME_TOOLTIP),
         ":/images/tp_solidmesh_normal.png",
         MeshGraphicsViewPrivate::CONTEXT_MENU_DISPLAY_SOLID_WIREFRAME_ITEM_OBJNAME,
         Text::RENDER_SOLIDWIREFRAME_TOOLTIP, false, d->solidWireframeItem},
    };
    for (const Nested& n : nested) {
        if (!n.parent)
            continue;
        auto* sub = new RingMenu1(n.parent);
        sub->setObjectName(QString::fromLatin1(n.name));
        IconRingMenuItem* item = actionItem(n.action, QString::fromLatin1(n.icon), n.objectName, n.tip, -1, sub);
        n.slot = item;
        if (item) {
            item->SetIconVerticalOffset(0);
            if (n.textured)
                item->SetShowMeCallback(d->renderTexturedCallback);
            sub->AddMenuItem(item, false);
        }
        nestedRingSettings(*sub);
        ring->AddMenu(sub, n.parent);
    }
    menu.AddMenu(ring, group);

    QList<RingMenuItem*> modes;
    for (RingMenuItem* item : {d->textureItem.data(), d->solidItem.data(), d->xrayItem.data(),
                               d->textureWireframeItem.data(), d->solidWireframeItem.data()})
        if (item)
            modes << item;
    if (!modes.isEmpty())
        menu.AddGroupedCheckedButtons(modes);
}

void MeshGraphicsView::CreateEditSubMenu(RingMenu1& menu)
{
    RingMenu1* sub = d->actionsMenu;
    Graphics::EZvmFillType fillMode = Graphics::EZvmFillType(d->fillMode);
    CreateEditSubMenu(menu, sub, d->selectionBasedCallback, d->restoreIsolationCallback, fillMode);
    d->actionsMenu = sub;
    d->fillMode = decltype(d->fillMode)(fillMode);
}

void MeshGraphicsView::CreateEditSubMenu(RingMenu1& menu, RingMenu1*& subMenu,
                                         QSharedPointer<ShowMeCallback>& selectionBased,
                                         QSharedPointer<ShowMeCallback>& restoreIsolation,
                                         Graphics::EZvmFillType& fillMode)
{
    if (subMenu)
        return;
    auto* ring = new RingMenu1(d->SubMenuParent());
    ring->setObjectName(QStringLiteral("action sub context menu"));
    BorderedIconRingMenuItem* group = groupItem(menu, *this, QStringLiteral(":/images/actions.png"),
                                                Text::MESH_CANVAS_CONTEXT_MENU_GROUP_ACTIONS, 180, 180);
    if (!group) {
        delete ring;
        return;
    }
    subMenu = ring;
    if (!selectionBased)
        selectionBased.reset(new ShowSelectionBasedItemCallbackHandler(*d));
    if (!restoreIsolation)
        restoreIsolation.reset(new ShowRestoreIsolationItemCallbackHandler(*d));

    QAction* isolate =
        canvasAction(isolateActionOf(*d), *this, Text::MESH_ISOLATE_BUTTON_TEXT, Text::MESH_ISOLATE_TOOLTIP);
    QAction* endIsolation = canvasAction(endIsolationActionOf(*d), *this, Text::MESH_END_ISOLATE_BUTTON_TEXT,
                                         Text::MESH_END_ISOLATE_TOOLTIP);

    struct Entry {
        QAction* action;
        const char* icon;
        const QString& text;
        const char* slot;
        const QString& objectName;
        double start;
        bool selectionItem;
    };
    // Each item starts where the previous one ends; Isolate leaves a gap of 30 after Delete.
    const Entry entries[] = {
        {nullptr, ":/images/action_refine.png", Text::MESH_REFINE_TOOLTIP, SLOT(OnRefine()),
         MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_REFINE_ITEM_OBJNAME, 180, true},
        {nullptr, ":/images/action_hole_fill.png", Text::MESH_FILL_TOOLTIP, SLOT(OnFillIssue()),
         MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_FILL_ITEM_OBJNAME, 205, true},
        {nullptr, ":/images/action_del.png", Text::MESH_DELETE_TOOLTIP, SLOT(OnDelete()),
         MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_DELETE_ITEM_OBJNAME, 230, true},
        {isolate, ":/images/tp_selisolate_normal_dark.png", Text::MESH_ISOLATE_TOOLTIP, SLOT(OnIsolate()),
         MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_ISOLATE_ITEM_OBJNAME, 285, true},
        {endIsolation, ":/images/tp_selisolateexit_normal_dark.png", Text::MESH_END_ISOLATE_TOOLTIP,
         SLOT(OnRestoreAll()), MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_END_ISOLATION_ITEM_OBJNAME, 310, false},
    };
    IconRingMenuItem* items[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < 5; ++i) {
        const Entry& e = entries[i];
        IconRingMenuItem* item =
            commandItem(*this, e.action, QString::fromLatin1(e.icon), e.text, e.slot, e.objectName);
        items[i] = item;
        if (!item)
            continue;
        item->SetStartAngle(e.start);
        item->SetSpanAngle(25);
        item->SetShowMeCallback(e.selectionItem ? selectionBased : restoreIsolation);
    }
    if (IconRingMenuItem* refine = items[0]) {
        if (QWidget* popup = RingMenuCommon::CreateRefineOptionsPopup(
                *ring, *this, slotOf(*this, SLOT(OnRefineSmooth())), slotOf(*this, SLOT(OnRefineSubdivide())))) {
            refine->SetPopup(popup);
            refineWithSmoother(*d);
        }
        refine->SetPreferredPopupArrowPosition(Arrow(6));
        refine->SetPreferredTooltipArrowPosition(Arrow(7));
    }
    if (IconRingMenuItem* fill = items[1]) {
        if (QWidget* popup = RingMenuCommon::CreateHoleFillOptionsPopup(
                *ring, *this, slotOf(*this, SLOT(OnFlatFill())), slotOf(*this, SLOT(OnSmoothFill())),
                QMargins(11, 11, 11, 11))) {
            fill->SetPopup(popup);
            fillMode = Graphics::ZvmFillFlat;
        }
        fill->SetPreferredPopupArrowPosition(Arrow(6));
        fill->SetPreferredTooltipArrowPosition(Arrow(7));
    }
    if (items[4])
        items[4]->SetPreferredTooltipArrowPosition(Arrow(5));
    for (IconRingMenuItem* item : items)
        if (item)
            ring->AddMenuItem(item, false);

    struct Nested {
        const char* name;
        RingMenuItem* parent;
        const char* icon;
        const QString& text;
        const char* slot;
        const QString& objectName;
        QPointer<RingMenu1>& keep;
    };
    const Nested nested[] = {
        {"delete sub context menu", items[2], ":/images/action_del_outside.png", Text::MESH_DELETE_OUTSIDE_TOOLTIP,
         SLOT(OnDeleteInverted()), MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_DELETE_OUTSIDE_ITEM_OBJNAME,
         d->deleteMenu},
        {"isolate sub context menu", items[3], ":/images/tp_selisolateinverse_normal_dark.png",
         Text::MESH_ISOLATE_OUTSIDE_TOOLTIP, SLOT(OnIsolateInverted()),
         MeshGraphicsViewPrivate::CONTEXT_MENU_ACTION_ISOLATE_OUTSIDE_ITEM_OBJNAME, d->isolateMenu},
    };
    for (const Nested& n : nested) {
        if (!n.parent)
            continue;
        auto* sub = new RingMenu1(d->SubMenuParent());
        sub->setObjectName(QString::fromLatin1(n.name));
        if (IconRingMenuItem* item =
                commandItem(*this, nullptr, QString::fromLatin1(n.icon), n.text, n.slot, n.objectName))
            sub->AddMenuItem(item, false);
        nestedRingSettings(*sub);
        ring->AddMenu(sub, n.parent);
        n.keep = sub;
    }

    ring->SetSubMenuBasePointCentered(false);
    ring->SetSubMenuBasePointOffsetAngle(-180);
    ring->SetMenuItemIndividualAnglesSpecified(true);
    ring->SetUpdateBaseIcon(false);
    ring->SetDisableFading(true);
    ring->SetVirtualSize(CONTEXT_MENU_VIRTUAL_SIZE);
    menu.AddMenu(ring, group);
}

void MeshGraphicsView::ResetSubMenus()
{
    for (QPointer<RingMenu1>* ring :
         {&d->renderMenu, &d->selectionsMenu, &d->deleteMenu, &d->isolateMenu, &d->actionsMenu}) {
        delete ring->data();
        *ring = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding

void MeshGraphicsView::ShowContextMenu(RingMenu1* menu, const QPoint& pos, bool flag)
{
    if (menu)
        ShowContextMenu(*menu, pos, flag);
}

void MeshGraphicsView::HideContextMenu(RingMenu1* menu)
{
    if (menu)
        HideContextMenu(*menu);
}

void MeshGraphicsView::ShowContextMenu(RingMenu1& menu, const QPoint& pos, bool)
{
    if (!d->showContextMenu)
        return;
    d->noContextMenuOpen = false;
    QPoint offset(0, 0);
    if (QWidget* parent = parentWidget())
        offset = parent->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    if (menu.IsExpanded())
        return;
    const QPoint target = pos + viewport()->pos() + offset;
    if (menu.AdjustRingMenuPos(target, d->viewportRegion, true))
        menu.ShowMe();
}

void MeshGraphicsView::HideContextMenu(RingMenu1& menu)
{
    d->HideContextMenu(menu);
}

RingMenu1* MeshGraphicsView::GetContextMenu()
{
    return d->state ? d->state->GetContextMenu() : nullptr;
}

void MeshGraphicsView::OnHideContextMenu()
{
    if (!d->state)
        return;
    if (RingMenu1* menu = d->state->GetContextMenu())
        HideContextMenu(*menu);
}

void MeshGraphicsView::HideContextMenus()
{
    d->HideContextMenus();
}

void MeshGraphicsView::RedrawContextMenus()
{
    for (auto it = d->anchoredMenus.begin(); it != d->anchoredMenus.end(); ++it) {
        RingMenu1* menu = it.key();
        if (!menu || menu->IsExpanded())
            continue;
        if (menu->AdjustRingMenuPos(MapFromScene(it.value()), d->viewportRegion, true))
            menu->ShowMe();
    }
}

void MeshGraphicsView::OnCollaspibleMenuAction()
{
    if (auto* menu = qobject_cast<CollapsibleRingMenu*>(sender()))
        menu->HideMe();
}

void MeshGraphicsView::OnSelectionContextMenuAction()
{
    HideContextMenus();
}

// ---------------------------------------------------------------------------------------------
// Settings and the feature switch

void MeshGraphicsView::ShowContextMenu(bool show) { d->showContextMenu = show; }
bool MeshGraphicsView::ShowContextMenu() const { return d->showContextMenu; }
void MeshGraphicsView::ShowContextMenuOnSelection(bool show) { d->showContextMenuOnSelection = show; }
bool MeshGraphicsView::ShowContextMenuOnSelection() const { return d->showContextMenuOnSelection; }

void MeshGraphicsView::SetTooltipParams(bool hideTooltips, bool allowCustomTooltipEvent, int tooltipDelay,
                                        int showUpDuration)
{
    d->tooltipHide = hideTooltips;
    d->tooltipCustomEvent = allowCustomTooltipEvent;
    d->tooltipDelay = tooltipDelay;
    d->tooltipShowUpDuration = showUpDuration;
}

void MeshGraphicsView::setFeatureEnabled(QFlags<FeatureType> features, bool enabled)
{
    Editing* editing = d->GetEditState();
    auto groupOf = [](RingMenu1* ring) { return ring ? ring->ParentMenuItem() : nullptr; };
    if (features & FeatureMeshActions) {
        editing->SetAllowActions(enabled);
        if (RingMenuItem* group = groupOf(d->actionsMenu))
            group->SetEnabled(enabled);
    }
    if (features & FeatureSelection) {
        editing->SetAllowSelection(enabled);
        if (RingMenuItem* group = groupOf(d->selectionsMenu))
            group->SetEnabled(enabled);
        if (enabled) {
            if (QAction* selection = canvasAction(selectionModeActionOf(*d), *this, Text::SELECTION_TOOL_SELECTION_BUTTON_TEXT,
                                                  Text::SELECTION_TOOL_SELECTION_TOOLTIP))
                selection->trigger();
            if (metaObject()->indexOfMethod("UncheckNavigationButtons()") >= 0)
                QMetaObject::invokeMethod(this, "UncheckNavigationButtons", Qt::DirectConnection);
            // The tool put aside when selection was switched off picks again.
            if (d->state && d->state == d->editState && editing->HasSavedSelectionTool())
                editing->RestoreCurrentSelectionTool();
        } else {
            ClearSelection();
            if (QAction* navigation = canvasAction(defaultNavigationActionOf(*d), *this, Text::NAVIGATION_DEFNAV_BUTTON_TEXT,
                                                   Text::NAVIGATION_DEFNAV_TOOLTIP))
                navigation->trigger();
            if (d->state && d->state == d->editState) {
                editing->SaveCurrentSelectionTool();
                editing->SetCurrentTool(static_cast<SelectionTool*>(nullptr), false);
            }
        }
    }
    if (features & FeatureUndoRedo) {
        editing->SetAllowUndoRedo(enabled);
        // The buttons follow at once: steps made while undo was off (a committed sculpt) are
        // offered as soon as it is on again.
        emit Undoable(IsUndoable());
        emit Redoable(IsRedoable());
    }
    d->RefreshToolBar();
    // The tool bar shows the mode the canvas is left in.
    if (features & FeatureSelection)
        d->OnToggleSelection(!isSelectionModeEnabled());
}

VIEWKIT_NAMESPACE_END
