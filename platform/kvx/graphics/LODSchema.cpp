#include "platform/kvx/graphics/LODSchema.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace KVX {
namespace Graphics {

ALODMapSchema::ALODMapSchema() : mLevels{0, 1} {}

void ALODMapSchema::AddLOD(int level)
{
    std::unique_lock<std::shared_mutex> lock(mLock);
    mLevels.insert(level);
}

bool ALODMapSchema::HasLOD(int level) const
{
    std::shared_lock<std::shared_mutex> lock(mLock);
    return mLevels.count(level) != 0;
}

void ALODMapSchema::ForceBestLOD(bool force)
{
    std::unique_lock<std::shared_mutex> lock(mLock);
    mForceBest = force;
}

bool ALODMapSchema::ForceBestLOD() const
{
    std::shared_lock<std::shared_mutex> lock(mLock);
    return mForceBest;
}

int ALODMapSchema::BestLOD() const
{
    std::shared_lock<std::shared_mutex> lock(mLock);
    return mLevels.empty() ? 0 : *mLevels.rbegin();
}

int ALODMapSchema::operator()(int requested) const
{
    std::shared_lock<std::shared_mutex> lock(mLock);
    if (mLevels.empty())
        return 0;
    if (!mForceBest) {
        auto it = mLevels.lower_bound(requested);
        if (it != mLevels.end())
            return *it;
    }
    return *mLevels.rbegin();
}

int PixelBasedLODStrategy::LevelForPixels(double pixels) const
{
    if (std::isnan(pixels) || !(pixels > 0.0))
        return mMinLOD;
    if (!(mFullPixels > 0.0) || pixels >= mFullPixels)
        return mMaxLOD;
    const double halvings = std::ceil(std::log2(mFullPixels / pixels) - 1e-9);
    const double level = double(mMaxLOD) - halvings;
    return level < mMinLOD ? mMinLOD : int(level);
}

double PixelBasedLODStrategy::ProjectedDiameter(double radius, double depth, double fovY, double viewportHeight,
                                                double orthoHeight)
{
    if (!(radius > 0.0) || !(viewportHeight > 0.0))
        return 0.0;
    if (orthoHeight > 0.0)
        return 2.0 * radius / orthoHeight * viewportHeight;
    if (!(depth > radius))
        return std::numeric_limits<double>::infinity();
    const double t = std::tan(fovY * 0.5);
    if (!(t > 0.0))
        return 0.0;
    return radius / (depth * t) * viewportHeight;
}

int PixelBasedLODStrategy::LevelForError(const LevelError* levels, std::size_t count, double pixelsPerUnit) const
{
    if (!levels || count == 0)
        return mMaxLOD;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const LevelError& l = levels[i];
        // A level without error draws what the full resolution does, at any distance.
        if (l.error <= 0.0 && !std::isnan(l.error))
            return l.level;
        if (!(pixelsPerUnit < std::numeric_limits<double>::infinity()))
            continue;
        if (l.error * pixelsPerUnit <= mPixelError)
            return l.level;
    }
    return levels[count - 1].level;
}

double PixelBasedLODStrategy::PixelsPerUnit(double depth, double fovY, double viewportHeight, double orthoHeight)
{
    if (!(viewportHeight > 0.0))
        return 0.0;
    if (orthoHeight > 0.0)
        return viewportHeight / orthoHeight;
    if (!(depth > 0.0))
        return std::numeric_limits<double>::infinity();
    const double t = std::tan(fovY * 0.5);
    if (!(t > 0.0))
        return 0.0;
    return viewportHeight / (2.0 * depth * t);
}

} // namespace Graphics
} // namespace KVX
