#include "objects/ZvmBorderInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using namespace Zenthor::Objects;

namespace {

std::string bytesOf(std::int64_t v, int n)
{
    std::string s(size_t(n), '\0');
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = char((std::uint64_t(v) >> (8 * i)) & 0xFF);
    return s;
}

const std::string kMagic = "^10OFNIB";

} // namespace

TEST(ZvmBorderInfo, GlobalVerticesAndDependencies)
{
    ZvmBorderInfo info;
    const ZVUUID a, b;
    EXPECT_EQ(info.NewGlobalVertex({ZvmNodeVertex(a, 5), ZvmNodeVertex(b, 7)}), 0);
    EXPECT_TRUE(info.HasDependency(a, 5));
    EXPECT_TRUE(info.HasDependency(ZvmNodeVertex(b, 7)));
    EXPECT_FALSE(info.HasDependency(a, 6));
    ASSERT_NE(info.FindNodeDependencies(a), nullptr);
    EXPECT_EQ(*info.FindNodeDependencies(a), std::set<ZVUUID>{b});
    const std::set<ZvmNodeVertex> both{ZvmNodeVertex(a, 5), ZvmNodeVertex(b, 7)};
    EXPECT_EQ(*info.FindVertexDependencies(b, 7), both);
    EXPECT_EQ(*info.FindLocalVertices(0), both);
    EXPECT_EQ(info.FindLocalVertices(1), nullptr);
    EXPECT_EQ(info.NewGlobalVertex({ZvmNodeVertex(a, 6)}), 1);

    info.RemoveNode(a);
    EXPECT_EQ(*info.FindLocalVertices(0), std::set<ZvmNodeVertex>{ZvmNodeVertex(b, 7)});
    EXPECT_EQ(info.FindLocalVertices(1), nullptr);
    EXPECT_EQ(info.FindNodeDependencies(b)->count(a), 1u);
    EXPECT_EQ(info.FindNodeDependencies(a), nullptr);

    ZvmBorderInfo shared(info);
    shared.Clear();
    EXPECT_EQ(info.FindLocalVertices(0), nullptr);
    EXPECT_EQ(info.NewGlobalVertex({ZvmNodeVertex(a, 1)}), 0);
}

TEST(ZvmBorderInfo, StreamRoundTrip)
{
    ZvmBorderInfo info;
    std::vector<ZVUUID> nodes(5);
    for (int i = 0; i < 40; ++i)
        info.NewGlobalVertex({ZvmNodeVertex(nodes[i % 5], i), ZvmNodeVertex(nodes[(i + 1) % 5], 100 + i)});
    info.RemoveNode(nodes[4]);
    info.SetInitialized(true);
    std::stringstream stream;
    info.write(stream);

    ZvmBorderInfo back;
    back.read(stream);
    EXPECT_TRUE(back.IsInitialized());
    for (long long id = 0; id < 40; ++id) {
        const auto* expected = info.FindLocalVertices(id);
        const auto* actual = back.FindLocalVertices(id);
        ASSERT_EQ(expected == nullptr, actual == nullptr) << id;
        if (expected) {
            EXPECT_EQ(*expected, *actual);
        }
    }
    for (const ZVUUID& n : nodes) {
        const auto* expected = info.FindNodeDependencies(n);
        const auto* actual = back.FindNodeDependencies(n);
        ASSERT_EQ(expected == nullptr, actual == nullptr);
        if (expected) {
            EXPECT_EQ(*expected, *actual);
        }
        for (int i = 0; i < 140; ++i)
            EXPECT_EQ(info.HasDependency(n, i), back.HasDependency(n, i));
    }
    EXPECT_EQ(back.NewGlobalVertex({}), 40);
}

TEST(ZvmBorderInfo, UninitialisedTablesAndForeignStreams)
{
    ZvmBorderInfo empty;
    std::stringstream stream;
    empty.write(stream);
    EXPECT_EQ(stream.str(), kMagic + std::string(1, '\0'));

    ZvmBorderInfo filled;
    filled.NewGlobalVertex({ZvmNodeVertex(ZVUUID(), 1)});
    filled.SetInitialized(true);
    filled.read(stream);
    EXPECT_FALSE(filled.IsInitialized());
    EXPECT_NE(filled.FindLocalVertices(0), nullptr);

    ZvmBorderInfo other;
    other.SetInitialized(true);
    std::istringstream foreign("^10OFNIX" + std::string(1, '\1') + bytesOf(0, 4));
    other.read(foreign);
    EXPECT_TRUE(other.IsInitialized());
}

TEST(ZvmBorderInfo, HostileCountsFailCleanly)
{
    const ZVUUID node;
    const std::string id(reinterpret_cast<const char*>(node.data()), 16);
    const std::string streams[] = {
        kMagic + '\1' + bytesOf(-1, 4),
        kMagic + '\1' + bytesOf(0x7FFFFFFF, 4) + id,
        kMagic + '\1' + bytesOf(1, 4) + id + bytesOf(-5, 4),
        kMagic + '\1' + bytesOf(1, 4) + id + bytesOf(1 << 30, 4) + bytesOf(3, 4) + bytesOf(9, 8),
        kMagic + '\1' + bytesOf(1, 4) + id + bytesOf(0, 4) + bytesOf(-1, 4),
        kMagic + '\1' + bytesOf(0, 4) + bytesOf(1, 4) + bytesOf(3, 8) + bytesOf(2000000000, 4),
    };
    for (const std::string& bytes : streams) {
        std::istringstream in(bytes);
        ZvmBorderInfo info;
        info.read(in);
        EXPECT_TRUE(in.fail());
        EXPECT_FALSE(info.IsInitialized());
        EXPECT_EQ(info.FindLocalVertices(3), nullptr);
        EXPECT_EQ(info.FindNodeDependencies(node), nullptr);
    }
}

TEST(ZvmBorderInfo, ConcurrentBuildersGetDistinctIds)
{
    ZvmBorderInfo info;
    const int threads = 8, perThread = 2000;
    std::vector<ZVUUID> nodes(16);
    std::vector<std::vector<long long>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t]() {
            for (int i = 0; i < perThread; ++i) {
                const int v = t * perThread + i;
                ids[size_t(t)].push_back(info.NewGlobalVertex(
                    {ZvmNodeVertex(nodes[size_t(v % 16)], v), ZvmNodeVertex(nodes[size_t((v + 3) % 16)], v)}));
                info.HasDependency(nodes[size_t(v % 16)], v);
            }
        });
    for (std::thread& w : workers)
        w.join();
    std::set<long long> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t(threads * perThread));
    EXPECT_EQ(*all.rbegin(), threads * perThread - 1);
    for (int v = 0; v < threads * perThread; ++v)
        ASSERT_EQ(info.FindVertexDependencies(nodes[size_t(v % 16)], v)->size(), 2u);
}

TEST(ZvmBorderInfo, CorruptedStreamsNeverReadOutOfBounds)
{
    ZvmBorderInfo info;
    std::vector<ZVUUID> nodes(4);
    for (int i = 0; i < 30; ++i)
        info.NewGlobalVertex({ZvmNodeVertex(nodes[size_t(i % 4)], i), ZvmNodeVertex(nodes[size_t((i + 1) % 4)], i)});
    info.SetInitialized(true);
    std::stringstream stream;
    info.write(stream);
    const std::string valid = stream.str();

    // A stream cut anywhere keeps what was read: original records only, never more.
    for (size_t cut = 9; cut < valid.size(); ++cut) {
        std::istringstream in(valid.substr(0, cut));
        ZvmBorderInfo back;
        back.read(in);
        EXPECT_TRUE(in.fail()) << cut;
        for (long long id = 0; id < 30; ++id) {
            const auto* read = back.FindLocalVertices(id);
            if (!read)
                continue;
            const auto* original = info.FindLocalVertices(id);
            ASSERT_NE(original, nullptr) << cut << " id " << id;
            for (const ZvmNodeVertex& v : *read)
                EXPECT_EQ(original->count(v), 1u) << cut << " id " << id;
        }
        for (const ZVUUID& n : nodes)
            for (int i = 0; i < 30; ++i)
                if (back.HasDependency(n, i)) {
                    EXPECT_TRUE(info.HasDependency(n, i)) << cut;
                }
    }

    // Random damage: what is read stays within what the stream could hold and answers
    // consistently; a stream that stops on a bad count leaves the table not initialised.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = valid;
        const int flips = 1 + int(random() % 6);
        for (int f = 0; f < flips; ++f)
            bytes[9 + random() % (bytes.size() - 9)] = char(random() % 256);
        if (round % 3 == 0)
            bytes.resize(9 + random() % (bytes.size() - 9));
        std::istringstream in(bytes);
        ZvmBorderInfo back;
        back.read(in);
        if (in.fail() && !in.eof()) {
            EXPECT_FALSE(back.IsInitialized()) << round;
        }
        if (!in.fail()) {
            EXPECT_TRUE(back.IsInitialized()) << round;
        }
        // Each stored node vertex costs at least 20 bytes of the stream.
        size_t stored = 0;
        for (long long id = 0; id < 30; ++id)
            if (const auto* set = back.FindLocalVertices(id))
                stored += set->size();
        EXPECT_LE(stored * 20, bytes.size()) << round;
        for (const ZVUUID& n : nodes) {
            if (const auto* dependencies = back.FindNodeDependencies(n)) {
                EXPECT_LE(dependencies->size() * 16, bytes.size()) << round;
            }
            for (int i = 0; i < 30; ++i) {
                const auto* set = back.FindVertexDependencies(n, i);
                // A vertex's group is found only through its node's own map.
                if (set) {
                    EXPECT_TRUE(back.HasDependency(n, i)) << round;
                }
            }
        }
    }
}

