// Blocks of the large-page regions: aligned, apart from each other, reused and given back.
#include "platform/kvx/graphics/LargePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <random>
#include <thread>
#include <vector>

using namespace KVX::Graphics;

namespace {

struct Block {
    unsigned char* at;
    std::size_t bytes;
    unsigned char mark;
};

// Allocates, fills with its mark and frees blocks in random order; each block must keep its
// mark to the end and lie 64-byte aligned, whatever its size.
void churn(std::uint32_t seed, int rounds)
{
    const std::size_t sizes[] = {1, 100, 64 << 10, (64 << 10) - 1, 200000, 40 * 5000, 3 << 20, 40 << 20};
    std::mt19937 rng(seed);
    std::vector<Block> live;
    auto check = [](const Block& b) {
        for (std::size_t i = 0; i < b.bytes; i += 4093)
            ASSERT_EQ(b.at[i], b.mark);
        ASSERT_EQ(b.at[b.bytes - 1], b.mark);
    };
    for (int round = 0; round < rounds; ++round) {
        if (live.empty() || rng() % 3 != 0) {
            Block b;
            b.bytes = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
            b.at = static_cast<unsigned char*>(LargePages::Allocate(b.bytes));
            b.mark = static_cast<unsigned char>(rng() | 1);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b.at) % 64, 0u);
            std::memset(b.at, b.mark, b.bytes);
            live.push_back(b);
        } else {
            const std::size_t k = rng() % live.size();
            check(live[k]);
            LargePages::Free(live[k].at, live[k].bytes);
            live.erase(live.begin() + long(k));
        }
    }
    for (const Block& b : live) {
        check(b);
        LargePages::Free(b.at, b.bytes);
    }
}

} // namespace

TEST(LargePages, BlocksKeepTheirContentsAndRegionsAreGivenBack)
{
    const std::size_t before = LargePages::RegionBytes();
    churn(7, 200);
    EXPECT_EQ(LargePages::RegionBytes(), before);

    // A freed block's space serves the next one, even after its neighbours merged with it.
    void* a = LargePages::Allocate(1 << 20);
    void* b = LargePages::Allocate(1 << 20);
    void* c = LargePages::Allocate(1 << 20);
    const std::size_t held = LargePages::RegionBytes();
    LargePages::Free(a, 1 << 20);
    LargePages::Free(b, 1 << 20);
    void* d = LargePages::Allocate(2 << 20);
    EXPECT_EQ(d, a);
    EXPECT_EQ(LargePages::RegionBytes(), held);
    LargePages::Free(c, 1 << 20);
    LargePages::Free(d, 2 << 20);
    EXPECT_EQ(LargePages::RegionBytes(), before);

    std::vector<int, LargePageAllocator<int>> table(100000, 3);
    table.resize(300000, 4);
    EXPECT_EQ(table[99999], 3);
    EXPECT_EQ(table[299999], 4);
}

TEST(LargePages, ThreadsShareTheRegions)
{
    const std::size_t before = LargePages::RegionBytes();
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([t] { churn(100 + t, 100); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(LargePages::RegionBytes(), before);
}

// The heap's VMAs that carry the large-page advice ("hg" among their flags).
int advisedHeapAreas(bool& heapSeen)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inHeap = false;
    int advised = 0;
    heapSeen = false;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
            inHeap = line.find("[heap]") != std::string::npos;
            heapSeen = heapSeen || inHeap;
        } else if (inHeap && line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos) {
            ++advised;
        }
    }
    return advised;
}

TEST(LargePages, TheHeapGrownIsAdvised)
{
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(thp, mode);
    if (mode.empty() || mode.find("[never]") != std::string::npos)
        GTEST_SKIP() << "no large pages here";
    // 16 MiB in small blocks: the heap grows past several large-page boundaries.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 8192; ++i) {
        blocks.emplace_back(new char[2048]);
        std::memset(blocks.back().get(), i, 2048);
    }
    bool heapSeen = false;
    advisedHeapAreas(heapSeen);
    if (!heapSeen)
        GTEST_SKIP() << "no process heap (another allocator)";
    LargePages::AdviseHeap();
    EXPECT_GE(advisedHeapAreas(heapSeen), 1);
    for (int i = 0; i < 8192; i += 1021)
        EXPECT_EQ(blocks[std::size_t(i)][2047], char(i));
}
