#pragma once

#include <QMetaType>

namespace Quarvel {
namespace Halvestra {
namespace UI {

// Side of a reference widget on which a pop-up goes.
enum EDirection
{
    DIRECTION_LEFT = 0,
    DIRECTION_TOP = 1,
    DIRECTION_RIGHT = 2,
    DIRECTION_BOTTOM = 3,
    DIRECTION_NONE = 4
};

// How a plain pop-up lines up along its reference.
enum EWidgetsAlign
{
    ALIGN_BEGIN = 0,
    ALIGN_CENTER = 1,
    ALIGN_END = 2
};

// Registers EDirection under its qualified name; returns the type id.
int RegisterDirectionMetaType();

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel

Q_DECLARE_METATYPE(Quarvel::Halvestra::UI::EDirection)
