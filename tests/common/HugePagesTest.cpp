// Blocks of the huge-page regions: aligned, apart from each other, reused and given back.
#include "common/HugePages.h"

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

namespace HugePages = Quarvel::Dorimund::Common::HugePages;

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
            b.at = static_cast<unsigned char*>(HugePages::Allocate(b.bytes));
            b.mark = static_cast<unsigned char>(rng() | 1);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b.at) % 64, 0u);
            std::memset(b.at, b.mark, b.bytes);
            live.push_back(b);
        } else {
            const std::size_t k = rng() % live.size();
            check(live[k]);
            HugePages::Free(live[k].at, live[k].bytes);
            live.erase(live.begin() + long(k));
        }
    }
    for (const Block& b : live) {
        check(b);
        HugePages::Free(b.at, b.bytes);
    }
}

} // namespace

TEST(HugePages, BlocksKeepTheirContentsAndRegionsAreGivenBack)
{
    const std::size_t before = HugePages::RegionBytes();
    churn(7, 200);
    EXPECT_EQ(HugePages::RegionBytes(), before);

    // A freed block's space serves the next one, even after its neighbours merged with it.
    void* a = HugePages::Allocate(1 << 20);
    void* b = HugePages::Allocate(1 << 20);
    void* c = HugePages::Allocate(1 << 20);
    const std::size_t held = HugePages::RegionBytes();
    HugePages::Free(a, 1 << 20);
    HugePages::Free(b, 1 << 20);
    void* d = HugePages::Allocate(2 << 20);
    EXPECT_EQ(d, a);
    EXPECT_EQ(HugePages::RegionBytes(), held);
    HugePages::Free(c, 1 << 20);
    HugePages::Free(d, 2 << 20);
    EXPECT_EQ(HugePages::RegionBytes(), before);

    std::vector<int, HugePages::Allocator<int>> table(100000, 3);
    table.resize(300000, 4);
    EXPECT_EQ(table[99999], 3);
    EXPECT_EQ(table[299999], 4);
}

TEST(HugePages, ThreadsShareTheRegions)
{
    const std::size_t before = HugePages::RegionBytes();
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([t] { churn(100 + t, 100); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(HugePages::RegionBytes(), before);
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

TEST(HugePages, TheHeapGrownIsAdvised)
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
    HugePages::AdviseHeap();
    EXPECT_GE(advisedHeapAreas(heapSeen), 1);
    for (int i = 0; i < 8192; i += 1021)
        EXPECT_EQ(blocks[std::size_t(i)][2047], char(i));
}
