#pragma once
// A surface of points trimmed to what the photos show: the faces that the views see past (the
// depth map finds the background or a surface farther behind them) go, with the pieces that
// cutting them leaves too small to stand (the stubs of a handle cut through, say).

#include "engines/DenseStereo.h"
#include "engines/SurfaceFromPoints.h"

#include <cstddef>
#include <vector>

namespace LocalEngines {

struct TrimOptions
{
    // Depths within this distance of the mesh agree with it; farther ones lie behind it.
    double tolerance = 0;
    // Depths farther than this behind the mesh show what lies beyond its outline, nearer ones
    // the surface it stands for.
    double far = 0;
    // Pixels that far from every depth of a view are background there.
    int backgroundRadius = 2;
    // Views that must see past a face, and the times more of them than see it, for it to go.
    int minViews = 2;
    int ratio = 2;
    // Of the pieces a cut leaves, those under this share of the piece they were cut from go.
    double pieceShare = 0.1;
    // Faces that may go at most, as a share of all; when more would, the mesh stays as it is.
    double mostRemoved = 0.5;
    int rounds = 3;
    int threads = 1;
};

struct TrimResult
{
    std::size_t seenThrough = 0; // faces the views see past
    std::size_t pieces = 0;      // faces of the pieces too small to stand
    bool refused = false;        // more would have gone than allowed: nothing did
};

// Trims the mesh by the views' depth maps (depth along each view's axis, 0 where none was found).
// A view sees a face where the face is nearest of the mesh at a pixel's centre; it sees past the
// face when most of those pixels find a depth farther than the face by more than the tolerance,
// or no depth within the background radius (pixels that close to the picture's border tell
// nothing); it sees the face when most find a depth within the tolerance. A face that at least
// `minViews` views see past, and more than `ratio` times as many as see it, goes, unless a view
// would see a hole where it was: a third of its pixels finding a depth within the
// tolerance of it or less than `far` behind it that no face left behind it holds (it is that
// surface, misplaced). The faces behind those are looked at again, for up to `rounds` rounds;
// then the pieces the cut leaves under `pieceShare` of the piece they were cut from go. The
// vertices keep their order, less those no face uses; the same mesh and maps give the same
// result on any number of threads.
TrimResult TrimToViews(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                       const TrimOptions& options, SurfaceMesh& mesh);

} // namespace LocalEngines
