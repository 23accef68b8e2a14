// The two constant meshes of the orbit pivot: a ball and three rings about the axes, both
// modelled around the origin with radius 0.4 (the icon's size scales them when drawn).
#pragma once

#include <cstdint>

namespace Dravik {

struct KVXPivotBallGeometry {
    static constexpr unsigned kVertexCount = 182;
    static constexpr unsigned kIndexCount = 1080;
    static const float* kVertices;         // x, y, z per vertex
    static const std::uint32_t* kIndices;  // triangle list
};

struct KVXPivotBallHiddenGeometry {
    static constexpr unsigned kVertexCount = 1344;
    static constexpr unsigned kIndexCount = 8064;
    static const float* kVertices;
    static const std::uint32_t* kIndices;
};

} // namespace Dravik
