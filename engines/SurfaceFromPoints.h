#pragma once
// Surfaces from scattered points, and PLY meshes read back.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "engines/DenseStereo.h"

namespace LocalEngines {

// Advancing-front surface through the points nearest to their median, keeping the given share
// of them (0 to 1). False with fewer than four points left.
bool SurfaceFromPoints(const std::vector<std::array<double, 3>>& points, double keep,
                       std::vector<std::array<double, 3>>& vertices, std::vector<std::array<std::size_t, 3>>& faces);

// The surface process's input: oriented points, their spacing and whether the surface is
// flattened. The read refuses a count the file cannot hold before reserving anything, and a
// spacing that is no length for the points: not finite, not above 0, larger than the extent of
// their finite places or so small that more than kMostCellsAcross spacings span it; `problem`,
// when given, gets why a read failed, after the file's path.
constexpr double kMostCellsAcross = 1 << 20;
bool WriteSurfacePoints(const QString& path, const std::vector<OrientedPoint>& points, double spacing, bool flat);
bool ReadSurfacePoints(const QString& path, std::vector<OrientedPoint>& points, double& spacing, bool& flat,
                       QString* problem = nullptr);

struct SurfaceMesh
{
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::size_t, 3>> faces;
};

// The mesh made of the given faces (corners among its vertices) and of only the vertices they
// use, in the order the faces first use them.
void KeepOnlyFaces(SurfaceMesh& mesh, std::vector<std::array<std::size_t, 3>> faces);

// Poisson surface of the oriented points at the given spacing (their average spacing when 0),
// each point's normal taken across the plane of those of its 48 nearest points that face about
// its way (first by their measured normals, then twice more by the fitted ones; and turned the
// way their own normals face, but for those on the far side of a wall thicker than one and a half
// spacings), without the faces whose centre lies farther than `trim` from every point, nor those
// farther than 0.8 `trim` joined to them through such faces, except where those make a small hole (at
// most a hundredth of the faces, none farther than 2.5 `trim`; without `endAtBorders`, none that
// at once turns across its points, its faces more than 60 degrees from their nearest points'
// normals by the median, stands off them, their 16 nearest more than 17 degrees behind or before
// its faces by the median, and wraps round, its faces' normals weighted by area summing to less
// than 0.8 of its area, a part less than 3.5 `trim` thick behind it, and also farther, where most
// of its faces turn within 30 degrees of their nearest points' normals or where it neither turns
// across its points, nor stands off them, nor wraps round, all three by the measures above; and without
// `endAtBorders`, the faces that span a concave crease their points stop short of, two sheets of
// them turned from each other by 45 to 150 degrees whose planes meet near the face, judged as if
// two thirds as far from them, and, where a piece that goes joins the faces kept, those of its faces
// reached from them through others alike that lie within 3.5 `trim` of their points, their 16
// nearest no more than 17 degrees behind or before them by the mean, and not past an open border
// of them (as below, within 5 `trim`), within `carryWithin` (PoissonSurfaceOfFittedPoints) and in
// runs whose lowest corner comes within 5 `trim` of its floor, above or below (none without a
// floor): the foot of a flank down to a floor seen too aslant to match), with `endAtBorders`
// without the faces past the last points of an open border (their nearest points all to one side
// of them along their normal and none across within 2.5 `trim`: the surface ends where its points
// do, but over such a small hole, nor those more than a quarter `trim` off the sheet their 16
// nearest points make, their normals summing to 0.98 of their number: a stray point in the air
// lifts the surface over a sparse floor), without pieces smaller than a
// thirtieth of the largest and without those smaller than a tenth of the largest piece cut from
// the same closed surface (pieces of one closed surface within two and a half trims of one another
// counted as one); where what goes would leave the faces about a corner in separate fans, the
// few faces between them (six at most to a gap, all gaps but the widest) stay. The surface is
// made within three trims of the points (of those that
// lie in a sheet of others, not those strayed into the air alone), and the mesher
// stops at a number of vertices that follows the area the points cover. False when nothing is
// left, with the reason in `reason`. The vertices come in the order of their places and the faces
// in the order of their corners. The points' normals are fitted on up to `threads` threads; the
// solver's refinement and the mesher run on one, in an order that follows the order in which they
// make their cells: the same points give the same mesh whatever the heap and the threads before.
bool PoissonSurface(const std::vector<OrientedPoint>& points, double spacing, double trim, SurfaceMesh& mesh,
                    std::string* reason = nullptr, int threads = 1, bool endAtBorders = true);

// Whether the reason PoissonSurface gave for no surface is that the points bear none (too few, too
// scattered, in one plane, the function's surface away from them), which better photos mend;
// not that the step gave up on points that bear one (its solver, or a surface that grew past its
// vertices).
bool PointsBearNoSurface(const std::string& reason);

// The nearest points that tell a round part's section: all about a rod two spacings in radius
// (48 reach less than half way round it).
constexpr std::size_t kRoundNeighbourhood = 144;

// The points whose places and normals are finite, each normal fitted as PoissonSurface fits it
// at the given spacing (their average spacing when 0); with `roundSections`, the normals of points
// whose nearest `roundNeighbours` lie all about the axis of a round part a few spacings across are
// taken across its section, out from the axis (with fewer than kRoundNeighbourhood, where the
// nearest kRoundNeighbourhood lie about one too).
std::vector<OrientedPoint> FittedNormals(const std::vector<OrientedPoint>& points, double spacing, int threads = 1,
                                        bool roundSections = false, std::size_t roundNeighbours = kRoundNeighbourhood);

struct Plane;

// Where the surface carried on past its points may run: within `radius` of `centre`, anywhere
// while the radius is below 0; in runs that reach down to the plane `floor` gives (asked once
// the surface is meshed; false where it has none), its normal turned up: without it, nowhere.
struct CarryRegion
{
    std::array<double, 3> centre{{0, 0, 0}};
    double radius = -1;
    std::function<bool(Plane&)> floor;
};

// PoissonSurface of points whose normals FittedNormals fitted, taken as they are; without
// `endAtBorders`, a piece that goes is carried on from the faces kept only within `carryWithin`.
bool PoissonSurfaceOfFittedPoints(const std::vector<OrientedPoint>& fitted, double spacing, double trim,
                                  SurfaceMesh& mesh, std::string* reason = nullptr, int threads = 1,
                                  bool endAtBorders = true, const CarryRegion& carryWithin = CarryRegion());

// A plane of points: normal . x = offset, the normal unit, and the number of points it holds.
struct Plane
{
    std::array<double, 3> normal;
    double offset;
    std::size_t support;
};

// Finds the planar regions of the oriented points (spaced about `spacing` apart): regions grown
// from the flattest neighbourhoods over points near the region's plane and facing its way, pieces
// of one plane joined (whichever way their points face), kept when they hold at least 200 points
// and lie on their plane to the points' own noise (measured about quadratic fits to each point's
// neighbourhood): spread about it little wider than that noise, their normal turning across it in
// no direction by more than a few degrees and bending across it by no more than a few times the
// noise, and planar on their own scale all over them too (most of their points where they spread
// over the plane both ways, not in strips eight spacings wide or less, unless their fitted normals
// keep to the plane's as a thin plate's face does, and most of them where the points within a few
// spacings do not turn either: the sides of parallel thin parts that touch one plane are no plane,
// their normals fanning round the parts' sections); kept planes are joined to a larger parallel plane that their centre
// lies on. Over each plane, the part of the mesh beside its points and joined to them through
// vertices within four spacings of it that face its way (not away from it, the far side of a thin
// wall, unless its points face both ways), with the vertices as near most of whose
// neighbours it holds (but none turned from it by more than 30 degrees most of whose nearest
// points lie in front of it and off every plane by more than a few times their spread, unless
// it holds all their neighbours, nor any turned from it that stands in front of it past that spread
// and two spacings, away from the planes crossing it, where most of its nearest points are not
// the plane's and none another plane's: a surface closed over a crevice the views saw little of,
// rising from the plane), goes
// onto the plane, onto the line or point where two or three planes meet when that lies within
// three spacings, except vertices on the points that would leave them by more than a few times
// the plane's spread, or by more than the plane's band where most points about them lie past that
// band and turn from the plane by less than 60 degrees (a flank curving away from the plane); faces
// left without area are collapsed or dropped. The
// planes found, the largest first.
// The points' own planes are fitted on up to `threads` threads, with the same result on any number.
std::vector<Plane> SnapToPlanes(const std::vector<OrientedPoint>& points, double spacing, SurfaceMesh& mesh,
                                int threads = 1);

// SnapToPlanes in two steps: the planes of the points found first, apart from any mesh (none
// when the points are too few or `spacing` is no length), then the mesh flattened over them.
class PointPlanes
{
public:
    virtual ~PointPlanes() = default;

protected:
    PointPlanes() = default; // made by FindPlanes alone
};
std::shared_ptr<const PointPlanes> FindPlanes(const std::vector<OrientedPoint>& points, double spacing, int threads = 1);
// The planes FindPlanes found, the largest first.
std::vector<Plane> PlanesFound(const PointPlanes& found);
std::vector<Plane> SnapToPlanes(const PointPlanes& found, SurfaceMesh& mesh);
// Flattens onto the largest plane the fins a surface stands up over it: its vertices off the
// plane by more than the plane's band, with four or more points within four spacings, and either
// up to four spacings off with all but one of the points nearest them within that band, or up to
// eight spacings off and higher over the plane than every point within eight spacings, at most
// half of which lie off it on its side past the band. Vertices
// the points bear off the plane (a foot rising from it) stay. The number of vertices moved.
std::size_t FlattenFinsOverFloor(const PointPlanes& found, SurfaceMesh& mesh);

// Whether the points, spaced about `spacing` apart, pass as one region the test by which
// SnapToPlanes takes a region for a plane.
bool IsPlanarRegion(const std::vector<OrientedPoint>& points, double spacing);

// The triangles of a PLY file (ASCII or binary), read by the shared PLY rules and decoder as the
// mesh readers take it; polygons are fanned. `failure` receives why a file gives no mesh, in the
// words every PLY reader uses.
bool ReadPly(const QString& path, std::vector<std::array<double, 3>>& vertices,
             std::vector<std::array<std::size_t, 3>>& faces, std::string* failure = nullptr);

} // namespace LocalEngines
