// How much the OBJ reader holds beside the model it builds. A program of its own: it counts
// every operator new of the process.

#include "TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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

// An n x n grid of quads over several of the reader's 4 MB chunks, as triangles or as quads.
std::string GridText(int n, bool quads) {
    std::string text;
    text.reserve(size_t(n + 1) * (n + 1) * 24 + size_t(n) * n * 56);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * 7 + y * 3) % 11) + "\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            if (quads) {
                text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
            } else {
                text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\n";
                text += "f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
            }
        }
    return text;
}

}  // namespace

// Everything the reader allocates while it reads, beside the model's own arrays, stays below
// the model's size: the peak of the load is under twice the model.
TEST(ObjReaderMemory, HoldsLessThanTheModelBesideIt) {
    const int n = 400;
    for (const bool quads : {false, true}) {
        QTemporaryDir dir;
        const std::string path = Write(dir.path().toStdString() + "/grid.obj", GridText(n, quads));
        const std::size_t start = gHeld.load();
        gMostHeld.store(start);
        Loaded loaded = Load(path);
        const std::size_t most = gMostHeld.load() - start;
        ASSERT_TRUE(loaded.model) << loaded.failure;
        ASSERT_EQ(loaded.nodes.size(), 1u);
        EXPECT_EQ(loaded.vertices(), size_t(n + 1) * (n + 1));
        EXPECT_EQ(loaded.faces(), size_t(2) * n * n);
        // Positions and normals, 32-bit indices.
        const std::size_t model = loaded.vertices() * 24 + loaded.faces() * 12;
        EXPECT_LT(most, 2 * model) << (quads ? "quads: " : "triangles: ") << most << " bytes at the peak for a model of "
                                   << model;
    }
}
