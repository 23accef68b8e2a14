// How much the OBJ and STL readers hold beside the model they build. A program of its own: it counts
// every operator new of the process.

#include "TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gHeld{0};
std::atomic<std::size_t> gMostHeld{0};
constexpr std::size_t kSizeSlot = 16;  // keeps the blocks 16-byte aligned

void Hold(std::size_t bytes) {
    const std::size_t now = gHeld.fetch_add(bytes) + bytes;
    std::size_t most = gMostHeld.load();
    while (now > most && !gMostHeld.compare_exchange_weak(most, now)) {
    }
}

}  // namespace

void* operator new(std::size_t bytes) {
    void* block = std::malloc(bytes + kSizeSlot);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = bytes;
    Hold(bytes);
    return static_cast<char*>(block) + kSizeSlot;
}

void operator delete(void* pointer) noexcept {
    if (!pointer) return;
    char* block = static_cast<char*>(pointer) - kSizeSlot;
    gHeld.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

using namespace ExchangeTest;

namespace {

struct GridModel {
    std::vector<float> points;           // x, y, z per vertex
    std::vector<std::array<int, 4>> quads;  // corners, counted from 0
};

GridModel Grid(int n) {
    GridModel grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            grid.points.insert(grid.points.end(), {float(x), float(y), float((x * 7 + y * 3) % 11)});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x;
            grid.quads.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    return grid;
}

// The grid as OBJ text, in triangles or in quads.
std::string ObjText(const GridModel& grid, bool quads) {
    std::string text;
    for (size_t v = 0; v < grid.points.size(); v += 3)
        text += "v " + std::to_string(int(grid.points[v])) + " " + std::to_string(int(grid.points[v + 1])) + " " +
                std::to_string(int(grid.points[v + 2])) + "\n";
    auto corner = [](int i) { return " " + std::to_string(i + 1); };
    for (const auto& q : grid.quads) {
        if (quads) {
            text += "f" + corner(q[0]) + corner(q[1]) + corner(q[2]) + corner(q[3]) + "\n";
        } else {
            text += "f" + corner(q[0]) + corner(q[1]) + corner(q[2]) + "\n";
            text += "f" + corner(q[0]) + corner(q[2]) + corner(q[3]) + "\n";
        }
    }
    return text;
}

// The grid as binary STL.
std::string StlBytes(const GridModel& grid) {
    std::string bytes(80, ' ');
    const uint32_t count = static_cast<uint32_t>(grid.quads.size() * 2);
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    auto facet = [&](int a, int b, int c) {
        const float normal[3] = {0.0f, 0.0f, 1.0f};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        for (int i : {a, b, c}) bytes.append(reinterpret_cast<const char*>(&grid.points[size_t(i) * 3]), 12);
        bytes.append(2, '\0');
    };
    for (const auto& q : grid.quads) {
        facet(q[0], q[1], q[2]);
        facet(q[0], q[2], q[3]);
    }
    return bytes;
}

}  // namespace

// Everything a reader allocates while it reads, beside the model's own arrays, stays below
// the model's size: the peak of the load is under twice the model. The OBJ text spans
// several of the reader's 4 MB pieces.
TEST(ReaderMemory, HoldsLessThanTheModelBesideIt) {
    const int n = 400;
    const GridModel grid = Grid(n);
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"OBJ triangles", "grid.obj", ObjText(grid, false)},
        {"OBJ quads", "grid.obj", ObjText(grid, true)},
        {"binary STL", "grid.stl", StlBytes(grid)},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string path = Write(dir.path().toStdString() + "/" + c.file, c.bytes);
        const std::size_t start = gHeld.load();
        gMostHeld.store(start);
        Loaded loaded = Load(path);
        const std::size_t most = gMostHeld.load() - start;
        ASSERT_TRUE(loaded.model) << c.name << ": " << loaded.failure;
        ASSERT_EQ(loaded.nodes.size(), 1u) << c.name;
        EXPECT_EQ(loaded.vertices(), size_t(n + 1) * (n + 1)) << c.name;
        EXPECT_EQ(loaded.faces(), size_t(2) * n * n) << c.name;
        // Positions and normals, 32-bit indices.
        const std::size_t model = loaded.vertices() * 24 + loaded.faces() * 12;
        EXPECT_LT(most, 2 * model) << c.name << ": " << most << " bytes at the peak for a model of " << model;
    }
}
