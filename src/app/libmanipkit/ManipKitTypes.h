// Types the 3D widgets pass through Qt signals, registered as meta types so that queued
// connections can carry them.
#pragma once

#include "platform/kvx/Types.h"

#include <QMetaType>

#include <string>

#define UIWIDGET_NAMESPACE_BEGIN namespace Quarvel { namespace Halvestra { namespace Tarnquist { namespace UiWidget {
#define UIWIDGET_NAMESPACE_END }}}}

Q_DECLARE_METATYPE(KVX::Objects::ADevMatrix)
Q_DECLARE_METATYPE(KVX::Objects::XLine<float>)
Q_DECLARE_METATYPE(KVX::float3)
Q_DECLARE_METATYPE(std::wstring)

UIWIDGET_NAMESPACE_BEGIN

// Registers the types above (also done when the library loads); safe to call again.
void RegisterWidgetMetaTypes();

UIWIDGET_NAMESPACE_END
