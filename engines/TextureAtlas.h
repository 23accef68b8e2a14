#pragma once
// The texture of a surface: a UV atlas made by the system's unwrapper, each texel coloured from
// the undistorted photos that see it, and the OBJ file with its material and JPEG map.

#include "engines/DenseStereo.h"
#include "engines/SurfaceFromPoints.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace LocalEngines {

struct TexturedMesh
{
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs; // one per position; v grows upwards in the atlas
    std::vector<std::array<std::uint32_t, 3>> faces;
    int atlasSize = 0;
    std::vector<std::uint8_t> atlas; // RGB, top row first
};

// The mesh split into charts flattened into one square atlas of the size, every chart at the
// same texels for its area however little of its box it fills; false when the unwrapper gives
// none. Squeezed faces (within their chart, short of the atlas's share, or a
// whole chart short of it) and faces that overlap others in the atlas are unwrapped again on
// their own, each with the faces of its piece joined to it that face within 30 degrees of its
// way (the whole of a squeezed wall), those of ways more than 60 degrees apart in pieces apart
// (a floor and the underside of a rock on it), and the atlas that spoils the least area is kept: its
// squeezed faces, and the texels that overlapping faces lose to the faces before them.
bool UnwrapMesh(const SurfaceMesh& mesh, int atlasSize, TexturedMesh& textured);

// The faces whose area in the atlas is less than a quarter of their chart's share or of the
// atlas's share for their size, and all faces of a chart whose area in the atlas is less than a
// quarter of the atlas's share for its size (the atlas's area over its charts' areas; a chart:
// faces joined by shared atlas vertices).
std::vector<char> SqueezedFaces(const TexturedMesh& mesh);

// The faces whose place in the atlas overlaps another face's at a texel's centre (not along a
// shared edge): charts folded over themselves or over others, two places in one texel.
// `taken`, when given, gets per face the share of the texel centres inside it that a face
// before it holds (the bake gives a texel the colour of the first face that reaches it).
std::vector<char> OverlappingFaces(const TexturedMesh& mesh, std::vector<double>* taken = nullptr);

// Colours every texel of the charts from the views in which its point is visible (a depth
// buffer of the mesh per view), facing the view and large in it: the views' colours are
// weighted by the square root of their face's visible size in pixels and its angle, so that the
// best view counts most while many views blend (seams, the photos' small misplacements and light
// that moves with the view even out); a view that sees the point much brighter than the
// others' weighted median (a highlight) is left out, and each view's colours are divided by
// its gain, how much brighter than the others it sees the places they share (photos taken at
// other exposures). Texels beside the charts take their
// neighbours' colours. Texels no view sees stay grey. A texel that two faces reach takes the
// colour of the first of them, on any number of threads.
void BakeTexture(const std::vector<StereoView>& views, TexturedMesh& mesh, int threads);

// The texels the views give the surface: for each face the area it covers in pixels in the view
// that shows it largest (facing it, in front of it, its centre inside the picture), summed.
double VisibleTexels(const std::vector<StereoView>& views, const SurfaceMesh& mesh);

// The side of a square atlas of four times the texels (half of it left between the charts, and
// texels finer than the pixels they are sampled from), a power of two from 256 to `largest`.
int AtlasSizeFor(double texels, int largest);

// "<name>.obj" with "<name>.mtl" and "<name>_0.jpg" beside it; false when a file cannot be written.
bool WriteTexturedObj(const QString& path, const TexturedMesh& mesh);

} // namespace LocalEngines
