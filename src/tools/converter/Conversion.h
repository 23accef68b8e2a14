#pragma once
// What one run of the converter carries from its start to its end: its input, the record
// stream of the package being written, its counts, its progress lines and what it lost.
#include "io/package/pkzio.h"
#include "objects/Vector.h"
#include "objects/ZvmFileVersion.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zenthor { namespace IO { class PackageHold; } }

// One mesh record as it goes into the package: its header and its arrays.
struct MeshRecord {
    Zenthor::Objects::ZvmMeshHeader header;
    std::vector<std::uint16_t> indices;
    std::vector<Zenthor::Objects::Vector3<float>> positions, normals;
    std::vector<Zenthor::Objects::Vector2<float>> textureCoords;
};

// Models above this many faces get reduced levels of detail.
constexpr std::uint64_t kReducedLevelsAbove = std::uint64_t(1) << 19;

struct ConversionContext {
    ConversionContext();
    ~ConversionContext();
    ConversionContext(const ConversionContext&) = delete;
    ConversionContext& operator=(const ConversionContext&) = delete;

    // Holds the input's path from before its load on: a package input is opened once, by the
    // load, and its pictures and other parts are read from that same open package.
    void holdInput(const std::wstring& path);
    // The package input as its load opened it; null for any other input.
    Zenthor::IO::PackagePtr inputPackage() const;

    // Whether the command line gave the units or the scale: a package input keeps its own
    // units and world matrix otherwise.
    bool unitsGiven = false;
    bool scaleGiven = false;

    // What the conversion lost (one line each, with its counts); a conversion that wrote its
    // output and lost nothing is whole.
    std::vector<std::string> losses;

    // Whether leaves also store reduced levels of detail (set for models above kReducedLevelsAbove faces).
    bool generateLODs = false;
    // Nodes written at full resolution.
    std::atomic<std::int32_t> nodesWritten{0};
    // Faces the cells' half-edge meshes refused: stored at full resolution, but left out of
    // the reduced levels of detail.
    std::atomic<std::uint64_t> refusedFaces{0};

    // The mesh resource being filled: held around every record write.
    std::mutex streamLock;
    // Its writer; null before the first record.
    Zenthor::IO::WriterPtr meshStream;
    // Bytes written through it since it was opened.
    std::uint64_t meshBytesWritten = 0;
    // Set when the medium took fewer bytes than a record holds.
    std::atomic<bool> meshWriteFailed{false};
    // Each cell's coarsest reduced level, held under `streamLock` for the package's last mesh
    // resource: a load reads that one first, so the whole model shows before it is refined.
    std::vector<MeshRecord> heldRecords;

    // Progress lines of the read and of the split into cells.
    struct Phase {
        std::mutex lock;
        std::uint64_t total = 0;
        std::uint64_t done = 0;
        std::uint64_t shown = 0; // thousandths last printed
        bool started = false;
        std::uint64_t work = 0;   // face moves and copies of the split
        std::uint64_t levels = 1; // expected moves and copy of each face
    };
    Phase readPhase, placingPhase;
    // Progress lines of the cells written.
    struct CellProgress {
        std::mutex lock;
        std::uint64_t total = 0;
        std::uint64_t done = 0;
        std::uint64_t cells = 0;
        std::uint64_t shown = 0; // thousandths last printed
    };
    CellProgress cellProgress;

private:
    std::unique_ptr<Zenthor::IO::PackageHold> m_input;
};
