// Octree cell addresses (paths of child codes 1..8 from the root) and node addresses
// (a cell plus the node's UUID), with their binary stream forms.
#pragma once

#include "common/ZVUUID.h"
#include "objects/TypedList.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace Zenthor {
namespace Objects {

typedef Quarvel::Dorimund::Common::ZVUUID ZVUUID;

class OctreeCellAdress {
public:
    enum ECellFaceDir { FaceDir0 = 0, FaceDir1, FaceDir2, FaceDir3, FaceDir4, FaceDir5 };

    // Deepest path a stream may carry.
    static constexpr size_t kMaxStreamDepth = 255;
    // Code that marks a path that left the octree.
    static constexpr unsigned char kOutsideCode = 255;

    OctreeCellAdress();
    OctreeCellAdress(const OctreeCellAdress& other);
    OctreeCellAdress(OctreeCellAdress&& other) noexcept;
    OctreeCellAdress& operator=(const OctreeCellAdress& other);
    OctreeCellAdress& operator=(OctreeCellAdress&& other) noexcept;
    explicit OctreeCellAdress(long long packed);
    ~OctreeCellAdress();

    unsigned long long size() const;
    unsigned char at(int level) const;
    const unsigned char* data() const;
    void push_back(const unsigned char& code);
    void pop_back();
    void clear();
    void resize(size_t depth);
    void removeFromFront(size_t n);
    bool getNextChildcode(const OctreeCellAdress& upper, unsigned char& code) const;

    bool operator==(const OctreeCellAdress& other) const;
    bool isEqual(const OctreeCellAdress& other) const;
    bool isArrayEqual(const OctreeCellAdress& other) const;
    bool operator!=(const OctreeCellAdress& other) const;
    bool operator<(const OctreeCellAdress& other) const;

    // Packed decimal form: the codes as digits, the code below the root most significant;
    // 0 for the root, -1 deeper than 19 levels.
    operator long long() const;
    long long operator-(const OctreeCellAdress& other) const;
    OctreeCellAdress operator+(long long n) const;
    OctreeCellAdress operator-(long long n) const;
    OctreeCellAdress operator+(int n) const { return *this + (long long)n; }
    OctreeCellAdress operator-(int n) const { return *this - (long long)n; }

    OctreeCellAdress neighbor(ECellFaceDir direction) const;

private:
    // A path of up to kInPlace codes stands in the address itself; a deeper one on the heap.
    static constexpr std::uint32_t kInPlace = 16;
    unsigned char* codes() { return mHeap ? mHeap : mInPlace; }
    const unsigned char* codes() const { return mHeap ? mHeap : mInPlace; }
    // Room for n codes, the present ones kept.
    void reserve(size_t n);

    std::uint32_t mSize = 0, mCapacity = kInPlace;
    unsigned char* mHeap = nullptr;
    unsigned char mInPlace[kInPlace] = {};
};

extern const signed char CELL_INDEX_LOOKUP[8][3];

class OctreeNodeAddress {
public:
    OctreeNodeAddress();
    OctreeNodeAddress(const OctreeCellAdress& cell, const ZVUUID& id);
    OctreeNodeAddress(const OctreeNodeAddress& other) = default;
    OctreeNodeAddress& operator=(const OctreeNodeAddress& other) = default;

    bool operator==(const OctreeNodeAddress& other) const;
    bool operator!=(const OctreeNodeAddress& other) const;
    bool operator<(const OctreeNodeAddress& other) const;
    bool operator>(const OctreeNodeAddress& other) const;

    OctreeCellAdress cell;
    ZVUUID id;
};

// Binary forms: signed 32-bit depth then one byte per code; a node address adds the
// UUID's 16 bytes. A negative or oversized depth fails the stream and leaves the root.
std::ostream& operator<<(std::ostream& out, const OctreeCellAdress& address);
std::istream& operator>>(std::istream& in, OctreeCellAdress& address);
std::ostream& operator<<(std::ostream& out, const OctreeNodeAddress& address);
std::istream& operator>>(std::istream& in, OctreeNodeAddress& address);

// UUID byte form helpers shared by the stream readers.
void writeUUID(std::ostream& out, const ZVUUID& id);
bool readUUID(std::istream& in, ZVUUID& id);

ZVM_DECLARE_LIST(OctreeCellAdressList, OctreeCellAdress);
ZVM_DECLARE_LIST(OctreeNodeAddressList, OctreeNodeAddress);

} // namespace Objects
} // namespace Zenthor
