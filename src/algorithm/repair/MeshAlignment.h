#pragma once
// Similarity transform (rotation, uniform scale, translation) that carries a model's survey
// points onto their real-world reference coordinates.

#include <Eigen/Core>

#include <vector>

namespace Zenthor
{
namespace Objects
{
class SurveyPoint;
template <typename T> class Matrix4;
} // namespace Objects

namespace Algorithm
{

class MeshAlignment
{
public:
    using PointSet = Eigen::Matrix<float, 3, Eigen::Dynamic>;

    // Umeyama fit with uniform scaling of the points that carry a reference coordinate.
    // False (transform untouched) for fewer than three such points, and for point sets
    // whose spread leaves the fit undetermined (coincident or collinear points).
    static bool LeastSquaresEstimation(const std::vector<Objects::SurveyPoint>& points,
                                       Objects::Matrix4<float>& transform);

    // The same fit on two point sets (one column per point): T with target ~ T * source.
    static bool FitSimilarity(const PointSet& source, const PointSet& target, Eigen::Matrix4f& transform);

    // Kabsch fit with a scale from the consecutive point distances; throws
    // std::invalid_argument when the column counts differ.
    static Eigen::Matrix4f KabschAlgorithm(PointSet in, PointSet out);
};

} // namespace Algorithm
} // namespace Zenthor
