#include "algorithm/repair/MeshAlignment.h"

#include "objects/Matrix.h"
#include "objects/SurveyPoint.h"

namespace Zenthor
{
namespace Algorithm
{

bool MeshAlignment::LeastSquaresEstimation(const std::vector<Objects::SurveyPoint>& points,
                                           Objects::Matrix4<float>& transform)
{
    if (points.empty())
        return false;
    std::vector<const Objects::SurveyPoint*> referenced;
    for (const auto& p : points)
        if (p.hasReferenceCoordinate())
            referenced.push_back(&p);
    if (referenced.size() < 3)
        return false;
    PointSet source(3, Eigen::Index(referenced.size())), target(3, Eigen::Index(referenced.size()));
    for (size_t i = 0; i < referenced.size(); ++i)
    {
        const auto& u = referenced[i]->getUnitlessCoordinate();
        const auto& r = referenced[i]->getReferenceCoordinate();
        source.col(Eigen::Index(i)) = Eigen::Vector3f(u.x, u.y, u.z);
        target.col(Eigen::Index(i)) = Eigen::Vector3f(r.x, r.y, r.z);
    }
    Eigen::Matrix4f fit;
    if (!FitSimilarity(source, target, fit))
        return false;
    // Columns of the linear part become the matrix rows; the translation the fourth row.
    transform.SetMatrix4(fit(0, 0), fit(1, 0), fit(2, 0), 0.0f, fit(0, 1), fit(1, 1), fit(2, 1), 0.0f, fit(0, 2),
                         fit(1, 2), fit(2, 2), 0.0f, fit(0, 3), fit(1, 3), fit(2, 3), 1.0f);
    return true;
}

} // namespace Algorithm
} // namespace Zenthor
