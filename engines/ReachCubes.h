#pragma once
// Cubes around points that answer at once most questions of whether a place lies within a
// distance of one of them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>

namespace LocalEngines {

// Mapped pages of zeros, outside the heap. None until mapped.
class MappedFlags
{
public:
    MappedFlags() = default;
    ~MappedFlags() { Unmap(); }
    MappedFlags(const MappedFlags&) = delete;
    MappedFlags& operator=(const MappedFlags&) = delete;
    bool Map(std::size_t count)
    {
        Unmap();
        void* at = mmap(nullptr, std::max<std::size_t>(count, 1), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            return false;
        mData = static_cast<unsigned char*>(at);
        mSize = std::max<std::size_t>(count, 1);
        return true;
    }
    void Unmap()
    {
        if (mData)
            munmap(mData, mSize);
        mData = nullptr;
        mSize = 0;
    }
    unsigned char* Data() const { return mData; }

private:
    std::size_t mSize = 0;
    unsigned char* mData = nullptr;
};

enum class Reach { Within, Beyond, Unsure };

// The least and the greatest coordinates of the places along each axis.
template <typename Places, typename Xyz> void BoundsOf(const Places& places, Xyz xyz, double low[3], double high[3])
{
    for (int k = 0; k < 3; ++k) {
        low[k] = INFINITY;
        high[k] = -INFINITY;
    }
    for (const auto& p : places)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], double(xyz(p, k)));
            high[k] = std::max(high[k], double(xyz(p, k)));
        }
}

// Whether any of the points lies within `reach` of a place, answered by cubes where they can: a
// place in a cube beside one that holds a point lies within reach of it, one whose cubes around it
// within the reach hold none lies beyond it; the rest, and every place when the points spread too
// far for the cubes, are Unsure.
class ReachCubes
{
public:
    // `xyz(place, k)`: coordinate k of a place of `places`; all finite.
    template <typename Places, typename Xyz> ReachCubes(const Places& places, Xyz xyz, double reach)
    {
        if (places.empty() || !(reach > 0) || !std::isfinite(reach))
            return;
        double low[3], high[3];
        BoundsOf(places, xyz, low, high);
        // Cubes of a quarter of the reach, larger where the places spread too far for them.
        const double spread[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
        if (!(std::isfinite(spread[0]) && std::isfinite(spread[1]) && std::isfinite(spread[2])))
            return;
        mSide = reach / 4;
        const double limit = double(std::size_t(1) << 25);
        for (int pass = 0; pass < 64; ++pass) {
            double cubes = 1;
            for (int k = 0; k < 3; ++k)
                cubes *= (spread[k] + 2 * reach) / mSide + 16;
            if (cubes <= limit)
                break;
            mSide *= 1.25;
        }
        // A place within a cube of one holding a point along every axis is within reach of it
        // (the cubes' diagonal together below the reach); one farther than `far` cubes along an
        // axis from every held cube is beyond it. The thousandths leave room for rounding.
        const double ratio = reach / mSide;
        const std::int64_t sure = static_cast<std::int64_t>(std::floor(ratio * 0.999 / std::sqrt(3.0) - 1));
        const std::int64_t far = static_cast<std::int64_t>(std::floor(ratio * 1.001)) + 1;
        const double margin = (far + 2) * mSide;
        for (int k = 0; k < 3; ++k)
            mLow[k] = low[k] - margin;
        std::size_t cubes = 1;
        for (int k = 0; k < 3; ++k) {
            const double count = std::ceil((spread[k] + 2 * margin) / mSide) + 1;
            if (!(count > 0 && count < 1e6))
                return;
            mCount[k] = static_cast<std::int64_t>(count);
            cubes *= static_cast<std::size_t>(count);
        }
        if (!(cubes <= 2 * limit))
            return;
        MappedFlags held, surely;
        if (!held.Map(cubes) || !surely.Map(cubes) || !mAnswers.Map(cubes))
            return;
        for (const auto& p : places) {
            std::int64_t c[3];
            if (!CubeOf(xyz(p, 0), xyz(p, 1), xyz(p, 2), c))
                return;
            held.Data()[Index(c)] = 1;
        }
        if ((sure >= 0 && !Spread(held.Data(), surely.Data(), sure)) || !Spread(held.Data(), mAnswers.Data(), far))
            return;
        // One flag a cube: 2 within, 1 unsure, 0 beyond (a cube within is one within the far
        // window too).
        unsigned char* answer = mAnswers.Data();
        for (std::size_t i = 0; i < cubes; ++i)
            answer[i] = static_cast<unsigned char>(surely.Data()[i] ? 2 : answer[i]);
        mAnswered = true;
    }

    Reach At(double x, double y, double z) const
    {
        if (!mAnswered)
            return Reach::Unsure;
        std::int64_t c[3];
        // Outside the cubes, which reach past every point by more than the reach.
        if (!CubeOf(x, y, z, c))
            return Reach::Beyond;
        const unsigned char answer = mAnswers.Data()[Index(c)];
        return answer == 2 ? Reach::Within : answer == 1 ? Reach::Unsure : Reach::Beyond;
    }

private:
    bool CubeOf(double x, double y, double z, std::int64_t c[3]) const
    {
        const double v[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            const double at = std::floor((v[k] - mLow[k]) / mSide);
            if (!(at >= 0 && at < static_cast<double>(mCount[k])))
                return false;
            c[k] = static_cast<std::int64_t>(at);
        }
        return true;
    }
    std::size_t Index(const std::int64_t c[3]) const
    {
        return static_cast<std::size_t>((c[0] * mCount[1] + c[1]) * mCount[2] + c[2]);
    }
    // `to`: the cubes with one of `from` within `radius` cubes along every axis; false when there
    // is no room to work in.
    bool Spread(const unsigned char* from, unsigned char* to, std::int64_t radius) const
    {
        const std::size_t cubes = static_cast<std::size_t>(mCount[0] * mCount[1] * mCount[2]);
        std::copy(from, from + cubes, to);
        MappedFlags row;
        if (!row.Map(static_cast<std::size_t>(std::max({mCount[0], mCount[1], mCount[2]}))))
            return false;
        unsigned char* line = row.Data();
        for (int axis = 0; axis < 3; ++axis) {
            const std::int64_t n = mCount[axis];
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            std::int64_t c[3];
            for (c[a] = 0; c[a] < mCount[a]; ++c[a])
                for (c[b] = 0; c[b] < mCount[b]; ++c[b]) {
                    for (c[axis] = 0; c[axis] < n; ++c[axis])
                        line[static_cast<std::size_t>(c[axis])] = to[Index(c)];
                    // The flagged cubes within the window, counted as it slides.
                    std::int64_t within = 0;
                    for (std::int64_t d = 0; d < std::min(n, radius); ++d)
                        within += line[static_cast<std::size_t>(d)];
                    for (c[axis] = 0; c[axis] < n; ++c[axis]) {
                        if (c[axis] + radius < n)
                            within += line[static_cast<std::size_t>(c[axis] + radius)];
                        if (c[axis] - radius - 1 >= 0)
                            within -= line[static_cast<std::size_t>(c[axis] - radius - 1)];
                        to[Index(c)] = within > 0;
                    }
                }
        }
        return true;
    }

    double mSide = 0;
    std::array<double, 3> mLow{};
    std::int64_t mCount[3] = {0, 0, 0};
    MappedFlags mAnswers; // of each cube, once answered
    bool mAnswered = false;
};

// The points in cubes of about half the reach, each cube with the box its points span, for
// whether any point lies within the reach of a place, measured as the search tree's sphere
// measures it: the squares of the differences summed in the order of the axes, against the
// reach squared, a point at the reach within it. A box is passed over only when its nearest
// place, measured alike, lies beyond: no point in it can lie nearer.
class ReachPoints
{
public:
    // `xyz(place, k)`: coordinate k of a place of `places`; all finite. Unbuilt when the points
    // spread too far for cubes or the reach is not a length.
    template <typename Places, typename Xyz> ReachPoints(const Places& places, Xyz xyz, double reach) : mReach(reach)
    {
        if (!(reach > 0) || !std::isfinite(reach))
            return;
        if (places.empty()) {
            mBuilt = true;
            return;
        }
        double low[3], high[3];
        BoundsOf(places, xyz, low, high);
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(high[k] - low[k]))
                return;
        mSide = reach / 2;
        for (int pass = 0;; ++pass) {
            double cubes = 1;
            for (int k = 0; k < 3; ++k)
                cubes *= std::floor((high[k] - low[k]) / mSide) + 1;
            if (cubes <= double(std::size_t(1) << 21))
                break;
            if (pass == 2000)
                return;
            mSide *= 1.25;
        }
        for (int k = 0; k < 3; ++k) {
            mLow[k] = low[k];
            mCount[k] = static_cast<std::int64_t>(std::floor((high[k] - low[k]) / mSide)) + 1;
        }
        mSlot.assign(static_cast<std::size_t>(mCount[0] * mCount[1] * mCount[2]), -1);
        // The points sorted by cube, each cube's run after the one before.
        std::vector<std::pair<std::size_t, std::array<double, 3>>> sorted;
        sorted.reserve(places.size());
        for (const auto& p : places) {
            const std::array<double, 3> at{double(xyz(p, 0)), double(xyz(p, 1)), double(xyz(p, 2))};
            std::int64_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = CellAlong(k, at[static_cast<std::size_t>(k)]);
            sorted.push_back({Index(c), at});
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        mPoints.reserve(sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const std::array<double, 3>& at = sorted[i].second;
            if (i == 0 || sorted[i].first != sorted[i - 1].first) {
                mSlot[sorted[i].first] = static_cast<std::int32_t>(mBoxes.size());
                mStarts.push_back(static_cast<std::uint32_t>(i));
                mBoxes.push_back({at, at});
            }
            Box& box = mBoxes.back();
            for (std::size_t k = 0; k < 3; ++k) {
                box.low[k] = std::min(box.low[k], at[k]);
                box.high[k] = std::max(box.high[k], at[k]);
            }
            mPoints.push_back(at);
        }
        mStarts.push_back(static_cast<std::uint32_t>(mPoints.size()));
        mBuilt = mPoints.size() == places.size() && places.size() < std::size_t(1) << 31;
    }

    bool Built() const { return mBuilt; }

    // Whether any point lies within the reach of the place; false when unbuilt. The point last
    // found is tried first (places asked one after another lie near each other): not to be
    // asked on several threads at once.
    bool Any(double x, double y, double z) const
    {
        if (!mBuilt || mPoints.empty())
            return false;
        const double c[3] = {x, y, z};
        const double squared = mReach * mReach;
        if (mLast < mPoints.size() && Within(mPoints[mLast], c, squared))
            return true;
        // The cubes of every point within the reach along each axis, with room for rounding.
        std::int64_t from[3], to[3];
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(c[k]))
                return false;
            const double margin = 1e-7 * mReach + 1e-15 * (std::abs(c[k]) + std::abs(mLow[k]) + mReach);
            const double first = std::floor((c[k] - mReach - margin - mLow[k]) / mSide);
            const double last = std::floor((c[k] + mReach + margin - mLow[k]) / mSide);
            if (!(first < static_cast<double>(mCount[k])) || !(last >= 0))
                return false;
            from[k] = first < 0 ? 0 : static_cast<std::int64_t>(first);
            to[k] = std::min(mCount[k] - 1, static_cast<std::int64_t>(last));
        }
        // The place's own cube first: any point in it lies within the reach.
        std::int64_t own[3];
        for (int k = 0; k < 3; ++k)
            own[k] = CellAlong(k, c[k]);
        if (AnyInCube(own, c, squared))
            return true;
        std::int64_t cell[3];
        for (cell[0] = from[0]; cell[0] <= to[0]; ++cell[0])
            for (cell[1] = from[1]; cell[1] <= to[1]; ++cell[1])
                for (cell[2] = from[2]; cell[2] <= to[2]; ++cell[2])
                    if ((cell[0] != own[0] || cell[1] != own[1] || cell[2] != own[2]) && AnyInCube(cell, c, squared))
                        return true;
        return false;
    }

private:
    struct Box
    {
        std::array<double, 3> low, high;
    };
    bool AnyInCube(const std::int64_t cell[3], const double c[3], double squared) const
    {
        const std::int32_t slot = mSlot[Index(cell)];
        if (slot < 0)
            return false;
        const Box& box = mBoxes[static_cast<std::size_t>(slot)];
        double d = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            if (c[k] < box.low[k])
                d += (box.low[k] - c[k]) * (box.low[k] - c[k]);
            else if (c[k] > box.high[k])
                d += (c[k] - box.high[k]) * (c[k] - box.high[k]);
        }
        if (!(d <= squared))
            return false;
        const std::size_t end = mStarts[static_cast<std::size_t>(slot) + 1];
        for (std::size_t i = mStarts[static_cast<std::size_t>(slot)]; i < end; ++i)
            if (Within(mPoints[i], c, squared)) {
                mLast = i;
                return true;
            }
        return false;
    }
    static bool Within(const std::array<double, 3>& p, const double c[3], double squared)
    {
        double e = 0;
        e += (c[0] - p[0]) * (c[0] - p[0]);
        e += (c[1] - p[1]) * (c[1] - p[1]);
        e += (c[2] - p[2]) * (c[2] - p[2]);
        return e <= squared;
    }
    std::int64_t CellAlong(int k, double v) const
    {
        const double at = std::floor((v - mLow[k]) / mSide);
        return std::clamp(static_cast<std::int64_t>(std::clamp(at, 0.0, 1e12)), std::int64_t(0), mCount[k] - 1);
    }
    std::size_t Index(const std::int64_t c[3]) const
    {
        return static_cast<std::size_t>((c[0] * mCount[1] + c[1]) * mCount[2] + c[2]);
    }

    double mReach = 0;
    double mSide = 0;
    std::array<double, 3> mLow{};
    std::int64_t mCount[3] = {0, 0, 0};
    bool mBuilt = false;
    std::vector<std::int32_t> mSlot;      // of each cube in the boxes, or -1 for none
    std::vector<std::uint32_t> mStarts;   // of each box's points, and their end
    std::vector<Box> mBoxes;
    std::vector<std::array<double, 3>> mPoints;
    mutable std::size_t mLast = 0; // of the point last found
};

} // namespace LocalEngines
