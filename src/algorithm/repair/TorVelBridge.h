#pragma once
// Closes the gap between two open boundary paths of an SDK surface with a strip of triangles
// guided by two rails, then hands the remaining opening to partial hole filling.

#include "algorithm/repair/MeshFillType.h"
#include "platform/torvel/SurfaceChange.h"
#include "platform/torvel/Wm4Geometry.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/Material.h"

#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace Zenthor
{
namespace Algorithm
{

class TorVelBridge
{
public:
    using Paths = std::pair<std::vector<unsigned int>, std::vector<unsigned int>>;
    using TrianglePair = std::pair<unsigned int, unsigned int>;

    // Most steps of the advancing front before a strip is given up.
    static const int MaxFrontSteps = 100000;

    static bool CreateBridge(boost::shared_ptr<qlx::GSurface> surface, Paths& paths, EMeshFillType fillType,
                             boost::shared_ptr<qlx::SurfaceChange>& change);
    static bool CreateBridge(boost::shared_ptr<qlx::GSurface> surface, const TrianglePair& triangles,
                             EMeshFillType fillType, boost::shared_ptr<qlx::Material> material);

    static TrianglePair GetFirstTrianglePairToBridge(Paths& paths);
    static bool IsTrianglePairValid(const TrianglePair& triangles);
    static bool ChooseBestBorderEdges(const TrianglePair& triangles, Wm4::Segment3<float>& edge1,
                                      Wm4::Segment3<float>& edge2, Wm4::Vector3<float>& apex1,
                                      Wm4::Vector3<float>& apex2);
    static Wm4::BezierCurve3<float>* GenerateBezierCurve(const TrianglePair& triangles,
                                                         const Wm4::Segment3<float>& edge1,
                                                         const Wm4::Vector3<float>& apex1,
                                                         const Wm4::Segment3<float>& edge2,
                                                         const Wm4::Vector3<float>& apex2, bool fromStart);
    static bool GeneratePathsForBridge(const TrianglePair& triangles, std::vector<void*>& rails);
    static bool TriangulateAndDeletePaths(std::vector<void*>& rails, const TrianglePair& triangles,
                                          unsigned int group);
    static void DeletePaths(std::vector<void*>& rails);

    // Rail evaluation; the rail kind follows the stored fill type.
    static Wm4::Vector3<float> GetPosition(void* rail, float t);
    static Wm4::Vector3<float> GetTangent(void* rail, float t);
    static float GetTime(void* rail, float length);
    static float GetLength(void* rail, float t0, float t1);
    static float GetMinTime(void* rail);
    static float GetMaxTime(void* rail);

    // Records the valid triangles with ids from firstID on as added to the change.
    static void RecordNewTriangles(const qlx::VFTriangleMesh& mesh, unsigned int firstID, qlx::SurfaceChange* change);

    static boost::shared_ptr<qlx::GSurface> mp_surface;
    static EMeshFillType m_fillType;
};

} // namespace Algorithm
} // namespace Zenthor
