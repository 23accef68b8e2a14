#pragma once

#include "objects/Vector.h"
#include "common/HugePages.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Zenthor {
namespace Topology {

// A welding key as bits: negative zero becomes zero, so equal finite values give equal bits.
struct WeldKey {
    std::uint32_t bits[5];
    std::uint8_t hasTexCoord;

    WeldKey() : bits{0, 0, 0, 0, 0}, hasTexCoord(0) {}
    WeldKey(const Objects::Vector3<float>& p, const Objects::Vector2<float>& uv, bool withUv) : hasTexCoord(withUv ? 1 : 0)
    {
        const float values[5] = {p.x, p.y, p.z, withUv ? uv.x : 0.0f, withUv ? uv.y : 0.0f};
        for (int i = 0; i < 5; ++i) {
            const float value = values[i] + 0.0f;
            std::memcpy(&bits[i], &value, sizeof(float));
        }
    }
    bool operator==(const WeldKey& o) const
    {
        return hasTexCoord == o.hasTexCoord && std::memcmp(bits, o.bits, sizeof(bits)) == 0;
    }
};

struct WeldKeyHash {
    static std::uint64_t mix(std::uint64_t x)
    {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    std::size_t operator()(const WeldKey& key) const
    {
        const std::uint64_t words[3] = {std::uint64_t(key.bits[0]) | (std::uint64_t(key.bits[1]) << 32),
                                        std::uint64_t(key.bits[2]) | (std::uint64_t(key.bits[3]) << 32),
                                        std::uint64_t(key.bits[4]) | (std::uint64_t(key.hasTexCoord) << 32)};
        std::uint64_t h = 0;
        for (std::uint64_t w : words) {
            h = mix(h ^ w);
        }
        return std::size_t(h);
    }
};

// Open-addressing table of output vertex indices (plus one; zero marks a free slot). Keys are not
// stored: a slot's key is rebuilt from the vertex already written to the target, which keeps the
// table small. It is made for a known number of keys and never grows.
class WeldTable {
public:
    explicit WeldTable(std::size_t count) : m_slots(count > 0 ? SlotsFor(count) : 0, 0), m_mask(SlotsFor(count) - 1) {}
    // The output index already stored for an equal key, or `index` after claiming a slot for it
    // (`fresh` true); `keyOf` rebuilds the key of a stored output index.
    template <typename KeyOf>
    unsigned int insert(const WeldKey& key, unsigned int index, bool& fresh, const KeyOf& keyOf)
    {
        std::size_t at = WeldKeyHash()(key) & m_mask;
        for (;;) {
            std::uint32_t& entry = m_slots[at];
            if (entry == 0) {
                entry = index + 1;
                fresh = true;
                return index;
            }
            if (keyOf(entry - 1) == key) {
                fresh = false;
                return entry - 1;
            }
            at = (at + 1) & m_mask;
        }
    }

private:
    static std::size_t SlotsFor(std::size_t count)
    {
        std::size_t size = 16;
        while (size < count * 2) {
            size *= 2;
        }
        return size;
    }

    Quarvel::Dorimund::Common::HugePages::Array<std::uint32_t> m_slots;
    std::size_t m_mask = 0;
};

} // namespace Topology
} // namespace Zenthor
