// A style colour text of the resource library as RGBA floats for the graphics nodes.
#pragma once

#include "app/libbasicutil/Conversion.h"
#include "app/libuiresources/Styles.h"

#include "platform/kvx/Types.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

inline KVX::vec4<float> StyleColour(const QString& text)
{
    return Application::Utilities::Conversion::ToColor4(Application::Resource::Styles::ColorFromString(text));
}

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
