#pragma once
// Regular grid of cells over a box; each cell maps exact points to values under a spin
// mutex of its own, so that concurrent writers rarely meet.

#include <tbb/spin_mutex.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Zenthor
{
namespace Topology
{

template <typename Point, typename Value, typename Map = std::map<Point, Value>>
class ZvmPointTable
{
public:
    ZvmPointTable(const std::array<double, 3>& minimum, const std::array<double, 3>& maximum, int nx, int ny, int nz)
        : mCount{std::max(1, nx), std::max(1, ny), std::max(1, nz)}
    {
        for (int a = 0; a < 3; ++a)
        {
            mOrigin[a] = minimum[a];
            const double extent = maximum[a] - minimum[a];
            // A flat (or inverted) box sends every point to cell 0 on that axis.
            mScale[a] = extent > 0.0 ? double(mCount[a] - 1) / extent : 0.0;
        }
        const size_t cells = size_t(mCount[0]) * mCount[1] * mCount[2];
        mLocks.reset(new tbb::spin_mutex[cells]);
        mCells.resize(cells);
    }

    int cellCount(int axis) const { return mCount[axis]; }

    // Cell index on one axis of a coordinate, clamped into the grid.
    int cellIndex(int axis, double coordinate) const
    {
        const double scaled = (coordinate - mOrigin[axis]) * mScale[axis];
        if (!(scaled >= 0.0)) // negative or not a number
            return 0;
        if (scaled >= double(mCount[axis]))
            return mCount[axis] - 1;
        const int i = int(std::trunc(scaled));
        return i >= mCount[axis] ? mCount[axis] - 1 : i;
    }

    size_t cellOf(double x, double y, double z) const
    {
        return flat(cellIndex(0, x), cellIndex(1, y), cellIndex(2, z));
    }

    size_t flat(int i, int j, int k) const { return (size_t(i) * mCount[1] + j) * mCount[2] + k; }

    // Runs f(value) on the entry of the point (created when missing) under the cell's lock.
    template <typename F>
    void update(const Point& p, double x, double y, double z, F&& f)
    {
        const size_t cell = cellOf(x, y, z);
        tbb::spin_mutex::scoped_lock lock(mLocks[cell]);
        f(mCells[cell][p]);
    }

    // Unlocked access for readers that own the cell (no concurrent writers).
    Map& cell(int i, int j, int k) { return mCells[flat(i, j, k)]; }
    const Map& cell(int i, int j, int k) const { return mCells[flat(i, j, k)]; }

private:
    int mCount[3];
    std::unique_ptr<tbb::spin_mutex[]> mLocks;
    std::vector<Map> mCells;
    double mScale[3];
    double mOrigin[3];
};

} // namespace Topology
} // namespace Zenthor
