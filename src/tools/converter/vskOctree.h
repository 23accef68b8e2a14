#pragma once
// One cell of the octree a mesh node is cut into. A cell whose triangles fit one stored mesh
// is written as a leaf while the tree is built; a larger cell splits into its eight octants.
#include "algorithm/repair/ZvmBorderInfoBuilder.h"
#include "io/package/pkzio.h"
#include "objects/Box.h"
#include "objects/OctreeAddress.h"
#include "objects/Vector.h"
#include "topology/ZvmOMTopology.h"
#include "topology/ZvmDecimater.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Bounds the working memory of the cells being decimated at once: a cell waits while the cells
// in flight would take the total past the budget. One cell always runs, so a budget below a
// cell's need only serialises the work. Nothing inside a held section waits on other cells.
class CellMemoryGate {
public:
    // Working memory of a cell per triangle: half-edge mesh, decimater state and written arrays.
    static constexpr std::size_t kBytesPerTriangle = 140;

    explicit CellMemoryGate(std::size_t budget) : mBudget(budget) {}
    // The budget for a model of the given size decimated by this many workers: the model's own
    // size, but never less than one cell of the largest size per worker, so that a model of a
    // few cells still keeps every worker busy while a large one stays near twice its size.
    static std::size_t BudgetFor(std::size_t modelBytes, std::size_t workers);
    void acquire(std::size_t bytes);
    void release(std::size_t bytes);
    std::size_t budget() const { return mBudget; }
    // The most bytes held at once so far.
    std::size_t peak() const;

private:
    mutable std::mutex mMutex;
    std::condition_variable mFreed;
    const std::size_t mBudget;
    std::size_t mUsed = 0;
    std::size_t mPeak = 0;
    int mInFlight = 0;
};

// Counts the cells that have not yet given their border vertices to the border builder. When
// the last has, `whenAll` runs once, on the thread that reported it, while the other cells
// decimate their reduced levels.
class BorderStage {
public:
    BorderStage(std::size_t cells, std::function<void()> whenAll);
    BorderStage(const BorderStage&) = delete;
    BorderStage& operator=(const BorderStage&) = delete;
    // A cell has given its border vertices.
    void done();
    // Runs `whenAll` here when some cell never reported (one not written). Called once every
    // thread that reports is done with its cells.
    void finish();

private:
    std::atomic<std::int64_t> mOpen;
    std::atomic<bool> mStarted{false};
    std::function<void()> mWhenAll;
};

// Which border vertices of the cells may leave the cells' reduced levels. Each cell reports
// every vertex of its border with the two vertices next to it along the border, all by their
// positions. A vertex that one cell alone reports (on the model's own outline), or that exactly
// two cells report with the same two neighbours (on the border between those two alone), may
// go, and the cells beside it drop it alike. Every other border vertex stays: where three cells
// meet, where a border passes twice, and in the cells stored in pieces. Reports may come from
// any thread; `settle` runs once after the last, the questions after it.
class SharedBorders {
public:
    // A position's three coordinates, bit for bit.
    typedef std::array<std::uint32_t, 3> Position;
    static Position At(float x, float y, float z);
    struct Report {
        Position at;
        std::uint32_t cells;
        std::uint64_t pair;
    };
    // A border vertex with its neighbours along a border that passes it once.
    static Report Passed(const Position& vertex, const Position& previous, const Position& next);
    // A border vertex that the border passes more than once, or any vertex of a piece.
    static Report Tangled(const Position& vertex);
    // One cell's reports.
    void add(const std::vector<Report>& reports);
    void settle();
    bool mayMove(const Position& vertex) const;

private:
    std::mutex mMutex;
    std::vector<Report> mReports;
    bool mSettled = false;
};

class vskOctreeNode;
struct ConversionContext;
struct MeshRecord;

// The leaves of the trees being built, copied into their own arrays: written and decimated
// once every tree is split, largest first, so that no processor waits for a large cell begun
// last.
class CellQueue {
public:
    void push(vskOctreeNode* cell);
    std::size_t size() const;
    // Writes every cell and its reduced levels on every processor, in the order of their
    // size (the most triangles first); each holds its share of the gate (may be null) while
    // it runs and reports its border vertices to the stage (may be null).
    // With shared borders (may be null) they are settled first: every cell reported its border
    // as it was queued (copyMesh), before any writes its reduced levels.
    void run(Zenthor::IO::PackagePtr package, CellMemoryGate* gate, BorderStage* stage,
             SharedBorders* borders = nullptr);

private:
    mutable std::mutex mMutex;
    std::vector<vskOctreeNode*> mCells;
};

class vskOctreeNode {
public:
    typedef Zenthor::Topology::ZvmOMTopology Mesh;
    typedef Zenthor::Topology::ZvmDecimater Decimater;

    // Most indices and vertices one stored mesh may hold (16-bit indices).
    static constexpr std::size_t kMaxIndices = 393212;
    static constexpr std::size_t kMaxVertices = 65535;
    // Cells this deep are not split again: their triangles are stored as several meshes.
    static constexpr int kMaxDepth = 16;

    // The vertex arrays a tree is cut from. They are only read and must outlive the tree.
    struct Source {
        const Zenthor::Objects::Vector3<float>* positions = nullptr;
        std::size_t positionCount = 0;
        const Zenthor::Objects::Vector3<float>* normals = nullptr;
        std::size_t normalCount = 0;
        const Zenthor::Objects::Vector2<float>* textureCoords = nullptr;
        std::size_t textureCoordCount = 0;
        // The cells' shared borders; null keeps every cell's border in its reduced levels.
        SharedBorders* borders = nullptr;
    };

    // Builds the whole subtree and writes its leaves, or with a queue copies them and leaves
    // them to the queue (the tree must then outlive the queue's run). The triangles (indexCount
    // corners) are reordered in place as the cells split: every cell's triangles are one range
    // of the array, so a split holds no second copy of them, and a copied leaf gives its part of
    // the array back. The array's content is lost; it must outlive the constructor only.
    vskOctreeNode(vskOctreeNode* parent, const Zenthor::Objects::Box<double>& box, std::uint32_t* triangles,
                  std::size_t indexCount, const Source& source, const std::wstring& name,
                  Zenthor::IO::PackagePtr package, std::uint8_t code,
                  Zenthor::Algorithm::ZvmBorderInfoBuilder* builder, CellMemoryGate* gate = nullptr,
                  CellQueue* queue = nullptr, ConversionContext* context = nullptr,
                  const std::array<std::size_t, 8>* splitEnds = nullptr);
    ~vskOctreeNode();
    vskOctreeNode(const vskOctreeNode&) = delete;
    vskOctreeNode& operator=(const vskOctreeNode&) = delete;

    // True when the triangles fit one mesh: the node then holds them and has been written (or
    // queued), and their part of the array is given back (its content is lost).
    bool copyMesh(std::uint32_t* triangles, std::size_t indexCount, const Source& source,
                  const std::wstring& name, Zenthor::IO::PackagePtr package);
    void serializeNode(const std::wstring& name, Zenthor::IO::PackagePtr package);
    // The mesh's faces as a record at the node's level.
    MeshRecord packMesh(Mesh& mesh) const;
    // The faces the mesh refused.
    std::uint64_t CreateOMTopology(Mesh& mesh);
    void UpdateAddresscode(vskOctreeNode* parent, std::uint8_t code);
    std::size_t decimateMesh(Decimater& decimater, std::size_t collapses);
    // Tells the shared borders (if any) the border vertices of the cell's arrays.
    void reportBorder() const;
    // Gives the border vertices of the cell's mesh to the builder and tells the stage, before
    // the cell is written; the mesh is not kept. The cell is written later with the same
    // identity and gives them no second time.
    void giveBorderEarly();

    int depth = 0;
    Zenthor::Objects::Box<double> box;
    vskOctreeNode* parent = nullptr;
    std::vector<vskOctreeNode*> children;
    std::vector<std::uint16_t> indices;
    std::vector<Zenthor::Objects::Vector3<float>> positions;
    std::vector<Zenthor::Objects::Vector3<float>> normals;
    std::vector<Zenthor::Objects::Vector2<float>> textureCoords;
    std::wstring name;
    Zenthor::Objects::OctreeCellAdress address;
    Zenthor::Objects::ZVUUID identity;
    std::uint16_t lodLevel = 15;
    Zenthor::Algorithm::ZvmBorderInfoBuilder* builder = nullptr;
    // Shared by the whole tree; null lets every cell run at once.
    CellMemoryGate* gate = nullptr;
    // Takes the leaves to write later; null writes them at once.
    CellQueue* queue = nullptr;
    // Told when the cell's border vertices are with the builder; null when none waits.
    BorderStage* stage = nullptr;
    // The builder has the cell's border vertices already (giveBorderEarly).
    bool borderGiven = false;
    // The cells' shared borders (null: the reduced levels keep the whole border).
    SharedBorders* borders = nullptr;
    // The conversion whose package the tree is written into: its record stream, its counts
    // (refused faces, nodes written) and progress lines. Nothing is written without one.
    ConversionContext* context = nullptr;

    // Which of the eight octant boxes takes a triangle: the first holding two or three corners,
    // else the last holding one, else the one whose centre is nearest the centroid.
    static int OctantOf(const Zenthor::Objects::Box<float> (&boxes)[8],
                        const Zenthor::Objects::Vector3<float> (&corners)[3]);
    // OctantOf for one set of eight boxes, with the same answers: a corner's boxes are found
    // from the few distinct intervals the boxes have on each axis, all eight at once.
    class OctantFinder {
    public:
        explicit OctantFinder(const Zenthor::Objects::Box<float> (&boxes)[8]);
        int operator()(const Zenthor::Objects::Vector3<float> (&corners)[3]) const;

    private:
        std::uint32_t boxesHolding(const Zenthor::Objects::Vector3<float>& p) const;
        std::uint32_t halvesHolding(const Zenthor::Objects::Vector3<float>& p) const;
        template <bool kHalves>
        int find(const Zenthor::Objects::Vector3<float> (&corners)[3]) const;
        const Zenthor::Objects::Box<float> (*m_boxes)[8];
        float m_low[3][8], m_high[3][8];
        std::uint32_t m_members[3][8]; // the boxes of each interval, one bit per box
        int m_intervals[3];
        // Two intervals on every axis, as a cell's octants have: their bounds and boxes by lane
        // (x, y, z and a lane that holds every point).
        bool m_halves = false;
        alignas(16) float m_halfLow[2][4], m_halfHigh[2][4];
        alignas(16) std::int32_t m_halfMembers[2][4];
    };
    // Reorders the whole triangles of `triangles` (indexCount corners) in place so that each
    // octant's triangles form one range, octant 0 first, every range in the original order.
    // Triangles naming a vertex past `positionCount` follow the last range and belong to none;
    // the corners past the last whole triangle stay where they are. Returns where each range
    // ends, in corners; range i starts where range i - 1 ends (range 0 at 0). `counted` takes
    // the triangles moved into its count of the split (ZvmConverterUtil::FacesSplit).
    static std::array<std::size_t, 8> SplitInPlace(std::uint32_t* triangles, std::size_t indexCount,
                                                   const Zenthor::Objects::Box<float> (&boxes)[8],
                                                   const Zenthor::Objects::Vector3<float>* positions,
                                                   std::size_t positionCount,
                                                   ConversionContext* counted = nullptr);

    // SplitInPlace into the octants and, for the octants that split for certain (more than
    // kMaxIndices corners, `childDepth` below kMaxDepth: `presplit`), each at once into its own
    // octants as its own split would order them (`childEnds`, from the octant's first corner).
    // The other octants keep the triangles' order.
    static std::array<std::size_t, 8> SplitTwoLevels(std::uint32_t* triangles, std::size_t indexCount,
                                                     const Zenthor::Objects::Box<float> (&boxes)[8],
                                                     const Zenthor::Objects::Box<float> (&octantBoxes)[8][8],
                                                     const Zenthor::Objects::Vector3<float>* positions,
                                                     std::size_t positionCount, int childDepth,
                                                     std::array<std::size_t, 8> (&childEnds)[8],
                                                     std::array<bool, 8>& presplit, ConversionContext* counted = nullptr);

private:
    // Writes this cell, or splits it and builds the children on their ranges of `triangles`;
    // with `splitEnds` the triangles are split already and only the children are built.
    void build(std::uint32_t* triangles, std::size_t indexCount, const Source& source, Zenthor::IO::PackagePtr package,
               const std::array<std::size_t, 8>* splitEnds);
    void buildChildren(std::uint32_t* triangles, const Source& source, Zenthor::IO::PackagePtr package,
                       const std::vector<Zenthor::Objects::Box<double>>& boxes, const std::array<std::size_t, 8>& ends,
                       const std::array<std::size_t, 8>* childEnds, const std::array<bool, 8>& presplit);
    // Appends the triangles from `first` on until the next one would pass a limit; returns
    // where it stopped. Degenerate and out-of-range triangles are skipped.
    std::size_t copyRun(const std::uint32_t* triangles, std::size_t indexCount, std::size_t first,
                        const Source& source, bool stopAtLimit, bool& overflow);
    void clearArrays();
    // Writes the full resolution; false when nothing was written (the arrays are then emptied).
    bool writeFullResolution(const std::wstring& name, Zenthor::IO::PackagePtr package);
    // Fills the mesh from the arrays and gives its border vertices to the builder.
    void buildMesh(Mesh& mesh, std::uint64_t& refused);
    // The reduced levels of the cell's mesh, the arrays already given back.
    void writeReducedLevels(Mesh& mesh, std::uint64_t refused, std::size_t faces, Zenthor::IO::PackagePtr package);
    // A cell at the depth limit stores its triangles as consecutive meshes that each fit.
    void storeInPieces(const std::uint32_t* triangles, std::size_t indexCount, const Source& source,
                       Zenthor::IO::PackagePtr package);
};
