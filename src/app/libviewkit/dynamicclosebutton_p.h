#pragma once

#include "dynamicclosebutton.h"

#include <QByteArray>
#include <QPointer>

class QTimer;
class QToolButton;

VIEWKIT_NAMESPACE_BEGIN

class DynamicCloseButtonPrivate
{
public:
    virtual ~DynamicCloseButtonPrivate() = default;

    QPointer<QWidget> panel;
    QPointer<QToolButton> button;
    QPointer<QWidget> target;
    QPoint position;
    QPointer<QObject> receiver;
    QByteArray member;
    QTimer* hideTimer = nullptr;
};

VIEWKIT_NAMESPACE_END
