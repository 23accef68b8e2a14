#pragma once
// A dialog that moves by a strip across its top and, when frameless, resizes by a grip at its
// bottom-right corner; it can centre itself on its parent and refuse Escape/Return/Enter.

#include "viewkitdefs.h"

#include <QDialog>

VIEWKIT_NAMESPACE_BEGIN

class DialogExPrivate;

class DialogEx : public QDialog
{
public:
    explicit DialogEx(QWidget* parent = nullptr, bool frameless = true);
    ~DialogEx() override;

    void Initialize();
    void SetDismissByDefaultEvents(bool dismiss);
    bool DismissByDefaultEvents() const;
    void SetMoveBarHeight(int height);
    void SetMoveBarGeometry(const QRect& geometry);
    QRect MoveZone() const;
    QList<QRect> ResizeZones() const;
    void EnableMouseTracking(bool enable);
    void ShowInMiddle(bool modal);
    void RepositionInMiddleOfParent();
    void SetCursor();

protected:
    DialogEx(DialogExPrivate& d, QWidget* parent, bool frameless);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    DialogExPrivate* dx_ptr;
};

VIEWKIT_NAMESPACE_END
