#include "mdialogbase.h"

#include "flyoutbase.h"
#include "uistyles_p.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class MDialogBasePrivate
{
public:
    virtual ~MDialogBasePrivate() = default;
    QPointer<FlyoutBase> flyout;
    QPoint lastGlobalPos;
    bool dragging = false;
    QRect titleRegion;
};

MDialogBase::MDialogBase(const QString& title, QWidget* mainPanel, QWidget* advancedPanel, bool showClose,
                         bool showCancel, bool showApply, bool showReset, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), d(new MDialogBasePrivate)
{
    try {
        // Built directly: the combo-box height adjustment of toolkit flyouts is not for dialogs.
        d->flyout = new FlyoutBase(title, mainPanel, advancedPanel, showClose, showCancel, showApply, showReset, parent);
    } catch (...) {
        delete d;
        d = nullptr;
        throw;
    }
    SetUp();
}

MDialogBase::MDialogBase(QWidget* parent, const QString& title, QWidget* mainPanel, const QString& infoContent,
                         bool showClose, bool showCancel, bool showApply, bool showReset, QWidget* advancedPanel)
    : QDialog(parent, Qt::FramelessWindowHint), d(new MDialogBasePrivate)
{
    try {
        d->flyout = new FlyoutBase(parent, title, mainPanel, infoContent, showClose, showCancel, showApply, showReset,
                                   advancedPanel);
    } catch (...) {
        delete d;
        d = nullptr;
        throw;
    }
    SetUp();
}

MDialogBase::~MDialogBase()
{
    delete d;
}

void MDialogBase::SetUp()
{
    FlyoutBase* flyout = d->flyout;
    if (!flyout)
        return;
    flyout->setParent(this);
    flyout->move(0, 0);
    flyout->setMouseTracking(true);
    flyout->installEventFilter(this);
    if (flyout->IsCloseButtonVisible()) {
        flyout->GetCloseButton()->setMouseTracking(true);
        flyout->GetCloseButton()->installEventFilter(this);
    }
    if (flyout->IsResetButtonVisible()) {
        flyout->GetResetButton()->setMouseTracking(true);
        flyout->GetResetButton()->installEventFilter(this);
    }
    if (!flyout->Title().isEmpty()) {
        flyout->GetTitleLabel()->setMouseTracking(true);
        flyout->GetTitleLabel()->installEventFilter(this);
    }
    connect(flyout, SIGNAL(CloseFlyout()), this, SLOT(reject()));
    flyout->setObjectName(QStringLiteral("mdialogflyout"));
    setObjectName(QStringLiteral("mdialog"));
    setStyleSheet(Looks::NamedWidgetFrameSheet().arg(objectName()));
}

FlyoutBase* MDialogBase::Flyout() const { return d->flyout; }

void MDialogBase::SetOKButton(QAbstractButton* button)
{
    if (button)
        connect(button, SIGNAL(clicked()), this, SLOT(accept()));
}

void MDialogBase::SetCancelButton(QAbstractButton* button)
{
    if (button)
        connect(button, SIGNAL(clicked()), this, SLOT(reject()));
}

void MDialogBase::BindCloseButton(QAbstractButton* button)
{
    if (button && d->flyout)
        connect(d->flyout, SIGNAL(CloseFlyout()), button, SLOT(click()));
}

void MDialogBase::BindCloseButton(QObject* receiver, const char* member)
{
    if (receiver && member && d->flyout)
        connect(d->flyout, SIGNAL(CloseFlyout()), receiver, member);
}

void MDialogBase::BindResetButton(QObject* receiver, const char* member)
{
    if (receiver && member && d->flyout)
        connect(d->flyout, SIGNAL(ResetValues()), receiver, member);
}

void MDialogBase::SetReferencePoint(const QPoint& globalPoint, const QPoint& offset)
{
    if (d->flyout)
        d->flyout->SetReferencePoint(globalPoint, parentWidget(), offset);
}

bool MDialogBase::IsMouseOnTitleBar(const QPoint& point)
{
    if (!d->flyout)
        return false;
    if (!d->titleRegion.isValid())
        d->titleRegion = d->flyout->GetTitleRegionForMoving();
    return d->titleRegion.contains(point);
}

bool MDialogBase::IsDragging() const { return d->dragging; }

bool MDialogBase::eventFilter(QObject* watched, QEvent* event)
{
    FlyoutBase* flyout = d->flyout;
    if (flyout && (watched == flyout || watched == flyout->GetTitleLabel())) {
        auto* widget = static_cast<QWidget*>(watched);
        auto inTitle = [&](const QPoint& pos) { return IsMouseOnTitleBar(widget->mapTo(flyout, pos)); };
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton && inTitle(e->pos())) {
                d->dragging = true;
                d->lastGlobalPos = e->globalPos();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                d->dragging = false;
                setCursor(inTitle(e->pos()) ? Qt::ArrowCursor : Qt::SizeAllCursor);
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            setCursor(d->dragging || inTitle(e->pos()) ? Qt::SizeAllCursor : Qt::ArrowCursor);
            if (d->dragging) {
                if (e->buttons() == Qt::LeftButton) {
                    move(pos() + (e->globalPos() - d->lastGlobalPos));
                    d->lastGlobalPos = e->globalPos();
                } else {
                    d->dragging = false;
                    setCursor(Qt::ArrowCursor);
                }
            }
            break;
        }
        case QEvent::Resize:
            if (watched == flyout)
                resize(flyout->size());
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MDialogBase::showEvent(QShowEvent*)
{
    if (!d->flyout)
        return;
    d->flyout->show();
    d->titleRegion = d->flyout->GetTitleRegionForMoving();
}

QString MDialogBase::Title() const { return d->flyout ? d->flyout->Title() : QString(); }
void MDialogBase::SetTitle(const QString& title) { if (d->flyout) d->flyout->SetTitle(title); }
QWidget* MDialogBase::MainPanel() const { return d->flyout ? d->flyout->MainPanel() : nullptr; }
QWidget* MDialogBase::AdvancedPanel() const { return d->flyout ? d->flyout->AdvancedPanel() : nullptr; }
QWidget* MDialogBase::InfoDialog() const { return d->flyout ? d->flyout->InfoDialog() : nullptr; }
QToolButton* MDialogBase::ToolButton() const { return d->flyout ? d->flyout->ToolButton() : nullptr; }
void MDialogBase::SetToolButton(QToolButton* button) { if (d->flyout) d->flyout->SetToolButton(button); }
void MDialogBase::SetCloseButtonVisible(bool visible) { if (d->flyout) d->flyout->SetCloseButtonVisible(visible); }
void MDialogBase::SetCancelButtonText(QString text) { if (d->flyout) d->flyout->SetCancelButtonText(text); }
void MDialogBase::SetCancelButtonVisible(bool visible) { if (d->flyout) d->flyout->SetCancelButtonVisible(visible); }
void MDialogBase::SetApplyButtonText(QString text) { if (d->flyout) d->flyout->SetApplyButtonText(text); }
void MDialogBase::SetApplyButtonVisible(bool visible) { if (d->flyout) d->flyout->SetApplyButtonVisible(visible); }
void MDialogBase::SetApplyButtonEnabled(bool enabled) { if (d->flyout) d->flyout->SetApplyButtonEnabled(enabled); }
void MDialogBase::SetToggleApplyButtonEnabled(bool enabled) { if (d->flyout) d->flyout->SetToggleApplyButtonEnabled(enabled); }
void MDialogBase::EnableInfoButton(bool enable, QWidget* infoWidget) { if (d->flyout) d->flyout->EnableInfoButton(enable, infoWidget); }
void MDialogBase::SetBounds(const QRect& g, const QRect& b) { if (d->flyout) d->flyout->SetBounds(g, b); }
void MDialogBase::AddSubWidget(QWidget* widget, EDirection direction) { if (d->flyout) d->flyout->AddSubWidget(widget, direction); }
void MDialogBase::RemoveSubWidget(QWidget* widget) { if (d->flyout) d->flyout->RemoveSubWidget(widget); }

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
