#include "objects/OctreeAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

using namespace Zenthor::Objects;

namespace {

OctreeCellAdress path(std::initializer_list<int> codes)
{
    OctreeCellAdress a;
    for (int c : codes)
        a.push_back(static_cast<unsigned char>(c));
    return a;
}

std::string int32Bytes(std::int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char((std::uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
}

} // namespace

TEST(OctreeCellAdress, PackingAndUnpacking)
{
    EXPECT_EQ((long long)OctreeCellAdress(), 0);
    EXPECT_EQ((long long)path({3, 1, 8}), 318);
    EXPECT_TRUE(OctreeCellAdress(318) == path({3, 1, 8}));
    OctreeCellAdress eights, ones, deep;
    for (int i = 0; i < 19; ++i) eights.push_back(8);
    for (int i = 0; i < 10; ++i) ones.push_back(1);
    for (int i = 0; i < 20; ++i) deep.push_back(1);
    EXPECT_EQ((long long)eights, 8888888888888888888LL);
    EXPECT_EQ((long long)ones, 1111111111LL);
    EXPECT_EQ((long long)deep, -1);
    EXPECT_EQ(OctreeCellAdress(319).size(), 0u);
    EXPECT_EQ(OctreeCellAdress(91).size(), 0u);
    EXPECT_EQ(OctreeCellAdress(0).size(), 0u);
    EXPECT_EQ(OctreeCellAdress(-5).size(), 0u);
    EXPECT_TRUE(OctreeCellAdress(20) == path({2, 0}));
    EXPECT_EQ(path({3, 2}) - path({3, 1}), 1);
    EXPECT_TRUE(path({3, 1}) + 1 == path({3, 2}));
}

TEST(OctreeCellAdress, Neighbours)
{
    const OctreeCellAdress root;
    for (int d = 0; d < 7; ++d)
        EXPECT_TRUE(root.neighbor(OctreeCellAdress::ECellFaceDir(d)) == root);
    EXPECT_TRUE(path({1}).neighbor(OctreeCellAdress::FaceDir0) == path({3}));
    EXPECT_TRUE(path({1}).neighbor(OctreeCellAdress::FaceDir1) == path({1}));
    EXPECT_TRUE(path({5, 1}).neighbor(OctreeCellAdress::FaceDir2) == path({1, 5}));
    EXPECT_TRUE(path({2, 4}).neighbor(OctreeCellAdress::ECellFaceDir(6)) == path({2, 255}));
    EXPECT_TRUE(path({2, 0}).neighbor(OctreeCellAdress::FaceDir0) == path({2, 255}));
}

TEST(OctreeCellAdress, OrderAndEditing)
{
    EXPECT_TRUE(path({8}) < path({1, 1}));
    EXPECT_TRUE(path({1, 2}) < path({1, 3}));
    EXPECT_FALSE(path({1, 3}) < path({1, 2}));
    EXPECT_TRUE(path({1, 3}) < path({1, 200})); // unsigned codes

    OctreeCellAdress a = path({4, 5});
    a.removeFromFront(3);
    EXPECT_TRUE(a == path({4, 5}));
    a.removeFromFront(2);
    EXPECT_EQ(a.size(), 0u);
    a.pop_back(); // the root stays the root
    EXPECT_EQ(a.size(), 0u);

    unsigned char code = 0;
    EXPECT_TRUE(path({4, 5, 6}).getNextChildcode(path({4}), code));
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(path({4}).getNextChildcode(path({4}), code));
    OctreeCellAdress r = path({7});
    r.resize(3);
    EXPECT_TRUE(r == path({7, 0, 0}));
}

TEST(OctreeAddress, StreamsRoundTrip)
{
    const OctreeNodeAddress a(path({3, 1, 8}), ZVUUID());
    const OctreeNodeAddress b(path({3, 1, 8}), ZVUUID());
    EXPECT_NE(a < b, b < a);
    std::stringstream stream;
    stream << a << b;
    EXPECT_EQ(stream.str().size(), 2u * (4 + 3 + 16));
    OctreeNodeAddress ra, rb;
    stream >> ra >> rb;
    EXPECT_TRUE(ra == a);
    EXPECT_TRUE(rb == b);
    EXPECT_TRUE(OctreeNodeAddress().id.isNil());
}

TEST(OctreeAddress, HostileDepthsFailCleanly)
{
    for (std::int32_t depth : {-1, -2147483647 - 1, 1 << 30, 100000}) {
        std::istringstream in(int32Bytes(depth) + std::string(8, '\1'));
        OctreeCellAdress a = path({1, 2});
        in >> a;
        EXPECT_TRUE(in.fail()) << depth;
        EXPECT_EQ(a.size(), 0u) << depth;
    }
    // A short stream keeps the codes read before it ended.
    std::istringstream shortStream(int32Bytes(5) + "\3\4");
    OctreeCellAdress a;
    shortStream >> a;
    EXPECT_TRUE(a == path({3, 4}));
    EXPECT_TRUE(shortStream.fail());
}
