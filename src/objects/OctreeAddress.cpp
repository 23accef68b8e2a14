#include "objects/OctreeAddress.h"
#include "objects/BinaryStream.h"
#include "objects/TypedListImpl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Zenthor {
namespace Objects {

const signed char CELL_INDEX_LOOKUP[8][3] = {
    {3, -5, 2}, {4, -6, -1}, {-1, -7, 4}, {-2, -8, -3},
    {7, 1, 6},  {8, 2, -5},  {-5, 3, 8},  {-6, 4, -7},
};

OctreeCellAdress::OctreeCellAdress() = default;

OctreeCellAdress::OctreeCellAdress(const OctreeCellAdress& other) { *this = other; }

OctreeCellAdress::OctreeCellAdress(OctreeCellAdress&& other) noexcept { *this = std::move(other); }

OctreeCellAdress& OctreeCellAdress::operator=(const OctreeCellAdress& other)
{
    if (this != &other) {
        reserve(other.mSize);
        std::memcpy(codes(), other.codes(), other.mSize);
        mSize = other.mSize;
    }
    return *this;
}

// The two paths change places, as the codes' owners did before.
OctreeCellAdress& OctreeCellAdress::operator=(OctreeCellAdress&& other) noexcept
{
    if (this == &other)
        return *this;
    unsigned char place[kInPlace];
    std::memcpy(place, mInPlace, kInPlace);
    std::memcpy(mInPlace, other.mInPlace, kInPlace);
    std::memcpy(other.mInPlace, place, kInPlace);
    std::swap(mHeap, other.mHeap);
    std::swap(mSize, other.mSize);
    std::swap(mCapacity, other.mCapacity);
    return *this;
}

OctreeCellAdress::OctreeCellAdress(long long v)
{
    if (v <= 0)
        return;
    while (v > 0) {
        const int digit = int(v % 10);
        if (digit == 9) {
            clear();
            return;
        }
        push_back(static_cast<unsigned char>(digit));
        v /= 10;
    }
    std::reverse(codes(), codes() + mSize);
}

OctreeCellAdress::~OctreeCellAdress() { delete[] mHeap; }

void OctreeCellAdress::reserve(size_t n)
{
    if (n <= mCapacity)
        return;
    const size_t capacity = std::max(n, 2 * size_t(mCapacity));
    auto* heap = new unsigned char[capacity];
    std::memcpy(heap, codes(), mSize);
    delete[] mHeap;
    mHeap = heap;
    mCapacity = std::uint32_t(capacity);
}

unsigned long long OctreeCellAdress::size() const { return mSize; }

unsigned char OctreeCellAdress::at(int level) const
{
    // Outside the path there is no code: answer 0 rather than read past it.
    if (level < 0 || std::uint32_t(level) >= mSize)
        return 0;
    return codes()[level];
}

const unsigned char* OctreeCellAdress::data() const { return codes(); }

void OctreeCellAdress::push_back(const unsigned char& code)
{
    const unsigned char c = code; // the code may stand in this path's own room
    reserve(size_t(mSize) + 1);
    codes()[mSize++] = c;
}

void OctreeCellAdress::pop_back()
{
    if (mSize > 0)
        --mSize;
}

void OctreeCellAdress::clear() { mSize = 0; }

void OctreeCellAdress::resize(size_t depth)
{
    reserve(depth);
    if (depth > mSize)
        std::memset(codes() + mSize, 0, depth - mSize);
    mSize = std::uint32_t(depth);
}

void OctreeCellAdress::removeFromFront(size_t n)
{
    if (n == 0 || n > mSize)
        return;
    std::memmove(codes(), codes() + n, mSize - n);
    mSize -= std::uint32_t(n);
}

bool OctreeCellAdress::getNextChildcode(const OctreeCellAdress& upper, unsigned char& code) const
{
    if (upper.mSize >= mSize)
        return false;
    code = codes()[upper.mSize];
    return true;
}

bool OctreeCellAdress::operator==(const OctreeCellAdress& other) const
{
    return mSize == other.mSize && std::memcmp(codes(), other.codes(), mSize) == 0;
}
bool OctreeCellAdress::isEqual(const OctreeCellAdress& other) const { return *this == other; }
bool OctreeCellAdress::isArrayEqual(const OctreeCellAdress& other) const { return *this == other; }
bool OctreeCellAdress::operator!=(const OctreeCellAdress& other) const { return !(*this == other); }

bool OctreeCellAdress::operator<(const OctreeCellAdress& other) const
{
    if (mSize != other.mSize)
        return mSize < other.mSize;
    return std::memcmp(codes(), other.codes(), mSize) < 0; // bytes compare unsigned
}

OctreeCellAdress::operator long long() const
{
    if (mSize > 19)
        return -1;
    long long sum = 0;
    long long weight = 1;
    const unsigned char* c = codes();
    for (std::uint32_t i = mSize; i-- > 0;) {
        sum += (long long)(c[i]) * weight;
        if (i > 0)
            weight *= 10;
    }
    return sum;
}

long long OctreeCellAdress::operator-(const OctreeCellAdress& other) const
{
    return (long long)(*this) - (long long)(other);
}

OctreeCellAdress OctreeCellAdress::operator+(long long n) const { return OctreeCellAdress((long long)(*this) + n); }
OctreeCellAdress OctreeCellAdress::operator-(long long n) const { return OctreeCellAdress((long long)(*this) - n); }

OctreeCellAdress OctreeCellAdress::neighbor(ECellFaceDir direction) const
{
    OctreeCellAdress work(*this);
    if (work.mSize == 0)
        return work;
    unsigned char* path = work.codes();
    const int d = int(direction);
    if (d < 0 || d > 5) {
        path[work.mSize - 1] = kOutsideCode;
        return work;
    }
    const int axis = d / 2;
    const int side = d % 2;
    for (size_t level = work.mSize; level-- > 0;) {
        const unsigned char c = path[level];
        if (c < 1 || c > 8) {
            path[level] = kOutsideCode;
            return work;
        }
        const signed char e = CELL_INDEX_LOOKUP[c - 1][axis];
        path[level] = static_cast<unsigned char>(std::abs(int(e)));
        const int sign = e < 0 ? 1 : 0;
        if (sign == side)
            return work;
    }
    // The move leaves the root cell: no neighbour there.
    return *this;
}

OctreeNodeAddress::OctreeNodeAddress() : id(ZVUUID::nil()) {}

OctreeNodeAddress::OctreeNodeAddress(const OctreeCellAdress& cell_, const ZVUUID& id_) : cell(cell_), id(id_) {}

bool OctreeNodeAddress::operator==(const OctreeNodeAddress& other) const { return cell == other.cell && id == other.id; }
bool OctreeNodeAddress::operator!=(const OctreeNodeAddress& other) const { return !(*this == other); }

bool OctreeNodeAddress::operator<(const OctreeNodeAddress& other) const
{
    if (cell < other.cell)
        return true;
    if (other.cell < cell)
        return false;
    return id < other.id;
}

bool OctreeNodeAddress::operator>(const OctreeNodeAddress& other) const { return other < *this; }

void writeUUID(std::ostream& out, const ZVUUID& id)
{
    out.write(reinterpret_cast<const char*>(id.data()), std::streamsize(ZVUUID::size()));
}

bool readUUID(std::istream& in, ZVUUID& id)
{
    char bytes[16];
    if (!in.read(bytes, 16))
        return false;
    id = ZVUUID(bytes, 16);
    return true;
}

std::ostream& operator<<(std::ostream& out, const OctreeCellAdress& address)
{
    BinaryStream::write<std::int32_t>(out, std::int32_t(address.size()));
    out.write(reinterpret_cast<const char*>(address.data()), std::streamsize(address.size()));
    return out;
}

std::istream& operator>>(std::istream& in, OctreeCellAdress& address)
{
    std::int32_t depth = 0;
    BinaryStream::read(in, depth);
    address.clear();
    if (depth < 0 || depth > std::int32_t(OctreeCellAdress::kMaxStreamDepth)) {
        in.setstate(std::ios::failbit);
        return in;
    }
    for (std::int32_t i = 0; i < depth; ++i) {
        char code;
        if (!in.get(code))
            break;
        address.push_back(static_cast<unsigned char>(code));
    }
    return in;
}

std::ostream& operator<<(std::ostream& out, const OctreeNodeAddress& address)
{
    out << address.cell;
    writeUUID(out, address.id);
    return out;
}

std::istream& operator>>(std::istream& in, OctreeNodeAddress& address)
{
    in >> address.cell;
    ZVUUID id = ZVUUID::nil();
    if (readUUID(in, id))
        address.id = id;
    return in;
}

ZVM_DEFINE_LIST(OctreeCellAdressList)
ZVM_DEFINE_LIST(OctreeNodeAddressList)

} // namespace Objects
} // namespace Zenthor
