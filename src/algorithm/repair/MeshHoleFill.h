#pragma once
// Closing holes of an SDK surface: complete loops through the SDK's hole repair, partial
// borders through a bridge and then a complete fill, and two planar fills done here.

#include "algorithm/repair/MeshFillType.h"
#include "algorithm/repair/Wm5Planar.h"
#include "platform/torvel/SurfaceChange.h"
#include "objects/Matrix.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/Material.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace Zenthor
{
namespace Topology
{
class ZvmTvSurface;
}

namespace Algorithm
{

class MeshHoleFill
{
public:
    // Most interior candidates a planar fill draws, whatever the spacing.
    static const long long MaxInteriorCandidates = 1000000;

    static bool FillHole(boost::shared_ptr<qlx::GSurface> surface, const std::vector<unsigned>& loop,
                         EMeshFillType fillType, boost::shared_ptr<qlx::SurfaceChange>& change, bool skipUVLayer);
    static bool FillHolePartial(boost::shared_ptr<qlx::GSurface> surface, std::vector<unsigned>& path,
                                EMeshFillType fillType, boost::shared_ptr<qlx::SurfaceChange>& change,
                                boost::shared_ptr<qlx::Material> material);
    static std::vector<Wm5::Vector2<float>> makeHole2D(const qlx::VFTriangleMesh& mesh,
                                                       const std::vector<unsigned>& loop,
                                                       Objects::Matrix4<float>& matrix);
    static std::vector<Wm5::Vector2<float>> generatePointsUniformlyInsideHole2D(
        const std::vector<Wm5::Vector2<float>>& hole, float spacing);
    static bool fillHole2DEarClip(boost::shared_ptr<Topology::ZvmTvSurface> surface, const std::vector<unsigned>& loop);
    static bool fillHole2DDelaunay(boost::shared_ptr<Topology::ZvmTvSurface> surface,
                                   const std::vector<unsigned>& loop);
};

} // namespace Algorithm
} // namespace Zenthor
