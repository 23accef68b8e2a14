#pragma once
// The faces of a surface that the photos show as backdrop, and its pieces that they see through
// or do not see at all.

#include <array>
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

// Leaves out the pieces of the mesh but its largest (faces joined over shared edges, corners by
// their places) that the views see through: those over a quarter of whose area at least two
// views hold a depth a tenth beyond the face's own, and more views so than hold one within a
// hundredth of it. Such a sheet is one that a few neighbouring views matched alike, off what the
// rest see (as on a repeating texture). Maps that do not fit their views tell nothing; a mesh
// with a corner out of range is left as it is. The number of faces left out.
std::size_t DropPiecesSeenThrough(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, SurfaceMesh& mesh);

// Leaves out the pieces of the mesh but its largest that mostly only views seeing them aslant
// found: those of which less than a third of the area is found by a view facing it within 60
// degrees (either side), one whose map holds a depth within a hundredth of the face's own.
// Such a piece is what views looking far past the object matched at the wrong depth where a
// repeating texture lies beyond the depths they swept; the views that face it, where it would
// be plainest to match, find little or nothing there. Maps that do not fit their views tell
// nothing (fewer than two that fit, nothing at all); a mesh with a corner out of range is left
// as it is. The number of faces left out.
std::size_t DropPiecesSeenOnlyAslant(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, SurfaceMesh& mesh);

// Leaves out the pieces of the mesh but its largest that the views do not see: those of which
// less than a tenth of the area is seen by at least two views, a face seen by a view where its
// centre falls in the picture, before the rest of the mesh and facing the view (either side) by
// more than a tenth. Such a piece lies within the rest (a reflection matched as if behind a
// glossy wall) and no photo shows it. Views of no size tell nothing (fewer than two others, nothing
// at all); a mesh with a corner out of range is left as it is. The views on up to `threads`
// threads; the number of faces left out.
std::size_t DropPiecesNoViewSees(const std::vector<StereoView>& views, SurfaceMesh& mesh, int threads = 1);

// Leaves out the regions of the surface that it closes round and that the views do not see: a
// face is closed round where all twelve rays from its centre 30 and 60 degrees off its normal meet
// other faces within `reach` (or, when `around` is above 0, all twelve either way within
// `around`) and no more than half the views it faces (those in whose picture its centre falls)
// hold a depth within a hundredth of its own, and nearly so where, sought both ways within
// `around`, all but one ray of a way meet (an open sheet, whose rays leave behind it, never is);
// regions of such faces joined over edges go where at least ten of them are closed round
// and the views face them (as many times as they have faces, in all). Pieces the cut
// leaves loose, smaller than a tenth of the rest of what they were cut from, go with them; each
// loop of edges they leave open is closed by a fan about its middle. Such a region is a cavity
// made of what a few views found inside the object (a mirrored image), joined to its wall. Maps
// that do not fit their views tell nothing; a mesh with a corner out of range or a place that is
// not finite is left as it is. The number of faces left out; `cut`, when given, gets the corners
// of those faces.
std::size_t DropEnclosedRegions(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, SurfaceMesh& mesh,
                                double reach, double around = 0,
                                std::vector<std::array<std::array<double, 3>, 3>>* cut = nullptr);

// Which of the points the views see through: those that at least two views see past, and more
// views so than find them. A view sees past a point before it where every pixel within `reach`
// of the one it falls on (a square) is backdrop or holds a depth beyond the point's by more than
// `past` of it (and the view is not behind the point's face, well past edge-on), and finds it
// where one of them holds a depth within a hundredth of the point's.
// Such points are what views seeing a thin part aslant matched off it, in the air the views
// facing it look through. Maps that do not fit their views tell nothing; none is seen through
// when `past` is not above 0.
std::vector<bool> PointsSeenThrough(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                                    const std::vector<OrientedPoint>& points, double past, int reach = 1);

// Which of the points lie within `within` of one of the triangles (their corners): none when
// `within` is not above 0 or a corner is not finite.
std::vector<bool> PointsOnTriangles(const std::vector<OrientedPoint>& points,
                                    const std::vector<std::array<std::array<double, 3>, 3>>& triangles, double within);

// Which of the points the faces `cut` from the mesh (DropEnclosedRegions) were made of: those
// within `spacing` of one of them and not within half of it of a face left in `mesh` (the wall
// beside a cavity's mouth). None when `spacing` is not above 0 or a place is not finite.
std::vector<bool> PointsOfCut(const std::vector<OrientedPoint>& points, const std::vector<std::array<std::array<double, 3>, 3>>& cut,
                              const SurfaceMesh& mesh, double spacing);

// Whether the surface made again without the points of the cavities cut from the one before (their
// faces `hole`, DropEnclosedRegions) is kept: where it closes round less than half as many faces
// and has no more handles about the hole than the one before. A handle counts there where the
// faces whose middles lie within `within` of the hole hold it (the genus summed over pieces is
// lower without them): one elsewhere, that a small-handle cut took on one surface and not on the
// other, does not. Never where a mesh has a corner out of range or a place that is not finite.
bool KeepSurfaceMadeAgain(const SurfaceMesh& before, std::size_t enclosedBefore, const SurfaceMesh& again,
                          std::size_t enclosedAgain, const std::vector<std::array<std::array<double, 3>, 3>>& hole,
                          double within);

} // namespace LocalEngines
