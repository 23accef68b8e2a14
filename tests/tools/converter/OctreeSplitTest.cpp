// The in-place octant split: the same cells as a split into one list per octant, and no
// second copy of the triangles while it runs.
#include "ConverterTestSupport.h"

#include "tools/converter/Util.h"
#include "tools/converter/ZVMWriter.h"
#include "tools/converter/vskOctree.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <numeric>
#include <random>
#include <string>

using namespace Zenthor::Objects;
using namespace convtest;

namespace {

// Bytes held through operator new by blocks allocated while counting is on, and the most
// held since the last reset. Counting is off outside the measured window: a shared counter
// bumped by every allocation of every thread would slow the whole program down.
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gHeld{0};
std::atomic<std::size_t> gMostHeld{0};
constexpr std::size_t kSizeSlot = 16; // keeps the blocks 16-byte aligned

struct BlockHead {
    std::size_t bytes;
    std::size_t counted;
};
static_assert(sizeof(BlockHead) <= kSizeSlot, "the block head fits its slot");

void Hold(std::size_t bytes)
{
    const std::size_t now = gHeld.fetch_add(bytes) + bytes;
    std::size_t most = gMostHeld.load();
    while (now > most && !gMostHeld.compare_exchange_weak(most, now)) {
    }
}

} // namespace

void* operator new(std::size_t bytes)
{
    void* block = std::malloc(bytes + kSizeSlot);
    if (!block)
        throw std::bad_alloc();
    BlockHead* head = static_cast<BlockHead*>(block);
    head->bytes = bytes;
    head->counted = gCounting.load(std::memory_order_relaxed) ? 1 : 0;
    if (head->counted)
        Hold(bytes);
    return static_cast<char*>(block) + kSizeSlot;
}

void operator delete(void* pointer) noexcept
{
    if (!pointer)
        return;
    char* block = static_cast<char*>(pointer) - kSizeSlot;
    const BlockHead* head = reinterpret_cast<const BlockHead*>(block);
    if (head->counted)
        gHeld.fetch_sub(head->bytes);
    std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

// The other forms go through the two above, as the standard library's own do; a sanitizer's
// runtime has its own of each, whose blocks carry no head (std::stable_sort's buffer comes from
// the nothrow form and goes back through the sized delete).
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    try {
        return operator new(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { operator delete(pointer); }
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { operator delete(pointer); }

namespace {

typedef std::vector<std::uint32_t> Triangles;

struct SplitCase {
    const char* name;
    std::vector<Vector3<float>> positions;
    Triangles triangles;
};

Box<float> Octants(const Box<double>& cell, Box<float> (&boxes)[8])
{
    const std::vector<Box<double>> split = ZvmConverterUtil::SplitBox(cell);
    for (int i = 0; i < 8; ++i)
        boxes[i] = GetBoxf(split[i]);
    return GetBoxf(cell);
}

// The straightforward split: each triangle appended to its octant's list, the rest dropped.
std::vector<Triangles> ListSplit(const Triangles& triangles, const Box<float> (&boxes)[8],
                                 const std::vector<Vector3<float>>& positions, Triangles& outside)
{
    std::vector<Triangles> lists(8);
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const std::uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        Triangles& to = a < positions.size() && b < positions.size() && c < positions.size()
                            ? lists[vskOctreeNode::OctantOf(boxes, {positions[a], positions[b], positions[c]})]
                            : outside;
        to.insert(to.end(), {a, b, c});
    }
    return lists;
}

std::vector<Vector3<float>> RandomPoints(std::size_t count, std::mt19937& random, float low, float high)
{
    std::uniform_real_distribution<float> coordinate(low, high);
    std::vector<Vector3<float>> points(count);
    for (Vector3<float>& p : points)
        p = Vector3<float>(coordinate(random), coordinate(random), coordinate(random));
    return points;
}

Triangles RandomTriangles(std::size_t count, std::size_t vertices, std::mt19937& random)
{
    std::uniform_int_distribution<std::uint32_t> vertex(0, std::uint32_t(vertices - 1));
    Triangles triangles(3 * count);
    for (std::uint32_t& v : triangles)
        v = vertex(random);
    return triangles;
}

// An n x n grid of quads over [0, 8] in the plane z = 4, rows in order.
SplitCase Grid(int n)
{
    SplitCase grid{"grid in row order", {}, {}};
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            grid.positions.emplace_back(8.0f * float(i) / float(n), 8.0f * float(j) / float(n), 4.0f);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::uint32_t a = std::uint32_t(j * (n + 1) + i), b = a + 1, c = a + std::uint32_t(n) + 2,
                                d = a + std::uint32_t(n) + 1;
            grid.triangles.insert(grid.triangles.end(), {a, b, c, a, c, d});
        }
    return grid;
}

std::vector<SplitCase> SplitCases()
{
    std::mt19937 random(15);
    std::vector<SplitCase> cases;
    cases.push_back({"no triangle", RandomPoints(4, random, 0, 8), {}});
    cases.push_back({"one triangle", RandomPoints(3, random, 0, 8), {0, 1, 2}});
    {
        SplitCase soup{"soup over several blocks", RandomPoints(5000, random, 0, 8), {}};
        soup.triangles = RandomTriangles(3 * 4096 + 17, soup.positions.size(), random);
        cases.push_back(soup);
    }
    {
        SplitCase one{"all in one octant", RandomPoints(3000, random, 0.5f, 3.5f), {}};
        one.triangles = RandomTriangles(9000, one.positions.size(), random);
        cases.push_back(one);
    }
    {
        // Small triangles within a block's reach of each other: long runs of one octant.
        SplitCase near{"small triangles in file order", {}, {}};
        for (int t = 0; t < 20000; ++t) {
            const float x = 8.0f * float(t) / 20000.0f, y = float(t % 97) / 97.0f * 8.0f;
            near.positions.insert(near.positions.end(), {{x, y, 1}, {x + 0.001f, y, 1}, {x, y + 0.001f, 7}});
            const std::uint32_t v = std::uint32_t(3 * t);
            near.triangles.insert(near.triangles.end(), {v, v + 1, v + 2});
        }
        cases.push_back(near);
    }
    {
        // Every seventh triangle names a vertex the source lacks; two stray corners end the array.
        SplitCase holes{"missing vertices and stray corners", RandomPoints(800, random, 0, 8), {}};
        holes.triangles = RandomTriangles(10000, holes.positions.size(), random);
        for (std::size_t t = 0; t < holes.triangles.size(); t += 21)
            holes.triangles[t + (t / 21) % 3] = std::uint32_t(holes.positions.size() + t);
        holes.triangles.insert(holes.triangles.end(), {7, 9});
        cases.push_back(holes);
    }
    cases.push_back(Grid(120));
    {
        SplitCase shuffled = Grid(120);
        shuffled.name = "grid in random order";
        std::vector<std::size_t> order(shuffled.triangles.size() / 3);
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::shuffle(order.begin(), order.end(), random);
        Triangles triangles;
        for (std::size_t t : order)
            triangles.insert(triangles.end(), shuffled.triangles.begin() + std::ptrdiff_t(3 * t),
                             shuffled.triangles.begin() + std::ptrdiff_t(3 * t + 3));
        shuffled.triangles = triangles;
        cases.push_back(shuffled);
    }
    return cases;
}

} // namespace

// The split's octant finder answers as OctantOf: corners on the planes between the octants (in
// one box, two, four or eight), on the cell's faces, outside every box (nearest centre), and
// cells whose halves do not meet exactly in single precision.
TEST(OctreeSplitInPlace, OctantFinderAnswersAsOctantOf)
{
    struct Case {
        const char* what;
        Box<double> cell;
    };
    const Case cases[] = {
        {"whole-numbered cell", Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(8, 8, 8))},
        {"halves apart in floats", Box<double>(Vector3<double>(-0.1, 1e-7, 3.3), Vector3<double>(0.7, 1.3000001, 4.1))},
        {"far from the origin", Box<double>(Vector3<double>(1e6 + 0.3, -2e5, 7.0), Vector3<double>(1e6 + 1.9, -2e5 + 1.6, 8.6))},
        {"flat cell", Box<double>(Vector3<double>(0, 0, 2), Vector3<double>(4, 4, 2))},
    };
    std::mt19937 random(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box<float> boxes[8];
        const Box<float> outer = Octants(c.cell, boxes);
        // Per axis: the cell's ends, the halves' inner ends, points between and just outside.
        std::vector<float> values[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = outer.minimum()[axis], hi = outer.maximum()[axis];
            for (const Box<float>& box : boxes)
                for (float v : {box.minimum()[axis], box.maximum()[axis]})
                    values[axis].insert(values[axis].end(), {v, std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY)});
            values[axis].insert(values[axis].end(), {lo + (hi - lo) * 0.25f, lo + (hi - lo) * 0.75f, lo - (hi - lo),
                                                     hi + (hi - lo) * 2.0f});
        }
        const auto pick = [&](int axis) { return values[axis][random() % values[axis].size()]; };
        const vskOctreeNode::OctantFinder finder(boxes);
        std::array<int, 8> answers{};
        for (int round = 0; round < 20000; ++round) {
            Vector3<float> corners[3];
            for (Vector3<float>& p : corners)
                p = Vector3<float>(pick(0), pick(1), pick(2));
            if (round % 7 == 0)
                corners[2] = corners[0]; // two corners at one point
            const int expected = vskOctreeNode::OctantOf(boxes, corners);
            ASSERT_EQ(finder(corners), expected)
                << "round " << round << ": (" << corners[0].x << " " << corners[0].y << " " << corners[0].z << ") ("
                << corners[1].x << " " << corners[1].y << " " << corners[1].z << ") (" << corners[2].x << " "
                << corners[2].y << " " << corners[2].z << ")";
            ++answers[std::size_t(expected)];
        }
        // Every octant was an answer, so that no box's interval went unchecked.
        EXPECT_TRUE(std::all_of(answers.begin(), answers.end(), [](int n) { return n > 0; }));
    }
}

TEST(OctreeSplitInPlace, RangesHoldTheOctantListsInOrder)
{
    const Box<double> cell(Vector3<double>(0, 0, 0), Vector3<double>(8, 8, 8));
    Box<float> boxes[8];
    Octants(cell, boxes);
    for (const SplitCase& c : SplitCases()) {
        SCOPED_TRACE(c.name);
        Triangles outside;
        const std::vector<Triangles> lists = ListSplit(c.triangles, boxes, c.positions, outside);
        Triangles split = c.triangles;
        const std::array<std::size_t, 8> ends =
            vskOctreeNode::SplitInPlace(split.data(), split.size(), boxes, c.positions.data(), c.positions.size());
        std::size_t first = 0;
        for (int i = 0; i < 8; ++i) {
            ASSERT_GE(ends[i], first) << "octant " << i;
            EXPECT_EQ(Triangles(split.begin() + std::ptrdiff_t(first), split.begin() + std::ptrdiff_t(ends[i])),
                      lists[i])
                << "octant " << i;
            first = ends[i];
        }
        const std::size_t whole = split.size() / 3 * 3;
        EXPECT_EQ(Triangles(split.begin() + std::ptrdiff_t(first), split.begin() + std::ptrdiff_t(whole)), outside);
        EXPECT_EQ(Triangles(split.begin() + std::ptrdiff_t(whole), split.end()),
                  Triangles(c.triangles.begin() + std::ptrdiff_t(whole), c.triangles.end()));
    }
}

TEST(OctreeSplitInPlace, TwoLevelsAtOnceAsOneSplitAfterTheOther)
{
    // Most points in one octant, so that some octants split again and some do not, a few
    // triangles naming no vertex; and at the depth limit, where no octant splits again.
    std::mt19937 random(9);
    std::vector<Vector3<float>> positions = RandomPoints(300000, random, 0, 4);
    const std::vector<Vector3<float>> spread = RandomPoints(100000, random, 0, 8);
    positions.insert(positions.end(), spread.begin(), spread.end());
    Triangles triangles = RandomTriangles(700000, positions.size(), random);
    for (std::size_t t = 5; t < triangles.size(); t += 30011)
        triangles[t] = std::uint32_t(positions.size() + t);
    const Box<double> cell(Vector3<double>(0, 0, 0), Vector3<double>(8, 8, 8));
    Box<float> boxes[8];
    Octants(cell, boxes);
    Box<float> octantBoxes[8][8];
    const std::vector<Box<double>> octants = ZvmConverterUtil::SplitBox(cell);
    for (int i = 0; i < 8; ++i)
        Octants(octants[std::size_t(i)], octantBoxes[i]);

    for (const int childDepth : {3, vskOctreeNode::kMaxDepth}) {
        SCOPED_TRACE(childDepth);
        Triangles expected = triangles;
        const std::array<std::size_t, 8> expectedEnds = vskOctreeNode::SplitInPlace(
            expected.data(), expected.size(), boxes, positions.data(), positions.size());
        std::array<bool, 8> expectedSplit{};
        std::array<std::size_t, 8> expectedChildEnds[8];
        for (int i = 0; i < 8; ++i) {
            const std::size_t first = i == 0 ? 0 : expectedEnds[std::size_t(i) - 1];
            const std::size_t size = expectedEnds[std::size_t(i)] - first;
            expectedSplit[std::size_t(i)] = size > vskOctreeNode::kMaxIndices && childDepth < vskOctreeNode::kMaxDepth;
            if (expectedSplit[std::size_t(i)])
                expectedChildEnds[i] = vskOctreeNode::SplitInPlace(expected.data() + first, size, octantBoxes[i],
                                                                   positions.data(), positions.size());
        }
        if (childDepth < vskOctreeNode::kMaxDepth) {
            ASSERT_GT(std::count(expectedSplit.begin(), expectedSplit.end(), true), 0);
            ASSERT_LT(std::count(expectedSplit.begin(), expectedSplit.end(), true), 8);
        }

        Triangles split = triangles;
        std::array<std::size_t, 8> childEnds[8];
        std::array<bool, 8> presplit{};
        const std::array<std::size_t, 8> ends =
            vskOctreeNode::SplitTwoLevels(split.data(), split.size(), boxes, octantBoxes, positions.data(),
                                          positions.size(), childDepth, childEnds, presplit);
        EXPECT_EQ(ends, expectedEnds);
        EXPECT_EQ(presplit, expectedSplit);
        for (int i = 0; i < 8; ++i)
            if (expectedSplit[std::size_t(i)])
                EXPECT_EQ(childEnds[i], expectedChildEnds[i]) << "octant " << i;
        EXPECT_TRUE(split == expected);
    }
}

TEST(OctreeSplitInPlace, HoldsNoSecondCopyOfTheTriangles)
{
    // A million triangles: lists per octant would take another 12 MB while the split runs; the
    // in-place split needs a bit per triangle, a few counts per block and a block's buffer per
    // thread.
    std::mt19937 random(3);
    const std::vector<Vector3<float>> positions = RandomPoints(500000, random, 0, 8);
    Triangles triangles = RandomTriangles(1000000, positions.size(), random);
    const Triangles before = triangles;
    const std::size_t bytes = triangles.size() * sizeof(std::uint32_t);
    Box<float> boxes[8];
    Octants(Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(8, 8, 8)), boxes);

    // Four threads, so that the buffers of the threads do not depend on the machine.
    tbb::task_arena arena(std::min(4, tbb::this_task_arena::max_concurrency()));
    std::array<std::size_t, 8> ends{};
    gMostHeld = gHeld.load();
    const std::size_t base = gHeld.load();
    gCounting = true;
    arena.execute([&] {
        ends = vskOctreeNode::SplitInPlace(triangles.data(), triangles.size(), boxes, positions.data(),
                                           positions.size());
    });
    gCounting = false;
    const std::size_t most = gMostHeld.load() - base;
    EXPECT_LT(most, bytes / 8) << most << " bytes held beside " << bytes;
    EXPECT_EQ(ends[7], triangles.size());
    // The split really ran: the triangles moved and the octants hold a share each.
    EXPECT_NE(triangles, before);
    EXPECT_GT(ends[0], 0u);
    EXPECT_LT(ends[6], ends[7]);
    // Split on several threads at once, each octant still keeps the triangles' order.
    Triangles outside;
    const std::vector<Triangles> lists = ListSplit(before, boxes, positions, outside);
    for (int i = 0; i < 8; ++i) {
        const std::size_t first = i == 0 ? 0 : ends[i - 1];
        EXPECT_TRUE(Triangles(triangles.begin() + std::ptrdiff_t(first), triangles.begin() + std::ptrdiff_t(ends[i]))
                    == lists[i])
            << "octant " << i;
    }
}

namespace {

// Leaf cells of the tree by address: the corner positions of their triangles, in stored order.
typedef std::map<std::string, std::vector<float>> Cells;

std::string CellName(const std::string& parent, int octant) { return parent + char('1' + octant); }

// How many different vertices the triangles use.
std::size_t DistinctVertices(const Triangles& triangles, std::size_t vertexCount)
{
    std::vector<bool> seen(vertexCount);
    std::size_t distinct = 0;
    for (std::uint32_t v : triangles)
        if (v < vertexCount && !seen[v]) {
            seen[v] = true;
            ++distinct;
        }
    return distinct;
}

// The tree built from octant lists: a cell is a leaf once its triangles fit one stored mesh.
void ListTree(const Triangles& triangles, const Box<double>& cell, const std::string& name,
              const std::vector<Vector3<float>>& positions, Cells& cells)
{
    if (triangles.size() <= vskOctreeNode::kMaxIndices &&
        DistinctVertices(triangles, positions.size()) <= vskOctreeNode::kMaxVertices) {
        std::vector<float>& shape = cells[name];
        for (std::uint32_t v : triangles)
            shape.insert(shape.end(), {positions[v].x, positions[v].y, positions[v].z});
        return;
    }
    Box<float> boxes[8];
    Octants(cell, boxes);
    Triangles outside;
    const std::vector<Triangles> lists = ListSplit(triangles, boxes, positions, outside);
    const std::vector<Box<double>> octants = ZvmConverterUtil::SplitBox(cell);
    for (int i = 0; i < 8; ++i)
        if (!lists[i].empty())
            ListTree(lists[i], octants[i], CellName(name, i), positions, cells);
}

Cells PackageCells(const Model& model)
{
    Cells cells;
    for (Group* group : model.groups) {
        Node* node = dynamic_cast<Node*>(group);
        if (!node || node->lodLevel != 15)
            continue;
        std::string name;
        for (std::size_t i = 0; i < node->address.cell.size(); ++i)
            name += char('0' + node->address.cell.at(i));
        std::vector<float>& shape = cells[name];
        for (std::size_t i = 0; i < node->mesh.indicesSize(); ++i) {
            const Vector3<float>& p = node->mesh.positionAt(node->mesh.indexAt(i));
            shape.insert(shape.end(), {p.x, p.y, p.z});
        }
    }
    return cells;
}

} // namespace

TEST(OctreeSplitInPlace, TreeCellsMatchATreeOfOctantLists)
{
    // Deep enough that the root's octants split again; one grid in row order, one shuffled.
    std::mt19937 random(7);
    const int n = 620;
    std::vector<Vector3<float>> positions;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            positions.emplace_back(float(i), float(j), float((i * 7 + j * 3) % 5) * 0.1f);
    Triangles rows;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::uint32_t a = std::uint32_t(j * (n + 1) + i), b = a + 1, c = a + std::uint32_t(n) + 2,
                                d = a + std::uint32_t(n) + 1;
            rows.insert(rows.end(), {a, b, c, a, c, d});
        }
    std::vector<std::size_t> order(rows.size() / 3);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::shuffle(order.begin(), order.end(), random);
    Triangles shuffled;
    for (std::size_t t : order)
        shuffled.insert(shuffled.end(), rows.begin() + std::ptrdiff_t(3 * t), rows.begin() + std::ptrdiff_t(3 * t + 3));

    for (const Triangles* triangles : {&rows, &shuffled}) {
        SCOPED_TRACE(triangles == &rows ? "rows" : "shuffled");
        std::unique_ptr<Model> model(new Model());
        Node* node = new Node(MeshIndexType32, kFullResolutionLod);
        node->name = L"grid";
        Box<double> extents;
        for (const Vector3<float>& p : positions) {
            node->mesh.pushBackPosition(p);
            node->mesh.pushBackNormal(Vector3<float>(0, 0, 1));
            extents.includePoint(Vector3<double>(p.x, p.y, p.z));
        }
        for (std::uint32_t v : *triangles)
            node->mesh.pushBackIndex(unsigned(v));
        model->extents = extents;
        model->groups.push_back(node);
        Box<double> cube = extents;
        cube.makeCube();
        Cells expected;
        ListTree(*triangles, cube, "", positions, expected);
        ASSERT_GT(expected.size(), 8u);
        ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const Cells::value_type& cell) {
            return cell.first.size() == 2;
        }));

        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string path = dir.path().toStdString() + "/out.zvm";
        ASSERT_TRUE(_ZVMWriter_().write(path, "", model.get()));
        std::unique_ptr<Model> loaded = Load(path);
        ASSERT_TRUE(loaded);
        const Cells written = PackageCells(*loaded);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}
