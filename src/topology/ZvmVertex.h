#pragma once

#include "objects/Vector.h"
#include "topology/WeldTable.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Zenthor {
namespace Objects {

// Key that welds corners into one output vertex: position, texture coordinate and whether the
// coordinate is present, compared exactly.
struct zvmvertex {
    Vector3<float> position;
    Vector2<float> texCoord;
    std::uint8_t hasTexCoord = 0;

    zvmvertex() = default;
    zvmvertex(const Vector3<float>& p, const Vector2<float>& uv, bool withUv)
        : position(p), texCoord(withUv ? uv : Vector2<float>()), hasTexCoord(withUv ? 1 : 0)
    {
    }

    bool operator<(const zvmvertex& o) const
    {
        if (position < o.position) return true;
        if (position > o.position) return false;
        if (hasTexCoord != o.hasTexCoord) return hasTexCoord < o.hasTexCoord;
        return texCoord < o.texCoord;
    }
};

// Hashing (the welding key's: +0 and -0 are one value) and equality that agree with the exact
// orders above, for hash maps that weld as the ordered ones do.
struct ExactKey {
    std::size_t operator()(const Vector3<float>& p) const
    {
        return Topology::WeldKeyHash()(Topology::WeldKey(p, Vector2<float>(), false));
    }
    std::size_t operator()(const zvmvertex& v) const
    {
        return Topology::WeldKeyHash()(Topology::WeldKey(v.position, v.texCoord, v.hasTexCoord != 0));
    }
    bool operator()(const Vector3<float>& a, const Vector3<float>& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
    bool operator()(const zvmvertex& a, const zvmvertex& b) const
    {
        return (*this)(a.position, b.position) && a.hasTexCoord == b.hasTexCoord && a.texCoord.x == b.texCoord.x &&
               a.texCoord.y == b.texCoord.y;
    }
};

// An index for each key, keys compared exactly (ExactKey): open addressing in one table, no
// allocation per key. An erased key leaves a stone that lookups pass over.
template <class Key>
class ExactIndexTable {
public:
    explicit ExactIndexTable(std::size_t expected = 0) { Reserve(expected); }

    // Room for this many keys without growing.
    void Reserve(std::size_t keys)
    {
        std::size_t size = m_slots.empty() ? 64 : m_slots.size();
        while (3 * size < 4 * keys + 4) {
            size *= 2;
        }
        if (size != m_slots.size()) {
            rebuild(size);
        }
    }

    // Where key's index is kept, valid until the next insert; a new key's (`added` set) holds 0.
    unsigned int& Slot(const Key& key, bool& added) { return Slot(key, Hash(key), added); }
    // The same with the key's Hash, worked out beforehand: a run of keys hashed first and then
    // looked up keeps several slot loads under way at once.
    unsigned int& Slot(const Key& key, std::size_t hash, bool& added)
    {
        if (4 * (m_used + 1) > 3 * m_slots.size()) {
            rebuild(2 * m_slots.size());
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Entry& slot = m_slots[at];
            if (slot.state == Empty) {
                slot.key = key;
                slot.index = 0;
                slot.state = Full;
                ++m_used;
                added = true;
                return slot.index;
            }
            if (slot.state == Full && ExactKey()(slot.key, key)) {
                added = false;
                return slot.index;
            }
        }
    }

    static std::size_t Hash(const Key& key) { return ExactKey()(key); }
    // Starts loading the first slot of a key with this hash, for a lookup shortly after.
    void Prefetch(std::size_t hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }

    void Erase(const Key& key)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = Hash(key) & mask; m_slots[at].state != Empty; at = (at + 1) & mask) {
            if (m_slots[at].state == Full && ExactKey()(m_slots[at].key, key)) {
                m_slots[at].state = Stone;
                return;
            }
        }
    }

    // Keys held, with the stones of erased ones.
    std::size_t Size() const { return m_used; }

    // Empty again, its memory given back.
    void Clear()
    {
        std::vector<Entry>().swap(m_slots);
        m_used = 0;
        rebuild(64);
    }

private:
    enum : unsigned char { Empty, Full, Stone };
    struct Entry {
        Key key{};
        unsigned int index = 0;
        unsigned char state = Empty;
    };
    void rebuild(std::size_t size)
    {
        std::vector<Entry> old(size);
        old.swap(m_slots);
        m_used = 0;
        const std::size_t mask = m_slots.size() - 1;
        for (const Entry& slot : old) {
            if (slot.state != Full) {
                continue;
            }
            std::size_t at = Hash(slot.key) & mask;
            while (m_slots[at].state != Empty) {
                at = (at + 1) & mask;
            }
            m_slots[at] = slot;
            ++m_used;
        }
    }

    std::vector<Entry> m_slots;
    std::size_t m_used = 0; // full slots and stones
};

} // namespace Objects
} // namespace Zenthor
