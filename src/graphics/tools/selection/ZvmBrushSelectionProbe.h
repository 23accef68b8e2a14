// The paint-selection brush's probe and settings over a half-edge region: radius rounding, the
// region reset on model changes, and the brush's surface point and mean normal.
#pragma once

#include "graphics/tools/ZvmROI.h"
#include "objects/Matrix.h"
#include "objects/Vector.h"

#include <cstddef>
#include <vector>

namespace Zenthor {
namespace Graphics {

class ZvmOpenMeshROI;
class ZvmScene;

namespace BrushSelectionProbe {

enum : std::size_t { BrushFaceLimit = 10000 };

// The integer radius after a request: negative requests become 0; a larger radius is refused
// (current kept) while the brush holds more than the face limit; otherwise r + 0.5 truncated.
int NextRadius(int current, float requested, std::size_t brushFaces);

// Whether a scene change of node must drop the brush's region at the next hover.
bool ChangeResetsRegion(const IZvmROI* region, bool regionHasMesh, KVX::Graphics::ARenderNode* node, unsigned flags,
                        int sceneItemType);

// The main model's world matrix (identity without scene or model).
Objects::Matrix4<float> MainModelMatrix(ZvmScene* scene);

// Position: the world point of the centre of the hit face's corners; normal: the mean of the
// brush faces' normals turned (not moved, not renormalised) by the world matrix. False, with
// both outputs untouched, without brush faces of the region, region mesh or a region face for
// the hit.
bool PositionAndNormal(ZvmOpenMeshROI* region, const IZvmROI::NodePtr& hitNode, int hitFace,
                       const std::vector<int>& brushFaces, const Objects::Matrix4<float>& world,
                       Objects::Vector3<float>& position, Objects::Vector3<float>& normal);

} // namespace BrushSelectionProbe
} // namespace Graphics
} // namespace Zenthor
