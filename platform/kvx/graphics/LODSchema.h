// Choice of a level of detail: a strategy turns a cell's size on screen into a
// requested level (2 coarsest .. 15 full resolution), a map schema says which level
// the cell has for that request.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"

#include <cstddef>
#include <set>
#include <shared_mutex>

namespace KVX {
namespace Graphics {

constexpr int mMinLOD = 2;
constexpr int mMaxLOD = 15;

class ILODMapSchema : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(ILODMapSchema, Objects::ARefCounted)
public:
    // The level that serves a request.
    virtual int operator()(int requested) const = 0;
};

// Levels held in a set (0 and 1 from the start); a request gets the smallest held level
// at or above it, else the largest; forced, always the largest.
class ALODMapSchema : public ILODMapSchema {
    KVX_DECLARE_INTERFACE(ALODMapSchema, ILODMapSchema)
public:
    ALODMapSchema();
    void AddLOD(int level);
    bool HasLOD(int level) const;
    void ForceBestLOD(bool force);
    bool ForceBestLOD() const;
    int BestLOD() const;
    int operator()(int requested) const override;

private:
    mutable std::shared_mutex mLock;
    std::set<int> mLevels;
    bool mForceBest = false;
};

// Full resolution (15) when the cell covers fullResolutionPixels or more on screen; one
// level less for each halving of that size, never below 2. The size is the projected
// diameter of the cell's bounding sphere.
//
// A package's level L holds at least 12 * 4^L triangles (its coarsest, 2, half that), four times
// the level below, and its finest level is 15 whatever it holds. By default a cell of D pixels
// asks for the coarsest level of at least D * D triangles, one or more to a pixel of the square
// round its sphere: 12 * 4^L >= D^2, which this rule gives with sqrt(12) * 2^14 pixels for level 15.
class PixelBasedLODStrategy {
public:
    static constexpr double kDefaultFullResolutionPixels = 56755.840862417; // sqrt(12) * 2^14
    explicit PixelBasedLODStrategy(double fullResolutionPixels = kDefaultFullResolutionPixels)
        : mFullPixels(fullResolutionPixels)
    {
    }
    double FullResolutionPixels() const { return mFullPixels; }
    void SetFullResolutionPixels(double p) { mFullPixels = p; }

    int LevelForPixels(double pixels) const;
    // Diameter in pixels of a sphere of the radius at the view-space depth, for a perspective
    // projection of the vertical field of view over viewportHeight pixels; orthographic when
    // orthoHeight > 0 (world height seen over the viewport). Depth at or behind the eye: full size.
    static double ProjectedDiameter(double radius, double depth, double fovY, double viewportHeight,
                                    double orthoHeight = 0.0);
    int LevelForSphere(double radius, double depth, double fovY, double viewportHeight, double orthoHeight = 0.0) const
    {
        return LevelForPixels(ProjectedDiameter(radius, depth, fovY, viewportHeight, orthoHeight));
    }

    // Levels chosen by their error on screen: the coarsest level whose error (its surface's
    // distance from the full-resolution one, in model units) spans at most PixelError()
    // pixels; levels ascend, the finest last.
    struct LevelError {
        int level;
        double error; // model units; 0 for the full-resolution level
    };
    double PixelError() const { return mPixelError; }
    void SetPixelError(double pixels) { mPixelError = pixels; }
    // pixelsPerUnit: how many pixels one model unit spans where the cell lies nearest the eye
    // (infinite with the eye inside it). The finest level when none qualifies.
    int LevelForError(const LevelError* levels, std::size_t count, double pixelsPerUnit) const;
    // Pixels one unit spans at the view-space depth (perspective over the vertical field of
    // view, or orthographic when orthoHeight > 0); infinite at or behind the eye.
    static double PixelsPerUnit(double depth, double fovY, double viewportHeight, double orthoHeight = 0.0);

private:
    double mFullPixels;
    double mPixelError = 1.0;
};

} // namespace Graphics
} // namespace KVX
