// Draw-time hooks that the library installs into the graphics layer when it loads: a
// constant-screen-size node is scaled about its anchor so that it keeps its pixel size.
#pragma once

#include "platform/kvx/graphics/PrimitiveNode.h"

#include <cstdint>

namespace Zenthor {
namespace Graphics {

// Scales a constant-screen-size graphics node (N pixels show S units) about its pivot or
// position, then realises its box as the layer does; other nodes get the layer's default.
std::uint8_t ZvmGraphicsNodeRealizeWorldBox(KVX::Devices::ADrawContext& context, KVX::Graphics::TraversalState& state,
                                            KVX::Graphics::ARenderNode* node);

// Drops the styled geometry of a primitive node whose graphics node, or a group above it,
// has a billboard or constant screen size, so that it is rebuilt for the current view.
int ZvmPrimitiveNodePreRealization(KVX::Devices::ADrawContext& context, KVX::Graphics::TraversalState& state,
                                   KVX::Objects::IWorldIterator** iterator, KVX::Graphics::APrimitiveNode* node,
                                   KVX::Objects::APrimitiveContext* primitiveContext);

// Run at library load and unload; callable again (tests).
void initializer();
void finalizer();

} // namespace Graphics
} // namespace Zenthor
