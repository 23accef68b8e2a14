#include "objects/OctreeAddress.h"
#include "objects/BinaryStream.h"
#include "objects/TypedListImpl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Zenthor {
namespace Objects {

const signed char CELL_INDEX_LOOKUP[8][3] = {
    {3, -5, 2}, {4, -6, -1}, {-1, -7, 4}, {-2, -8, -3},
    {7, 1, 6},  {8, 2, -5},  {-5, 3, 8},  {-6, 4, -7},
};

OctreeCellAdress::OctreeCellAdress() : mCodes(new std::vector<unsigned char>()) {}

OctreeCellAdress::OctreeCellAdress(const OctreeCellAdress& other) : mCodes(new std::vector<unsigned char>(*other.mCodes)) {}

OctreeCellAdress::OctreeCellAdress(OctreeCellAdress&& other) noexcept : mCodes(new std::vector<unsigned char>())
{
    std::swap(mCodes, other.mCodes);
}

OctreeCellAdress& OctreeCellAdress::operator=(const OctreeCellAdress& other)
{
    if (this != &other)
        *mCodes = *other.mCodes;
    return *this;
}

OctreeCellAdress& OctreeCellAdress::operator=(OctreeCellAdress&& other) noexcept
{
    std::swap(mCodes, other.mCodes);
    return *this;
}

OctreeCellAdress::OctreeCellAdress(long long v) : mCodes(new std::vector<unsigned char>())
{
    if (v <= 0)
        return;
    while (v > 0) {
        const int digit = int(v % 10);
        if (digit == 9) {
            mCodes->clear();
            return;
        }
        mCodes->push_back(static_cast<unsigned char>(digit));
        v /= 10;
    }
    std::reverse(mCodes->begin(), mCodes->end());
}

OctreeCellAdress::~OctreeCellAdress() { delete mCodes; }

unsigned long long OctreeCellAdress::size() const { return mCodes->size(); }

unsigned char OctreeCellAdress::at(int level) const
{
    // Outside the path there is no code: answer 0 rather than read past it.
    if (level < 0 || size_t(level) >= mCodes->size())
        return 0;
    return (*mCodes)[size_t(level)];
}

const unsigned char* OctreeCellAdress::data() const { return mCodes->data(); }

void OctreeCellAdress::push_back(const unsigned char& code) { mCodes->push_back(code); }

void OctreeCellAdress::pop_back()
{
    if (!mCodes->empty())
        mCodes->pop_back();
}

void OctreeCellAdress::clear() { mCodes->clear(); }

void OctreeCellAdress::resize(size_t depth) { mCodes->resize(depth, 0); }

void OctreeCellAdress::removeFromFront(size_t n)
{
    if (n == 0 || n > mCodes->size())
        return;
    mCodes->erase(mCodes->begin(), mCodes->begin() + std::ptrdiff_t(n));
}

bool OctreeCellAdress::getNextChildcode(const OctreeCellAdress& upper, unsigned char& code) const
{
    if (upper.mCodes->size() >= mCodes->size())
        return false;
    code = (*mCodes)[upper.mCodes->size()];
    return true;
}

bool OctreeCellAdress::operator==(const OctreeCellAdress& other) const { return *mCodes == *other.mCodes; }
bool OctreeCellAdress::isEqual(const OctreeCellAdress& other) const { return *this == other; }
bool OctreeCellAdress::isArrayEqual(const OctreeCellAdress& other) const { return *this == other; }
bool OctreeCellAdress::operator!=(const OctreeCellAdress& other) const { return !(*this == other); }

bool OctreeCellAdress::operator<(const OctreeCellAdress& other) const
{
    if (mCodes->size() != other.mCodes->size())
        return mCodes->size() < other.mCodes->size();
    return *mCodes < *other.mCodes; // unsigned char compares unsigned
}

OctreeCellAdress::operator long long() const
{
    if (mCodes->size() > 19)
        return -1;
    long long sum = 0;
    long long weight = 1;
    for (auto it = mCodes->rbegin(); it != mCodes->rend(); ++it) {
        sum += (long long)(*it) * weight;
        if (it + 1 != mCodes->rend())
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
    std::vector<unsigned char>& codes = *work.mCodes;
    if (codes.empty())
        return work;
    const int d = int(direction);
    if (d < 0 || d > 5) {
        codes.back() = kOutsideCode;
        return work;
    }
    const int axis = d / 2;
    const int side = d % 2;
    for (size_t level = codes.size(); level-- > 0;) {
        const unsigned char c = codes[level];
        if (c < 1 || c > 8) {
            codes[level] = kOutsideCode;
            return work;
        }
        const signed char e = CELL_INDEX_LOOKUP[c - 1][axis];
        codes[level] = static_cast<unsigned char>(std::abs(int(e)));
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
