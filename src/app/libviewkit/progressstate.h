#pragma once
// States of progress stages and of the nodes and edges that draw them, and the node shapes.

#include "viewkitdefs.h"

#include <QMetaType>

VIEWKIT_NAMESPACE_BEGIN

// Fixed underlying types: states and shapes outside the named values are carried, not drawn.
enum EProgressState : int
{
    NotStarted = 0,
    Completed = 1,
    InProgress = 2,
    Other = 3,
    Unavailable = 4
};

enum ENodeShape : int
{
    Ellipse = 0,
    Rectangle = 1,
    RoundedRectangle = 2
};

VIEWKIT_NAMESPACE_END

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::ViewKit::EProgressState)
Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ENodeShape)
