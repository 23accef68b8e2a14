#pragma once
// Points bucketed into cubes of a size, for the points within a distance of a place.
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace LocalEngines {

// The points must be finite; places far out of range share the cubes at the range's ends.
class Buckets
{
public:
    Buckets(const std::vector<Eigen::Vector3d>& points, double size) : points_(points), size_(size)
    {
        for (std::size_t i = 0; i < points.size(); ++i)
            cells_[Key(Cell(points[i]))].push_back(i);
    }
    // Only the points of `subset` (indices into `points`).
    Buckets(const std::vector<Eigen::Vector3d>& points, double size, const std::vector<std::size_t>& subset)
        : points_(points), size_(size)
    {
        for (std::size_t i : subset)
            cells_[Key(Cell(points[i]))].push_back(i);
    }
    template <typename Visit> void Near(const Eigen::Vector3d& p, double radius, Visit visit) const
    {
        const Eigen::Vector3i low = Cell(p - Eigen::Vector3d::Constant(radius)), high = Cell(p + Eigen::Vector3d::Constant(radius));
        for (int x = low.x(); x <= high.x(); ++x)
            for (int y = low.y(); y <= high.y(); ++y)
                for (int z = low.z(); z <= high.z(); ++z) {
                    const auto found = cells_.find(Key({x, y, z}));
                    if (found == cells_.end())
                        continue;
                    for (std::size_t i : found->second)
                        if ((points_[i] - p).squaredNorm() <= radius * radius)
                            visit(i);
                }
    }

private:
    Eigen::Vector3i Cell(const Eigen::Vector3d& p) const
    {
        auto cell = [&](double v) { return static_cast<int>(std::floor(std::clamp(v / size_, -1e6, 1e6))); };
        return {cell(p.x()), cell(p.y()), cell(p.z())};
    }
    static std::uint64_t Key(const Eigen::Vector3i& c)
    {
        return (static_cast<std::uint64_t>(c.x() & 0x1fffff) << 42) | (static_cast<std::uint64_t>(c.y() & 0x1fffff) << 21)
               | static_cast<std::uint64_t>(c.z() & 0x1fffff);
    }
    const std::vector<Eigen::Vector3d>& points_;
    double size_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

} // namespace LocalEngines
