// Per-texel accumulation buffers of the map baking: atomic sums, averaging, hole padding,
// the displacement range and the 8-bit encodings of the baked maps.
#pragma once

#include "topology/ZvmOMTopology.h"

// TBB before Qt: Qt's emit keyword clashes with a TBB name.
#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/concurrent_vector.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <QImage>

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace Zenthor {
namespace Graphics {

// One texel's running sums; count 0 marks an empty texel.
template <class T>
struct BufferData {
    std::atomic<T> first{T(0)};
    std::atomic<T> second{T(0)};
    std::atomic<T> third{T(0)};
    std::atomic<int> count{0};

    BufferData() = default;
    BufferData(const BufferData& o) { *this = o; }
    BufferData& operator=(const BufferData& o)
    {
        first.store(o.first.load(std::memory_order_relaxed), std::memory_order_relaxed);
        second.store(o.second.load(std::memory_order_relaxed), std::memory_order_relaxed);
        third.store(o.third.load(std::memory_order_relaxed), std::memory_order_relaxed);
        count.store(o.count.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    // Always inlined: the bake's inner loop adds here, and an out-of-line copy could be taken
    // from another module built with other options.
    __attribute__((always_inline)) static void AtomicAdd(std::atomic<T>& target, T value)
    {
        T seen = target.load(std::memory_order_relaxed);
        while (!target.compare_exchange_weak(seen, seen + value, std::memory_order_relaxed))
            ;
    }
    // Adds one contribution of count n to the three sums.
    __attribute__((always_inline)) void Add(T a, T b, T c, int n)
    {
        AtomicAdd(first, a);
        AtomicAdd(second, b);
        AtomicAdd(third, c);
        count.fetch_add(n, std::memory_order_relaxed);
    }
};

typedef BufferData<float> TexelData;

// A fixed number of texels in one block, sized by SizeBuffer; indexing is a plain offset.
class TexelBuffer {
public:
    TexelBuffer() = default;
    explicit TexelBuffer(std::size_t n) : mTexels(n ? new TexelData[n] : nullptr), mSize(n) {}
    TexelBuffer(TexelBuffer&& o) noexcept : mTexels(std::move(o.mTexels)), mSize(o.mSize) { o.mSize = 0; }
    TexelBuffer& operator=(TexelBuffer&& o) noexcept
    {
        TexelBuffer(std::move(o)).swap(*this);
        return *this;
    }
    void swap(TexelBuffer& o) noexcept
    {
        mTexels.swap(o.mTexels);
        std::swap(mSize, o.mSize);
    }

    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    TexelData& operator[](std::size_t i) { return mTexels[i]; }
    const TexelData& operator[](std::size_t i) const { return mTexels[i]; }
    TexelData* begin() { return mTexels.get(); }
    TexelData* end() { return mTexels.get() + mSize; }
    const TexelData* begin() const { return mTexels.get(); }
    const TexelData* end() const { return mTexels.get() + mSize; }

private:
    std::unique_ptr<TexelData[]> mTexels;
    std::size_t mSize = 0;
};

// The four buffers of one atlas.
struct TexelBufferSet {
    TexelBuffer diffuse;
    TexelBuffer normal;
    TexelBuffer displacement;
    TexelBuffer occlusion;
};

enum class EMapEncoding { Colour, Normal, Displacement };

// width × height zero texels (the previous content is dropped).
void SizeBuffer(TexelBuffer& buffer, int width, int height);
// Releases every texel of the buffer.
void FreeBuffer(TexelBuffer& buffer);
// Means of the accumulated contributions (count 1 afterwards); with normal, empty texels
// read (0, 0, 1).
void AverageBuffer(TexelBuffer& buffer, int width, int height, bool normal);
// Grows the filled texels outward by one texel per pass, each new texel the mean of its
// filled neighbours above, below, left and right.
void PadImage(TexelBuffer& buffer, int width, int height, int passes);
// Marks 1 on the texels of a width × height picture that scaling it to size with
// Qt::FastTransformation picks; empty when they cannot be told (every texel counts then).
std::vector<unsigned char> FastScaleSources(int width, int height, const QSize& size);
// Marks 2 on the unmarked texels within passes steps (up, down, left, right) of a texel
// marked 1 that is empty in one of the buffers: PadImage fills that texel from them. False
// when it marks none.
bool MarkPaddingSources(std::vector<unsigned char>& marks, int width, int height, int passes,
                        const std::vector<const TexelBuffer*>& buffers);
// Largest absolute first sum; 0 for an empty or all-zero buffer.
float DisplacementRange(const TexelBuffer& buffer);
// A bake-size ARGB32 picture of the buffer; range is the displacement range D.
QImage EncodeMap(const TexelBuffer& buffer, int width, int height, EMapEncoding encoding, float range = 0.0f);
// Black and white checkerboard of cells of width / 170 texels, black at the origin.
QImage PlaceholderCheckerboard(int width, int height);
// Gives every vertex sharing a position with others the mean displacement of their texels.
void SeamVertexDisplacementMerge(Topology::ZvmOMTopology* mesh, TexelBuffer& buffer, int width, int height);

} // namespace Graphics
} // namespace Zenthor
