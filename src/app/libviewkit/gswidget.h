#pragma once
// The canvas's render surface: a native window that Qt never paints; the graphics system
// draws into it and is told when its window changes.

#include "viewkitdefs.h"

#include <QWidget>

VIEWKIT_NAMESPACE_BEGIN

class GsWidget : public QWidget {
    Q_OBJECT

public:
    explicit GsWidget(QWidget* parent = nullptr);

    // Ignored size policy, no system background, opaque, painted on screen, mouse tracking,
    // click focus.
    void InitializeWidgetProperties();
    QPaintEngine* paintEngine() const override { return nullptr; }
    // Whether the native window was exposed (shown, uncovered, made anew) since the last call:
    // what the graphics system drew into it may be gone.
    bool TakeExposed();

signals:
    void winIDChanged();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool exposed = true;
};

VIEWKIT_NAMESPACE_END
