#pragma once
// The faces of a surface that the photos show as backdrop.

#include <cstddef>
#include <vector>

#include "engines/DenseStereo.h"
#include "engines/SurfaceFromPoints.h"

namespace LocalEngines {

// Leaves out the faces that the views see past to the backdrop: a face goes when its centre,
// before the view, falls in at least `needed` views on a pixel of their maps' backdrop whose
// neighbours within `margin` pixels (a square) are backdrop too, and no view holds a depth within
// a hundredth of the face's own where it falls. Views without a backdrop, or whose map does not
// fit them, tell nothing; nor does a mesh with a corner out of range. Vertices no face uses go with them. The number of
// faces left out.
std::size_t TrimSeenPast(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, SurfaceMesh& mesh,
                         int needed = 2, int margin = 2);

} // namespace LocalEngines
