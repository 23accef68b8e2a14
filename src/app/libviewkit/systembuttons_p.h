#pragma once

#include "systembuttons.h"

#include <QPointer>
#include <QShortcut>
#include <QToolButton>

#include <memory>

VIEWKIT_NAMESPACE_BEGIN

class SystemButtonsPrivate
{
public:
    virtual ~SystemButtonsPrivate() = default;

    QPointer<QMainWindow> window;
    QPointer<QWidget> panel;
    // Also Qt children of the row; guarded so that whichever goes first is safe.
    QPointer<QToolButton> maximize;
    QPointer<QToolButton> minimize;
    QPointer<QToolButton> fullScreen;
    QPointer<QToolButton> close;
    QPointer<QShortcut> escape;
};

VIEWKIT_NAMESPACE_END
