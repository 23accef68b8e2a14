// Dense voxel grids of the volume tools and the resin slicer, and the plain triangle
// record that the voxelisers read. Cell (x, y, z) has the linear index
// z + dimZ * (x + dimX * y), computed in 64 bits; z runs fastest, then x, then y.
#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zenthor {
namespace Graphics {

namespace VolumeDetail {
// Cell count of a grid; throws std::bad_alloc for negative or unaddressable sizes, so
// that creators treat them like any other allocation failure.
inline std::uint64_t CellCount(std::int64_t x, std::int64_t y, std::int64_t z)
{
    if (x < 0 || y < 0 || z < 0)
        throw std::bad_alloc();
    const unsigned __int128 n = static_cast<unsigned __int128>(x) * static_cast<unsigned __int128>(y) *
                                static_cast<unsigned __int128>(z);
    if (n > (static_cast<unsigned __int128>(1) << 46))
        throw std::bad_alloc();
    return static_cast<std::uint64_t>(n);
}
} // namespace VolumeDetail

// One cell per element (char codes or int labels), all zero at creation. Reads and
// writes of single cells are atomic so that parallel loops may share a grid.
template <typename T>
struct ZvmVolume {
    std::int32_t dimX = 0;
    std::int32_t dimY = 0;
    std::int32_t dimZ = 0;
    std::int32_t sliceSize = 0; // not maintained for char and int grids
    T* data = nullptr;

    ZvmVolume(int x, int y, int z) : dimX(x), dimY(y), dimZ(z)
    {
        const std::uint64_t n = VolumeDetail::CellCount(x, y, z);
        data = new T[n]();
    }
    ~ZvmVolume() { delete[] data; }
    ZvmVolume(const ZvmVolume&) = delete;
    ZvmVolume& operator=(const ZvmVolume&) = delete;

    std::int64_t cellIndex(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return z + std::int64_t(dimZ) * (x + std::int64_t(dimX) * y);
    }
    std::uint64_t cellCount() const { return std::uint64_t(dimX) * std::uint64_t(dimY) * std::uint64_t(dimZ); }
    T get(std::int64_t index) const { return __atomic_load_n(&data[index], __ATOMIC_RELAXED); }
    void put(std::int64_t index, T value) { __atomic_store_n(&data[index], value, __ATOMIC_RELAXED); }
    T at(int x, int y, int z) const { return get(cellIndex(x, y, z)); }
    void setAt(int x, int y, int z, T value) { put(cellIndex(x, y, z), value); }
};

// Packed bits: cell L is bit L mod 32 of word L / 32. A word may hold cells of two
// columns that different tasks handle, so every change is an atomic operation on its word.
template <>
struct ZvmVolume<bool> {
    std::int32_t dimX = 0;
    std::int32_t dimY = 0;
    std::int32_t dimZ = 0;
    std::int32_t sliceSize = 0; // dimX * dimZ: cells of one y-layer
    std::uint32_t* data = nullptr;

    ZvmVolume(int x, int y, int z)
        : dimX(x), dimY(y), dimZ(z), sliceSize(std::int32_t(std::int64_t(x) * std::int64_t(z)))
    {
        const std::uint64_t n = VolumeDetail::CellCount(x, y, z);
        data = new std::uint32_t[wordCount(n)]();
    }
    ~ZvmVolume() { delete[] data; }
    ZvmVolume(const ZvmVolume&) = delete;
    ZvmVolume& operator=(const ZvmVolume&) = delete;

    static std::uint64_t wordCount(std::uint64_t cells) { return (cells + 31) / 32; }
    std::uint64_t cellCount() const { return std::uint64_t(dimX) * std::uint64_t(dimY) * std::uint64_t(dimZ); }
    std::uint64_t words() const { return wordCount(cellCount()); }

    std::int64_t cellIndex(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return z + std::int64_t(dimZ) * (x + std::int64_t(dimX) * y);
    }
    bool testIndex(std::int64_t l) const
    {
        return (__atomic_load_n(&data[l >> 5], __ATOMIC_RELAXED) >> (l & 31)) & 1u;
    }
    void setIndex(std::int64_t l) { __atomic_fetch_or(&data[l >> 5], 1u << (l & 31), __ATOMIC_RELAXED); }
    void clearIndex(std::int64_t l) { __atomic_fetch_and(&data[l >> 5], ~(1u << (l & 31)), __ATOMIC_RELAXED); }
    void flipIndex(std::int64_t l) { __atomic_fetch_xor(&data[l >> 5], 1u << (l & 31), __ATOMIC_RELAXED); }

    bool test(int x, int y, int z) const { return testIndex(cellIndex(x, y, z)); }
    void set(int x, int y, int z) { setIndex(cellIndex(x, y, z)); }
    void clear(int x, int y, int z) { clearIndex(cellIndex(x, y, z)); }
    void flip(int x, int y, int z) { flipIndex(cellIndex(x, y, z)); }
};

typedef std::shared_ptr<ZvmVolume<bool>> BoolVolumePtr;
typedef std::shared_ptr<ZvmVolume<char>> CharVolumePtr;
typedef std::shared_ptr<ZvmVolume<int>> IntVolumePtr;

// Triangles of one octree cell in world coordinates.
struct MeshNode {
    std::vector<Eigen::Vector3f> positions;
    std::vector<Eigen::Vector3f> normals;     // left empty
    std::vector<std::uint64_t> attributes;    // left empty
    std::vector<std::uint32_t> indices;       // three per triangle
    std::string name;                         // left empty
};

// Volume of a triangle soup by the divergence theorem, in double precision. Vertices are
// welded on exact position across all added meshes; the sum is the enclosed volume only when
// every edge is run through as often in one direction as in the other (a closed surface).
class ClosedVolumeSum {
public:
    void add(const MeshNode& mesh);
    bool closed() const;
    double volume() const { return (sum < 0 ? -sum : sum) / 6.0; } // inside-out surfaces count alike
    bool empty() const { return triangles == 0; }

private:
    using Key = std::array<std::uint32_t, 3>; // the bits of a position
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    std::unordered_map<Key, std::uint32_t, KeyHash> weld; // position -> vertex
    std::unordered_map<std::uint64_t, std::int32_t> edges; // (low, high) -> uses low->high minus high->low
    double sum = 0.0;
    std::uint64_t triangles = 0;
    bool broken = false; // an index out of range or more vertices than the keys hold
};

// A new grid of the same size holding the same cells.
std::shared_ptr<ZvmVolume<bool>> clone(std::shared_ptr<ZvmVolume<bool>> volume);

} // namespace Graphics
} // namespace Zenthor
