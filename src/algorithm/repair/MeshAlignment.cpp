#include "algorithm/repair/MeshAlignment.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include <stdexcept>

namespace Zenthor
{
namespace Algorithm
{

namespace
{

// A point set determines a rotation only when it spans at least a plane.
bool spansPlane(const MeshAlignment::PointSet& points)
{
    const Eigen::Matrix3Xd p = points.cast<double>();
    const Eigen::Vector3d centroid = p.rowwise().mean();
    const Eigen::Matrix3Xd centred = p.colwise() - centroid;
    if (!centred.allFinite())
        return false;
    Eigen::JacobiSVD<Eigen::Matrix3Xd> svd(centred);
    const Eigen::Vector3d sv = svd.singularValues();
    const double extent = std::max(1.0, p.cwiseAbs().maxCoeff());
    if (sv(0) <= 1e-9 * extent)
        return false; // coincident
    return sv(1) > 1e-6 * sv(0); // not collinear
}

} // namespace

bool MeshAlignment::FitSimilarity(const PointSet& source, const PointSet& target, Eigen::Matrix4f& transform)
{
    if (source.cols() < 3 || source.cols() != target.cols())
        return false;
    if (!spansPlane(source) || !spansPlane(target))
        return false;
    const Eigen::Matrix4d fit = Eigen::umeyama(source.cast<double>(), target.cast<double>(), true);
    if (!fit.allFinite())
        return false;
    transform = fit.cast<float>();
    return true;
}

Eigen::Matrix4f MeshAlignment::KabschAlgorithm(PointSet in, PointSet out)
{
    Eigen::Matrix4f result = Eigen::Matrix4f::Identity();
    if (in.cols() != out.cols())
        throw std::invalid_argument("Find3DAffineTransform(): input data mis-match");
    const Eigen::Index n = in.cols();
    if (n <= 1)
        return result;
    double distIn = 0.0, distOut = 0.0;
    for (Eigen::Index i = 0; i + 1 < n; ++i)
    {
        distIn += (in.col(i + 1) - in.col(i)).norm();
        distOut += (out.col(i + 1) - out.col(i)).norm();
    }
    if (!(distIn > 0.0) || !(distOut > 0.0))
        return result;
    const float scale = float(distOut / distIn);
    out /= scale;
    const Eigen::Vector3f cIn = in.rowwise().mean();
    const Eigen::Vector3f cOut = out.rowwise().mean();
    in.colwise() -= cIn;
    out.colwise() -= cOut;
    const Eigen::Matrix3f h = in * out.transpose();
    Eigen::JacobiSVD<Eigen::Matrix3f> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3f u = svd.matrixU();
    const Eigen::Matrix3f v = svd.matrixV();
    Eigen::Matrix3f d = Eigen::Matrix3f::Identity();
    d(2, 2) = (v * u.transpose()).determinant() > 0.0f ? 1.0f : -1.0f;
    const Eigen::Matrix3f r = v * d * u.transpose();
    result.block<3, 3>(0, 0) = scale * r;
    result.block<3, 1>(0, 3) = scale * (cOut - r * cIn);
    return result;
}

} // namespace Algorithm
} // namespace Zenthor
