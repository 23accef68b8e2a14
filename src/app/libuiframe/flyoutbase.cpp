#include "flyoutbase.h"
#include "framelog_p.h"

#include "infodialog.h"
#include "infopanel.h"
#include "flyoutbase_form_p.h"
#include "uistyles_p.h"
#include "util.h"

#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMap>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWebView>

#include <algorithm>
#include <stdexcept>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class FlyoutBase::FlyoutBasePrivate
{
public:
    virtual ~FlyoutBasePrivate() { delete form; }

    Ui_FlyoutBase* form = nullptr;
    QWidget* mainPanel = nullptr;
    QWidget* advancedPanel = nullptr;
    InfoPanel* infoPanel = nullptr;
    QPixmap collapseIcon;
    QPixmap expandIcon;
    QMap<QSpacerItem*, QSize> spacerSizes;
    bool cancelVisible = true;
    bool applyVisible = true;
    bool resetVisible = false;
    bool closeVisible = true;
    QMargins outerMargins;
    QWidget* infoDialog = nullptr;
    QToolButton* toolButton = nullptr;
    bool toggleApply = false;
    QString savedApplyText;
    bool useReferencePoint = false;
    QPoint referencePoint;
    QPoint referenceOffset;
    QWidget* referenceWidget = nullptr;
    int mostHeight = 0;
    QScrollArea* scroller = nullptr;
    bool fitting = false;
};

namespace {
const char* const NullMainPanel = "main panel cannot be null.";
}

FlyoutBase::FlyoutBase(const QString& title, QWidget* mainPanel, QWidget* advancedPanel, bool showClose,
                       bool showCancel, bool showApply, bool showReset, QWidget* parent)
    : QWidget(parent), d(new FlyoutBasePrivate)
{
    setProperty(Looks::IsFlyoutProperty(), true);
    if (!mainPanel) {
        delete d;
        d = nullptr;
        throw std::runtime_error(NullMainPanel);
    }
    Construct(title, mainPanel, advancedPanel, showClose, showCancel, showApply, showReset, true);
    qCDebug(frameDebug) << "size: " << size() << ", main panel size: " << mainPanel->size();
}

FlyoutBase::FlyoutBase(QWidget* parent, const QString& title, QWidget* mainPanel, const QString& infoContent,
                       bool showClose, bool showCancel, bool showApply, bool showReset, QWidget* advancedPanel)
    : QWidget(parent), d(new FlyoutBasePrivate)
{
    if (!mainPanel) {
        delete d;
        d = nullptr;
        throw std::runtime_error(NullMainPanel);
    }
    Construct(title, mainPanel, advancedPanel, showClose, showCancel, showApply, showReset, false);
    if (!infoContent.isEmpty()) {
        d->form->ipanel->show();
        CreateInfoPanel(QStringLiteral("test title"), infoContent);
        SetInfoPanel(true);
    }
    SetFlyoutPropertyForAllChildWidgets(this);
}

FlyoutBase::~FlyoutBase()
{
    delete d;
    d = nullptr;
}

void FlyoutBase::Construct(const QString& title, QWidget* mainPanel, QWidget* advancedPanel, bool showClose,
                           bool showCancel, bool showApply, bool showReset, bool firstForm)
{
    Ui_FlyoutBase& f = *(d->form = new Ui_FlyoutBase);
    f.setupUi(this);
    f.close_button->setStyleSheet(Looks::ImageButtonWarningSheet()
                                      .arg(QStringLiteral(":/images/sys_close_18.png"))
                                      .arg(QStringLiteral(":/images/sys_close_hover_18.png")));
    if (firstForm && showReset)
        f.reset_button->setStyleSheet(Looks::ImageButtonHighlightSheet()
                                          .arg(QStringLiteral(":/images/sysReset.png"))
                                          .arg(QStringLiteral(":/images/sysResetHilite.png")));
    if (firstForm) {
        PrepareSpacerItemGeometryMap();
        f.info_button->hide();
        f.ipanel->hide();
    } else {
        f.info_button->hide();
        f.ipanel->hide();
        PrepareSpacerItemGeometryMap();
    }
    d->outerMargins = f.gridLayout->contentsMargins();
    d->collapseIcon = QPixmap(QStringLiteral(":/images/panel_collapse.png"));
    d->expandIcon = QPixmap(QStringLiteral(":/images/panel_expand.png"));
    d->applyVisible = showApply;
    SetButtonVisible(f.apply_button, showApply);
    d->cancelVisible = showCancel;
    SetButtonVisible(f.cancel_button, showCancel);
    f.close_button->setVisible(showClose);
    d->closeVisible = showClose;
    d->resetVisible = showReset;
    f.reset_button->setVisible(showReset);
    mainPanel->setParent(this);
    f.mainPanelHolderLayout->addWidget(mainPanel, 0);
    mainPanel->adjustSize();
    mainPanel->installEventFilter(this);
    if (advancedPanel) {
        advancedPanel->setParent(this);
        f.mainLayout->insertWidget(10, advancedPanel);
    }
    f.title->setText(title);
    setWindowTitle(title);
    d->mainPanel = mainPanel;
    d->advancedPanel = advancedPanel;
    if (advancedPanel) {
        advancedPanel->hide();
    } else {
        f.advanced_button->hide();
        f.advancedLabel->hide();
        f.advancedGap->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (!firstForm)
            adjustSize();
    }
    SetAdvancedPanel(true);
}

Ui_FlyoutBase* FlyoutBase::Form() const { return d->form; }
QString FlyoutBase::Title() const { return d->form->title->text(); }

void FlyoutBase::SetTitle(const QString& title)
{
    d->form->title->setText(title);
    setWindowTitle(title);
}

QWidget* FlyoutBase::MainPanel() const { return d->mainPanel; }
QWidget* FlyoutBase::AdvancedPanel() const { return d->advancedPanel; }
QWidget* FlyoutBase::InfoDialog() const { return d->infoDialog; }
QToolButton* FlyoutBase::ToolButton() const { return d->toolButton; }
void FlyoutBase::SetToolButton(QToolButton* button) { d->toolButton = button; }
QLabel* FlyoutBase::GetTitleLabel() const { return d->form->title; }
QToolButton* FlyoutBase::GetResetButton() const { return d->form->reset_button; }
QToolButton* FlyoutBase::GetCloseButton() const { return d->form->close_button; }
QPushButton* FlyoutBase::GetApplyButton() const { return d->form->apply_button; }
QPushButton* FlyoutBase::GetCancelButton() const { return d->form->cancel_button; }
InfoPanel* FlyoutBase::GetInfoPanel() const { return d->infoPanel; }

void FlyoutBase::SetCloseButtonVisible(bool visible)
{
    d->form->close_button->setVisible(visible);
    d->closeVisible = visible;
}

void FlyoutBase::SetResetButtonVisible(bool visible)
{
    d->resetVisible = visible;
    d->form->reset_button->setVisible(visible);
}

bool FlyoutBase::IsCloseButtonVisible() const { return d->closeVisible; }
bool FlyoutBase::IsResetButtonVisible() const { return d->resetVisible; }

void FlyoutBase::SetApplyButtonVisible(bool visible)
{
    d->applyVisible = visible;
    SetButtonVisible(d->form->apply_button, visible);
}

void FlyoutBase::SetCancelButtonVisible(bool visible)
{
    d->cancelVisible = visible;
    SetButtonVisible(d->form->cancel_button, visible);
}

void FlyoutBase::SetApplyButtonText(QString text) { d->form->apply_button->setText(text); }
void FlyoutBase::SetCancelButtonText(QString text) { d->form->cancel_button->setText(text); }
void FlyoutBase::SetApplyButtonEnabled(bool enabled) { d->form->apply_button->setEnabled(enabled); }

void FlyoutBase::SetToggleApplyButtonEnabled(bool enabled)
{
    d->toggleApply = enabled;
    d->cancelVisible = false;
    SetButtonVisible(d->form->cancel_button, false);
}

void FlyoutBase::SetButtonVisible(QPushButton* button, bool visible)
{
    Ui_FlyoutBase& f = *d->form;
    if (button) {
        if (visible) {
            if (!qobject_cast<QGraphicsDropShadowEffect*>(button->graphicsEffect())) {
                auto* shadow = new QGraphicsDropShadowEffect;
                shadow->setEnabled(true);
                shadow->setBlurRadius(5.0);
                shadow->setOffset(0, 0);
                button->setGraphicsEffect(shadow);
            }
            button->show();
        } else {
            if (qobject_cast<QGraphicsDropShadowEffect*>(button->graphicsEffect()))
                button->setGraphicsEffect(nullptr);
            button->hide();
        }
    }
    if (!d->applyVisible && !d->cancelVisible) {
        f.advancedLine->hide();
        SetSpacerVirtualVisibility(f.aboveButtonGap, false);
        SetSpacerVirtualVisibility(f.bottomGap, false);
        QMargins m = d->outerMargins;
        m.setBottom(m.bottom() - f.gridLayout->verticalSpacing());
        f.gridLayout->setContentsMargins(m);
    } else {
        f.advancedLine->show();
        SetSpacerVirtualVisibility(f.aboveButtonGap, true);
        SetSpacerVirtualVisibility(f.bottomGap, true);
        f.gridLayout->setContentsMargins(d->outerMargins);
    }
    adjustSize();
}

void FlyoutBase::SetShadow(QGraphicsDropShadowEffect*& effect)
{
    if (!effect)
        return;
    effect->setEnabled(true);
    effect->setBlurRadius(5.0);
    effect->setOffset(0, 0);
}

void FlyoutBase::SetAdvancedPanel(bool collapsed)
{
    Ui_FlyoutBase& f = *d->form;
    const bool buttons = d->applyVisible || d->cancelVisible;
    f.advanced_button->setIcon(QIcon(collapsed ? d->expandIcon : d->collapseIcon));
    f.aboveButtonLine->setVisible(!collapsed && buttons);
    if (d->advancedPanel)
        d->advancedPanel->setVisible(!collapsed);
    if (collapsed) {
        SetSpacerVirtualVisibility(f.advancedLineGap, false);
        SetSpacerVirtualVisibility(f.buttonLineGap, false);
    } else {
        SetSpacerVirtualVisibility(f.advancedLineGap, true);
        SetSpacerVirtualVisibility(f.buttonLineGap, buttons);
    }
    f.mainLayout->invalidate();
    adjustSize();
}

void FlyoutBase::CreateInfoPanel(const QString& title, const QString& content)
{
    Ui_FlyoutBase& f = *d->form;
    if (!d->infoPanel) {
        d->infoPanel = new InfoPanel(this);
        f.mainLayout->addWidget(d->infoPanel);
    }
    int width = this->width();
    if (layout())
        width -= layout()->contentsMargins().left() + layout()->contentsMargins().right();
    width -= f.mainLayout->contentsMargins().left() + f.mainLayout->contentsMargins().right();
    d->infoPanel->SetWidth(width);
    d->infoPanel->SetContents(title, content);
}

void FlyoutBase::SetInfoPanel(bool collapsed)
{
    if (!d->infoPanel)
        return;
    d->infoPanel->setVisible(!collapsed);
    if (d->infoPanel->isVisible())
        d->infoPanel->SetContentHeight(0);
    adjustSize();
    QWebView* view = d->infoPanel->WebView();
    const int top = d->infoPanel->y() + view->y();
    const QRect band(QPoint(0, top), QPoint(width(), top + view->height()));
    emit SetPartialBackgroundColor(!collapsed, band, Qt::white);
}

void FlyoutBase::EnableInfoButton(bool enable, QWidget* infoWidget)
{
    d->form->info_button->setVisible(enable);
    adjustSize();
    if (!infoWidget)
        return;
    d->infoDialog = infoWidget;
    infoWidget->hide();
    AddSubWidget(infoWidget, DIRECTION_BOTTOM);
    if (auto* dialog = qobject_cast<UI::InfoDialog*>(infoWidget)) {
        if (enable)
            connect(dialog, SIGNAL(VisibilityChanged(bool)), this, SIGNAL(SubWidgetVisibilityChanged(bool)),
                    Qt::UniqueConnection);
        else
            disconnect(dialog, SIGNAL(VisibilityChanged(bool)), this, SIGNAL(SubWidgetVisibilityChanged(bool)));
    }
}

void FlyoutBase::SetInfoWidgetPos()
{
    if (!d->infoDialog)
        return;
    QPoint p = mapToGlobal(QPoint(0, 0)) + QPoint(0, height() + 4);
    if (QWidget* parent = d->infoDialog->parentWidget())
        p = parent->mapFromGlobal(p);
    d->infoDialog->move(p);
}

void FlyoutBase::SetBounds(const QRect& windowGeometry, const QRect& contentBounds)
{
    auto* dialog = qobject_cast<UI::InfoDialog*>(d->infoDialog);
    if (!dialog)
        return;
    dialog->move(windowGeometry.left() + contentBounds.left(), windowGeometry.bottom() + contentBounds.top());
    dialog->SetMaxWidthForAllAdvancedWidgets(contentBounds.width());
}

void FlyoutBase::SetMostHeight(int height)
{
    height = std::max(height, 0);
    if (height == d->mostHeight)
        return;
    d->mostHeight = height;
    FitMostHeight();
    adjustSize();
}

int FlyoutBase::MostHeight() const { return d->mostHeight; }
QScrollArea* FlyoutBase::MainPanelScroller() const { return d->scroller; }

void FlyoutBase::FitMostHeight()
{
    QWidget* panel = d->mainPanel;
    if (!panel || d->fitting)
        return;
    d->fitting = true;
    Ui_FlyoutBase& f = *d->form;
    const QSize natural =
        panel->sizeHint().expandedTo(panel->minimumSizeHint()).expandedTo(panel->minimumSize()).boundedTo(
            panel->maximumSize());
    // Room for the panel: the most height less the title, lines, buttons and gaps around it.
    int room = -1;
    if (d->mostHeight > 0) {
        f.mainLayout->invalidate();
        const int others = f.gridLayout->sizeHint().height() - f.mainPanelHolderLayout->sizeHint().height();
        room = std::max(d->mostHeight - others, 40);
    }
    const bool scrolls = room >= 0 && natural.height() > room;
    if (!d->scroller && scrolls) {
        const bool filled = panel->autoFillBackground();
        auto* scroller = new QScrollArea(this);
        scroller->setObjectName(QStringLiteral("main_panel_scroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidgetResizable(false);
        scroller->setAutoFillBackground(false);
        scroller->viewport()->setAutoFillBackground(false);
        scroller->setProperty(Looks::IsFlyoutProperty(), property(Looks::IsFlyoutProperty()));
        f.mainPanelHolderLayout->removeWidget(panel);
        scroller->setWidget(panel);
        // The panel keeps the flyout's background.
        panel->setAutoFillBackground(filled);
        f.mainPanelHolderLayout->addWidget(scroller, 0);
        d->scroller = scroller;
    }
    if (QScrollArea* scroller = d->scroller) {
        const int bar = scrolls ? scroller->verticalScrollBar()->sizeHint().width() : 0;
        scroller->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        panel->resize(natural);
        scroller->setFixedSize(natural.width() + bar, scrolls ? room : natural.height());
        scroller->show();
    }
    d->fitting = false;
}

bool FlyoutBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->mainPanel && event->type() == QEvent::LayoutRequest && (d->scroller || d->mostHeight > 0))
        FitMostHeight();
    return QWidget::eventFilter(watched, event);
}

void FlyoutBase::AddSubWidget(QWidget* widget, EDirection direction)
{
    if (!widget)
        return;
    Util::SetDirectionProperty(widget, direction);
    QList<QWidget*> list = Util::GetSubWidgetsProperty(this);
    if (!list.contains(widget)) {
        list.append(widget);
        Util::SetSubWidgetsProperty(this, list);
    }
}

void FlyoutBase::RemoveSubWidget(QWidget* widget)
{
    if (!widget)
        return;
    QList<QWidget*> list = Util::GetSubWidgetsProperty(this);
    if (list.removeAll(widget) > 0)
        Util::SetSubWidgetsProperty(this, list);
}

void FlyoutBase::SetReferencePoint(const QPoint& globalPoint, QWidget* referenceWidget, const QPoint& offset)
{
    d->referenceOffset = offset;
    d->referenceWidget = referenceWidget ? referenceWidget : parentWidget();
    d->referencePoint = d->referenceWidget ? d->referenceWidget->mapFromGlobal(globalPoint) : globalPoint;
    d->useReferencePoint = true;
}

QPoint FlyoutBase::ReferencePosition() const
{
    const QPoint p = d->referencePoint;
    const QPoint o = d->referenceOffset;
    const QWidget* ref = d->referenceWidget;
    const int x = p.x() + o.x() + width() < ref->width() ? p.x() + o.x() : p.x() - width() - o.x();
    const int y = p.y() + o.y() + height() < ref->height() ? p.y() + o.y() : p.y() - height() - o.y();
    return QPoint(x, y);
}

bool FlyoutBase::GetPositionOnReferencePoint(QPoint& point)
{
    if (!d->referenceWidget)
        return false;
    point = ReferencePosition();
    return true;
}

QRect FlyoutBase::GetTitleRegionForMoving() const
{
    const Ui_FlyoutBase& f = *d->form;
    const int bottom = f.title->geometry().bottom() - 1;
    int right = width() - 1;
    if (d->resetVisible)
        right = f.reset_button->geometry().left() - 1;
    else if (d->closeVisible)
        right = f.close_button->geometry().left() - 1;
    return QRect(QPoint(0, 0), QPoint(right, bottom));
}

void FlyoutBase::PrepareSpacerItemGeometryMap()
{
    const Ui_FlyoutBase& f = *d->form;
    for (QSpacerItem* spacer : {f.aboveButtonGap, f.advancedLineGap, f.buttonLineGap, f.bottomGap})
        AddSpacerItemToGeometryMap(spacer);
}

void FlyoutBase::AddSpacerItemToGeometryMap(QSpacerItem* spacer)
{
    if (spacer)
        d->spacerSizes.insert(spacer, spacer->sizeHint());
}

void FlyoutBase::SetSpacerVirtualVisibility(QSpacerItem* spacer, bool visible)
{
    if (!spacer)
        return;
    if (!visible) {
        spacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        return;
    }
    if (!d->spacerSizes.contains(spacer))
        d->spacerSizes.insert(spacer, QSize(-1, -1));
    const QSize size = d->spacerSizes.value(spacer);
    spacer->changeSize(size.width(), size.height(), QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int FlyoutBase::FindItemIndexInLayout(QLayoutItem* item)
{
    QVBoxLayout* layout = d->form->mainLayout;
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i) == item)
            return i;
    }
    return -1;
}

void FlyoutBase::SetFlyoutPropertyForAllChildWidgets(QWidget* widget)
{
    if (!widget)
        return;
    for (QObject* child : widget->children()) {
        if (auto* w = qobject_cast<QWidget*>(child))
            SetFlyoutPropertyForAllChildWidgets(w);
    }
    widget->setProperty(Looks::IsFlyoutProperty(), true);
}

void FlyoutBase::on_close_button_clicked()
{
    const bool wasVisible = isVisible();
    hide();
    if (wasVisible)
        emit CloseFlyout();
}

void FlyoutBase::CloseMe() { on_close_button_clicked(); }

void FlyoutBase::on_cancel_button_clicked()
{
    hide();
    emit CancelChanges();
}

void FlyoutBase::on_reset_button_clicked() { emit ResetValues(); }

void FlyoutBase::on_apply_button_clicked()
{
    Ui_FlyoutBase& f = *d->form;
    if (d->toggleApply && f.apply_button->text() == f.cancel_button->text()) {
        f.apply_button->setEnabled(false);
        emit CancelChanges();
        return;
    }
    emit ApplyChanges();
}

void FlyoutBase::on_advanced_button_clicked()
{
    if (d->advancedPanel)
        SetAdvancedPanel(d->advancedPanel->isVisible());
}

void FlyoutBase::on_info_button_clicked()
{
    if (d->infoDialog)
        d->infoDialog->setVisible(!d->infoDialog->isVisible());
}

void FlyoutBase::on_ibutton_clicked()
{
    if (d->infoPanel)
        SetInfoPanel(d->infoPanel->isVisible());
}

void FlyoutBase::OnEnterBusyMode()
{
    Ui_FlyoutBase& f = *d->form;
    if (f.close_button->isVisible())
        f.close_button->setEnabled(false);
    if (f.cancel_button->isVisible())
        f.cancel_button->setEnabled(false);
    if (f.apply_button->isVisible()) {
        if (d->toggleApply) {
            d->savedApplyText = f.apply_button->text();
            f.apply_button->setText(f.cancel_button->text());
        } else {
            f.apply_button->setEnabled(false);
        }
    }
    emit EnterBusyMode();
}

void FlyoutBase::OnExitBusyMode()
{
    Ui_FlyoutBase& f = *d->form;
    f.close_button->setEnabled(true);
    f.cancel_button->setEnabled(true);
    if (d->toggleApply && f.apply_button->text() == f.cancel_button->text())
        f.apply_button->setText(d->savedApplyText);
    f.apply_button->setEnabled(true);
    emit ExitBusyMode();
}

bool FlyoutBase::DismissByKey()
{
    Ui_FlyoutBase& f = *d->form;
    if (!isVisible())
        return false;
    if (!f.close_button->isHidden() && f.close_button->isEnabled()) {
        CloseMe();
        return true;
    }
    if (!f.cancel_button->isHidden() && f.cancel_button->isEnabled()) {
        on_cancel_button_clicked();
        return true;
    }
    return false;
}

void FlyoutBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat() &&
        DismissByKey())
        return;
    QWidget::keyPressEvent(event);
}

void FlyoutBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit FlyoutResized();
}

void FlyoutBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!d->mainPanel)
        return;
    d->mainPanel->show();
    adjustSize();
    if (!d->useReferencePoint || !d->referenceWidget)
        return;
    const QPoint p = ReferencePosition();
    QWidget* parent = parentWidget();
    if (qobject_cast<QDialog*>(parent))
        parent->move(d->referenceWidget->mapToGlobal(p));
    else if (parent)
        parent->move(p);
    else
        move(p);
}

void FlyoutBase::hideEvent(QHideEvent* event)
{
    if (d->infoDialog && d->infoDialog->isVisible())
        d->infoDialog->hide();
    QWidget::hideEvent(event);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
