#pragma once

#include "platform/torvel/GSurface.h"
#include "topology/ZvmTvTriangleMesh.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace Zenthor {
namespace Topology {

// A surface on a ZvmTvTriangleMesh with UV-layer lookups and fusing of loop vertices that keeps
// the first UV layer in step.
class ZvmTvSurface : public qlx::GSurface {
public:
    ZvmTvSurface();
    ~ZvmTvSurface() override;

    ZvmTvTriangleMesh* getMesh() const;
    // First UV layer, or null.
    qlx::VFTriangleMesh* getUVLayer() const;
    // UV vertex of a mesh vertex in a triangle; InvalidID when there is none.
    unsigned int getUVVertexID(unsigned int triangle, unsigned int vertex) const;
    // The UV vertex of each loop vertex on the side of the loop's next edge.
    std::vector<unsigned int> getUVBoundaryLoop(const std::vector<unsigned int>& loop) const;

    // Only for surfaces made by ZvmTvSurface(); no type check.
    static boost::shared_ptr<ZvmTvSurface> castDown(boost::shared_ptr<qlx::GSurface> surface);
    static boost::shared_ptr<qlx::GSurface> castUp(boost::shared_ptr<ZvmTvSurface> surface);

    // Collapses edge (a, b); the vanished vertex goes to removed.
    bool fuseVertices(unsigned int a, unsigned int b, unsigned int* removed);
    bool fuseCoincidentVertices(std::vector<unsigned int>& loop, float tolerance);
    bool fuseCollinearVertices(std::vector<unsigned int>& loop, float tolerance);

private:
    template <typename Test>
    bool fuseAlongLoop(std::vector<unsigned int>& loop, Test test);
};

} // namespace Topology
} // namespace Zenthor
