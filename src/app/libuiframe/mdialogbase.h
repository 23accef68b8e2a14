#pragma once

#include "uidefines.h"

#include <QDialog>

class QAbstractButton;
class QToolButton;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class FlyoutBase;
class MDialogBasePrivate;

// A flyout panel shown as a frameless dialog, dragged by the flyout's title row.
class MDialogBase : public QDialog
{
    Q_OBJECT
public:
    MDialogBase(const QString& title, QWidget* mainPanel, QWidget* advancedPanel, bool showClose, bool showCancel,
                bool showApply, bool showReset, QWidget* parent);
    MDialogBase(QWidget* parent, const QString& title, QWidget* mainPanel, const QString& infoContent,
                bool showClose, bool showCancel, bool showApply, bool showReset, QWidget* advancedPanel);
    ~MDialogBase() override;

    FlyoutBase* Flyout() const;
    void SetOKButton(QAbstractButton* button);
    void SetCancelButton(QAbstractButton* button);
    void BindCloseButton(QAbstractButton* button);
    void BindCloseButton(QObject* receiver, const char* member);
    void BindResetButton(QObject* receiver, const char* member);
    void SetReferencePoint(const QPoint& globalPoint, const QPoint& offset);
    bool IsMouseOnTitleBar(const QPoint& point);
    bool IsDragging() const;

    QString Title() const;
    void SetTitle(const QString& title);
    QWidget* MainPanel() const;
    QWidget* AdvancedPanel() const;
    QWidget* InfoDialog() const;
    QToolButton* ToolButton() const;
    void SetToolButton(QToolButton* button);
    void SetCloseButtonVisible(bool visible);
    void SetCancelButtonText(QString text);
    void SetCancelButtonVisible(bool visible);
    void SetApplyButtonText(QString text);
    void SetApplyButtonVisible(bool visible);
    void SetApplyButtonEnabled(bool enabled);
    void SetToggleApplyButtonEnabled(bool enabled);
    void EnableInfoButton(bool enable, QWidget* infoWidget);
    void SetBounds(const QRect& windowGeometry, const QRect& contentBounds);
    void AddSubWidget(QWidget* widget, EDirection direction);
    void RemoveSubWidget(QWidget* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetUp();
    MDialogBasePrivate* d;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
