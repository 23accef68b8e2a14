#pragma once
// Dense geometry from calibrated, undistorted photos: a depth map per view by plane-sweep stereo
// against its neighbouring views (zero-mean normalised cross-correlation over a window), and the
// fusion of the depth maps into oriented points kept only where other views agree.

#include <array>
#include <cstdint>
#include <vector>

namespace LocalEngines {

// A pinhole view: x_camera = R x_world + t, image point = (fx x / z + cx, fy y / z + cy), the
// centre of pixel (i, j) lying at (i + 0.5, j + 0.5).
struct StereoView
{
    int width = 0;
    int height = 0;
    std::vector<float> gray;         // 0 to 1, row by row
    std::vector<std::uint8_t> rgb;   // three per pixel
    double fx = 0, fy = 0, cx = 0, cy = 0;
    std::array<double, 9> R{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    std::array<double, 3> t{{0, 0, 0}};
    // Range of depths to search; 0 when unknown.
    double nearDepth = 0, farDepth = 0;

    std::array<double, 3> Centre() const;
    std::array<double, 3> Axis() const; // viewing direction in the world
};

struct DepthMap
{
    int width = 0;
    int height = 0;
    std::vector<float> depth; // 0 where none was found
    std::vector<float> score; // correlation of the depth found, -1 to 1
    // 1 where the photo shows a plain backdrop: too plain to match, joined to the picture's
    // frame, or beside it in its colour. Empty when not known.
    std::vector<std::uint8_t> backdrop;
};

struct StereoOptions
{
    int depths = 64;            // planes swept between the near and far depth
    int radius = 3;             // of the correlation window
    int neighbours = 4;         // views matched against each view
    int best = 2;               // of the neighbours' costs averaged at a depth
    float minScore = 0.55f;     // correlation a depth needs
    double consistency = 0.004; // relative depth difference two views may have and agree (see FuseDepthMaps)
    int minAgreeing = 2;        // other views that must agree with a point
    int contradicting = 2;      // other views whose contradiction leaves a fused point out (0: none does)
    double contradictionMargin = 1.5; // of the consistency: how far before a surface a point contradicts it
    double contradictionSpreads = 0;  // when above 0, that margin is this many of both depths' spread instead
    int seenPastReach = 1;      // pixels about a point's own that a view must see past for it to see past the point
    int threads = 1;
    bool wideVectors = true;    // the processor's wider vector instructions where it has them (the same maps)
};

struct OrientedPoint
{
    std::array<float, 3> position;
    std::array<float, 3> normal; // unit, towards the views that saw it
    std::array<std::uint8_t, 3> rgb;
};

// The part of the world the views are taken of: a ball around the point nearest to all their
// viewing axes (where the cameras look), as large as the middle view's picture at that point's
// depth (half its diagonal). Radius 0 when the axes do not meet (fewer than two views, or all
// parallel) or the point lies behind most views. Within `core` of the centre lies what the middle
// view sees whole: the ball its picture's frame leaves clear about the centre.
struct WorkingVolume
{
    std::array<double, 3> centre{{0, 0, 0}};
    double radius = 0;
    double core = 0;
    bool Contains(const std::array<double, 3>& p) const;
};
WorkingVolume VolumeOfViews(const std::vector<StereoView>& views);

// The views most suited to match against the view: seen from a direction between 3 and 50
// degrees away, nearest to 15 degrees first.
std::vector<int> NeighbourViews(const std::vector<StereoView>& views, int view, int count);

// Depth range of each view from points seen in front of it (the 2nd to the 98th percentile of
// their depths, widened by a fifth); views with fewer than 8 such points keep no range.
void SetDepthRanges(std::vector<StereoView>& views, const std::vector<std::array<double, 3>>& points);

// The view's depth map against its neighbours. Beside a plain backdrop (pixels whose window is
// too plain to match, joined to the picture's frame) a window holds the object's texture only,
// and finds its depth for pixels past the object's outline: the pixels there within the window's
// radius that show the backdrop's colour keep no depth and count as backdrop.
DepthMap SweepDepth(const std::vector<StereoView>& views, int view, const std::vector<int>& neighbours,
                    const StereoOptions& options);

// Depth maps of all views, each against its neighbours, on the option's threads.
std::vector<DepthMap> SweepAll(const std::vector<StereoView>& views, const StereoOptions& options,
                               std::vector<std::vector<int>>& neighbours);

// The depth maps' points that at least minAgreeing other views see at the same depth: within the
// consistency, widened where the other view sees the surface aslant by its map's change in depth
// over a pixel there (to four times the consistency at most). Each point is the mean of its own
// and those of the views within the consistency, with the normal from its depth map (beside a
// backdrop, from the depths on the point's own side of the outline); every
// `stride`-th pixel in each direction. Of those, the points that at least
// `options.contradicting` other views contradict are left out: views that see past the point
// (all their points within `seenPastReach` pixels of it lie farther, or they see the backdrop
// there) and views with points before it along the line of sight of the view that found it, by
// more than the contradiction margin along the normal of the surface behind; a view's points
// count against a point only where at least as many views agree with them as with the point.
// With `contradictionSpreads`, the margin is that many of the two depths' spread together, never
// less than the consistency: each depth is as unsure as half a pixel's parallax against the
// neighbours its view was matched with (NeighbourViews, the `best`-th nearest across its line of
// sight) and a quarter of the step between its planes, and a surface standing against a point
// also as its map's depths about it stand off a line. The points are checked twice, the second
// time against the points left. `contradicted`, when given, gets how many went so.
// The views are fused on the option's threads; the points come in the order of the views and
// of their pixels.
std::vector<OrientedPoint> FuseDepthMaps(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                                         const StereoOptions& options, int stride, std::size_t* contradicted = nullptr);

// The points of the pixels FuseDepthMaps passes over at a stride above 1 whose own depth places
// them within `reach` of one of `about`, fused as it fuses the stride's but checked for no
// contradictions (the stride's points were): where a part spans few pixels, the stride keeps
// few of the points its views agree on. Empty at a stride of 1.
std::vector<OrientedPoint> FuseBesideStride(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                                            const StereoOptions& options, int stride, const std::vector<OrientedPoint>& about,
                                            double reach);

// Averages the points falling into each cell of a grid of the given size; a cell across a wall
// thinner than itself keeps a point for each of the wall's two sides.
std::vector<OrientedPoint> ThinPoints(const std::vector<OrientedPoint>& points, double cell);
// The same on a grid grown from the given size by a quarter at a time until at most `budget`
// points are left; the size used is written back. Empty when the size is not above 0 and finite
// (points that do not spread out), or when nothing fits. The grids are counted on up to
// `threads` threads; the points left are the same on any number.
std::vector<OrientedPoint> ThinToBudget(const std::vector<OrientedPoint>& points, double& cell, std::size_t budget,
                                       int threads = 1);

// Whether each point lies on a part thinner than `thickness`: a point facing away from it (by
// more than 104 degrees, as the rims of a part seen from one side do) lies behind it within that
// distance, more behind than beside it. With `agreeing` above -1, only points whose normals agree
// with those about them count, on either side: the cosine between a point's normal and the sum of
// the normals facing its way within a third of the thickness at least that. On up to `threads`
// threads, the same on any number.
std::vector<bool> OnThinParts(const std::vector<OrientedPoint>& points, double thickness, int threads = 1,
                              double agreeing = -2);

// Parts thinner than this many cells of a grid are thinned on a finer one.
constexpr double kThinPartCells = 3.0;
// How near, as a cosine, a thin part's sides' normals lie to their neighbours' where the surface
// is trimmed about them (OnThinParts' `agreeing`): within 40 degrees.
constexpr double kThinSidesAgreeing = 0.766;

// ThinNearFirst (ThinToBudget where `near` is 0), but the points of parts thinner than
// kThinPartCells cells (OnThinParts of the points on a grid of `thinCell`) keep the finer grid's
// points, within the budget, and come last; `onThin`, when given, gets how many. The same as
// ThinNearFirst when `thinCell` is not below `cell`.
std::vector<OrientedPoint> ThinKeepingThinParts(const std::vector<OrientedPoint>& points, double& cell, double thinCell,
                                                std::size_t budget, int threads = 1, std::size_t* onThin = nullptr,
                                                const std::array<double, 3>& centre = {0, 0, 0}, double near = 0);

// ThinToBudget that spends the budget on the points within `near` of `centre` (what the cameras
// look at) first: where the grid that fits all points to the budget is coarser than the given
// one, the points farther off are thinned on a grid up to kFartherCell times coarser than that
// (a surface meshed at it stays whole over them), so that the near points keep the finest grid
// the budget then leaves room for, down to the given one. The size written back is that of the
// grid that fits all points alike (the spacing the surface is meshed at); `nearCell` gets the
// near points' grid and `nearKept` how many points within `near` are left.
constexpr double kFartherCell = 1.5625;
std::vector<OrientedPoint> ThinNearFirst(const std::vector<OrientedPoint>& points, const std::array<double, 3>& centre,
                                         double near, double& cell, std::size_t budget, int threads, double& nearCell,
                                         std::size_t& nearKept);

// The length one pixel in `stride` spans on the surface: the median over the views of their
// depth maps' median depth over the focal length, times the stride. 0 when no map holds a depth.
double PixelFootprint(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, int stride);

} // namespace LocalEngines
