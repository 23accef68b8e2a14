#pragma once
// The topology of a triangle mesh's pieces, and handles of a surface that its points do not bear.

#include <array>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "engines/DenseStereo.h"
#include "engines/SurfaceFromPoints.h"

namespace LocalEngines {

// The faces about each vertex, in their order, of those marked: one table for all the vertices
// (every corner of a marked face below their number).
class FacesAbout
{
public:
    struct Range
    {
        const std::size_t* from;
        const std::size_t* to;
        const std::size_t* begin() const { return from; }
        const std::size_t* end() const { return to; }
        bool empty() const { return from == to; }
    };

    void Set(std::size_t vertices, const std::vector<std::array<std::size_t, 3>>& faces, const std::vector<char>& marked)
    {
        mStart.assign(vertices + 1, 0);
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (marked[f])
                for (std::size_t v : faces[f])
                    ++mStart[v + 1];
        std::partial_sum(mStart.begin(), mStart.end(), mStart.begin());
        mFaces.resize(mStart.back());
        std::vector<std::size_t> next(mStart.begin(), mStart.end() - 1);
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (marked[f])
                for (std::size_t v : faces[f])
                    mFaces[next[v]++] = f;
    }
    Range operator[](std::size_t v) const { return {mFaces.data() + mStart[v], mFaces.data() + mStart[v + 1]}; }

private:
    std::vector<std::size_t> mStart, mFaces;
};

// One piece of a mesh: faces joined over shared edges, once its vertices are joined by their
// places. Vertices where separate fans of faces meet count once per fan. The genus is that of
// the closed surface the piece makes with its boundary loops filled; it means little where
// edges have more than two faces (`branching`).
struct PieceTopology
{
    std::size_t faces = 0;
    std::size_t vertices = 0;
    std::size_t edges = 0;
    std::size_t boundaryLoops = 0;
    std::size_t branching = 0; // edges with more than two faces
    std::size_t pinched = 0;   // vertices counted once more for each further fan of faces
    long euler = 0;            // vertices - edges + faces
    long genus = 0;            // (2 - euler - boundary loops) / 2
    bool closed() const { return boundaryLoops == 0 && branching == 0 && pinched == 0; }
};

// The pieces, in the order of their first faces; faces without area or with a corner out of
// range are left out.
std::vector<PieceTopology> MeshTopology(const std::vector<std::array<double, 3>>& vertices,
                                        const std::vector<std::array<std::size_t, 3>>& faces);

// Cuts the handles of the mesh that its points (spaced about `spacing` apart) do not bear, and
// closes the loops left by fans about their centres (where the faces cut reach the mesh's border,
// the border takes them in): first each stretch of faces without a point within 1.5 spacings facing
// within 60 degrees of their way (either side) whose removal lowers the genus of its piece, then
// each such stretch of faces without two such points (a lone point is a stray), then each handle
// small enough to lie within six spacings of a vertex, below what the points resolve, in the
// smallest such ball: across it, by the faces on the shortest loop about the ball's middle whose
// cut lowers the genus (a tunnel through a thin wall closed at either mouth, the wall left), or
// else by all the ball's faces; then across each neck within such a ball that no ball holds whole,
// no wider than two spacings and flaring into sheets on both sides (a bridge between sheets, a slit
// through a thin wall). A cut is made only where it leaves at least half of its piece and no edge
// of more than two faces nor loop of its border that was not there (the border takes in what a cut
// opens into it); bits it cuts loose, under a tenth of what is left, go too. Pieces of genus 0 are
// left as they are. The number of cuts made. With the views and their depth maps, no cut is made of
// a handle whose hole two or more views see through: of the pixels of the disc spanning it (the
// disc a loop the cut opens spans, or that spanned by a loop from one such loop to another over the
// faces kept and back over those taken; where the cut opens one loop or none, that spanned by a
// loop of the shortest system round the handles within the faces taken, not round a gap in them),
// at least 16, a quarter hold a depth beyond it by more than its width, or plain backdrop, where
// none of the faces the cut takes lies before them; unless the views see past those faces more
// often than on them (within a tenth beyond to a fiftieth short). Nor is a later cut made that
// takes every face on an edge of such a hole's rim. Maps that do not fit their views tell nothing.
std::size_t CutUnsupportedHandles(const std::vector<OrientedPoint>& points, double spacing, SurfaceMesh& mesh,
                                  const std::vector<StereoView>& views = {}, const std::vector<DepthMap>& maps = {});

// The closed loops the edges make, each edge directed as the face it bounds runs it, as their
// corners in order; a loop through a vertex twice is two loops there, and edges that run on into
// no loop make none.
std::vector<std::vector<std::size_t>> LoopsOfOpenedEdges(std::vector<std::pair<std::size_t, std::size_t>> opened);

// The piece of each face of the mesh (faces joined over shared edges, vertices joined by their
// places), named by its first face; empty for a mesh with a corner out of range.
std::vector<std::size_t> PiecesOfFaces(const SurfaceMesh& mesh);

// Leaves out the pieces of the mesh (faces joined over shared edges, vertices joined by their
// places) that its points (spaced about `spacing` apart) do not bear: those of which less than
// half the area has a point within 1.5 spacings facing within 60 degrees of its way (either
// side). The number of faces left out.
std::size_t DropUnbornePieces(const std::vector<OrientedPoint>& points, double spacing, SurfaceMesh& mesh);

// Leaves out the faces whose centre lies farther than `trim` from every point but within `reach`
// of a point on a thin part (`thin`, one flag for each point): about a part thinner than the
// spacing the surface was made at, the surface swells past the part's points and joins it to the
// parts beside it. A face that points off thin parts bear (one within half the reach facing
// within 60 degrees of its way, either side) stays: theirs is a coarser grid. Where what is left
// of such faces meets the rest at a single corner of theirs, in fans of a few faces, those go
// too. The number of faces left out.
std::size_t TrimAboutThinParts(const std::vector<OrientedPoint>& points, const std::vector<bool>& thin, double trim,
                               double reach, SurfaceMesh& mesh);

} // namespace LocalEngines
