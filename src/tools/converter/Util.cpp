#include "tools/converter/Util.h"

#include "tools/converter/vskOctree.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <mutex>

using namespace Zenthor::Objects;
using Zenthor::IO::PackagePtr;
namespace zipsvc = quarvel::platform::package::services::provider::zip;

namespace ZvmConverterUtil {

namespace {

using Phase = ConversionContext::Phase;

// Under the phase's lock: a line when it is new or another thousandth is done.
bool ShowPhase(Phase& p, const char* words)
{
    const std::uint64_t thousandths = p.total ? std::min(p.done, p.total) * 1000 / p.total : 1000;
    if (p.started && thousandths <= p.shown)
        return false;
    p.started = true;
    p.shown = thousandths;
    std::cout << "Progress: " << p.done << " / " << p.total << " " << words << std::endl;
    return true;
}

// Under the progress lock.
void PrintProgress(const ConversionContext::CellProgress& p)
{
    std::cout << "Progress: " << p.done << " / " << p.total << " faces in " << p.cells << " cells" << std::endl;
}

// Bytes after which the next record starts a new mesh resource.
const std::uint64_t kResourceLimit = 0x3FFFFFFF;

static_assert(sizeof(Vector3<float>) == 12 && sizeof(Vector2<float>) == 8, "records store packed float arrays");

ZvmMeshHeader RecordHeader(const vskOctreeNode& node, std::size_t indices, std::size_t positions,
                           std::size_t normals, std::size_t textureCoords)
{
    ZvmMeshHeader header;
    std::memcpy(&header.magic, ZvmMeshHeader::kMagic, 8);
    header.id = node.identity;
    header.lodLevel = node.lodLevel;
    header.indexType = 0;
    header.positionCount = std::int32_t(positions);
    header.normalCount = std::int32_t(normals);
    header.textureCoordCount = std::int32_t(textureCoords);
    header.indexCount = std::int32_t(indices);
    header.bounds = node.box;
    header.name = node.name;
    header.cell = node.address;
    return header;
}

// Under the stream lock: the record into the current mesh resource, a new one when there is
// none or the current one is full.
bool WriteLocked(ConversionContext& context, const ZvmMeshHeader& header, const std::vector<std::uint16_t>& indices,
                 const std::vector<Vector3<float>>& positions, const std::vector<Vector3<float>>& normals,
                 const std::vector<Vector2<float>>& textureCoords, PackagePtr package)
{
    Zenthor::IO::WriterPtr& stream = context.meshStream;
    if (context.meshBytesWritten > kResourceLimit || !stream) {
        if (stream && !FinishMeshStream(context, package))
            context.meshWriteFailed = true;
        Zenthor::IO::ResourcePtr resource = Zenthor::IO::pkzCreateMeshResource(package);
        // Straight into the archive when a save was begun, else through the resource's spool.
        stream = resource && package ? zipsvc::WriteIntoArchive(*package, resource) : nullptr;
        if (!stream && resource) {
            stream = resource->openWriteStream();
            if (stream)
                stream->open();
        }
        context.meshBytesWritten = 0;
    }
    if (!stream || !stream->isOpen())
        return false;

    std::uint64_t written = Zenthor::IO::pkzWriteStream(stream, header);
    bool complete = written > 0;
    const struct {
        const void* data;
        std::uint64_t bytes;
    } arrays[] = {{positions.data(), positions.size() * 12ull},
                  {normals.data(), normals.size() * 12ull},
                  {textureCoords.data(), textureCoords.size() * 8ull},
                  {indices.data(), indices.size() * 2ull}};
    for (const auto& array : arrays) {
        if (array.bytes == 0)
            continue;
        const std::uint64_t bytes = stream->write(array.data, array.bytes);
        complete = complete && bytes == array.bytes;
        written += bytes;
    }
    context.meshBytesWritten += written;
    if (!complete)
        context.meshWriteFailed = true; // the medium took fewer bytes than the record holds
    return true;
}

} // namespace

std::vector<Box<double>> SplitBox(const Box<double>& box)
{
    const double hx = box.width() / 2.0, hy = box.height() / 2.0, hz = box.depth() / 2.0;
    const Vector3<double>& lo = box.minimum();
    const Vector3<double>& hi = box.maximum();
    // Low half: minimum to maximum minus the half extent; high half: minimum plus it to maximum.
    const double xs[2][2] = {{lo.x, hi.x - hx}, {lo.x + hx, hi.x}};
    const double ys[2][2] = {{lo.y, hi.y - hy}, {lo.y + hy, hi.y}};
    const double zs[2][2] = {{lo.z, hi.z - hz}, {lo.z + hz, hi.z}};
    // Child codes 1..8 as (x, y, z) halves, 0 low and 1 high.
    static const int order[8][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1},
                                    {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
    std::vector<Box<double>> boxes;
    boxes.reserve(8);
    for (const auto& o : order)
        boxes.emplace_back(Vector3<double>(xs[o[0]][0], ys[o[1]][0], zs[o[2]][0]),
                           Vector3<double>(xs[o[0]][1], ys[o[1]][1], zs[o[2]][1]));
    return boxes;
}

bool SerializeOctreeNode(vskOctreeNode* node, PackagePtr package)
{
    if (!node || !node->context || node->indices.empty() || node->positions.empty())
        return false;
    const ZvmMeshHeader header = RecordHeader(*node, node->indices.size(), node->positions.size(), node->normals.size(),
                                              node->textureCoords.size());
    std::lock_guard<std::mutex> lock(node->context->streamLock);
    return WriteLocked(*node->context, header, node->indices, node->positions, node->normals, node->textureCoords, package);
}

MeshRecord MakeRecord(const vskOctreeNode& node, std::vector<std::uint16_t>&& indices,
                      std::vector<Vector3<float>>&& positions, std::vector<Vector3<float>>&& normals,
                      std::vector<Vector2<float>>&& textureCoords)
{
    MeshRecord record;
    record.header = RecordHeader(node, indices.size(), positions.size(), normals.size(), textureCoords.size());
    record.indices = std::move(indices);
    record.positions = std::move(positions);
    record.normals = std::move(normals);
    record.textureCoords = std::move(textureCoords);
    return record;
}

bool WriteMeshRecord(ConversionContext& context, const MeshRecord& record, PackagePtr package)
{
    if (record.indices.empty() || record.positions.empty())
        return false;
    std::lock_guard<std::mutex> lock(context.streamLock);
    return WriteLocked(context, record.header, record.indices, record.positions, record.normals, record.textureCoords,
                       package);
}

void HoldMeshRecord(ConversionContext& context, MeshRecord&& record)
{
    if (record.indices.empty() || record.positions.empty())
        return;
    std::lock_guard<std::mutex> lock(context.streamLock);
    context.heldRecords.push_back(std::move(record));
}

bool WriteHeldRecords(ConversionContext& context, PackagePtr package)
{
    std::lock_guard<std::mutex> lock(context.streamLock);
    std::vector<MeshRecord> held;
    held.swap(context.heldRecords);
    if (held.empty())
        return true;
    // In a resource of their own, in the order of their cells whatever the threads' order.
    const bool closed = FinishMeshStream(context, package);
    std::sort(held.begin(), held.end(), [](const MeshRecord& a, const MeshRecord& b) {
        if (a.header.cell != b.header.cell)
            return a.header.cell < b.header.cell;
        if (a.header.lodLevel != b.header.lodLevel)
            return a.header.lodLevel < b.header.lodLevel;
        return a.header.id < b.header.id;
    });
    bool written = closed;
    for (const MeshRecord& record : held)
        written = WriteLocked(context, record.header, record.indices, record.positions, record.normals,
                              record.textureCoords, package) && written;
    return written;
}

bool FinishMeshStream(ConversionContext& context, PackagePtr package)
{
    if (!context.meshStream)
        return true;
    const bool closed = context.meshStream->close();
    context.meshStream.reset();
    if (package)
        package->flush();
    return closed;
}

void ResetWriteState(ConversionContext& context)
{
    std::lock_guard<std::mutex> lock(context.streamLock);
    context.meshStream.reset();
    context.meshBytesWritten = 0;
    context.meshWriteFailed = false;
    context.nodesWritten = 0;
    context.heldRecords.clear();
}

bool ReadProgressed(ConversionContext& context, std::uint64_t done, std::uint64_t total)
{
    Phase& p = context.readPhase;
    std::lock_guard<std::mutex> lock(p.lock);
    // A reader announces its passes before it counts them: a new total is a new first line.
    if (total != p.total)
        p.started = false;
    p.total = total;
    p.done = std::min(done, total);
    return ShowPhase(p, "bytes read");
}

void StartPlacing(ConversionContext& context, std::uint64_t total)
{
    Phase& p = context.placingPhase;
    std::lock_guard<std::mutex> lock(p.lock);
    p.total = total;
    p.done = p.shown = p.work = 0;
    p.started = false;
    // A surface fills about four of a cell's eight octants: a level a quarter of the faces,
    // down to cells of about as many faces as a cell holds vertices, twice.
    const std::uint64_t leaf = 2 * vskOctreeNode::kMaxVertices;
    p.levels = 1;
    for (std::uint64_t faces = total; faces > leaf; faces /= 4)
        ++p.levels;
    ShowPhase(p, "faces placed in cells");
}

namespace {

void AddPlacingWork(ConversionContext& context, std::uint64_t faces)
{
    Phase& p = context.placingPhase;
    std::lock_guard<std::mutex> lock(p.lock);
    p.work += faces;
    p.done = std::min(p.total, p.work / p.levels);
    ShowPhase(p, "faces placed in cells");
}

void FinishPlacing(ConversionContext& context)
{
    Phase& p = context.placingPhase;
    std::lock_guard<std::mutex> lock(p.lock);
    if (p.done == p.total && p.started)
        return;
    p.done = p.total;
    p.shown = 0;
    p.started = false;
    ShowPhase(p, "faces placed in cells");
}

} // namespace

void FacesSplit(ConversionContext& context, std::uint64_t faces) { AddPlacingWork(context, faces); }

void FacesPlaced(ConversionContext& context, std::uint64_t faces) { AddPlacingWork(context, faces); }

void StartProgress(ConversionContext& context, std::uint64_t total)
{
    FinishPlacing(context);
    ConversionContext::CellProgress& p = context.cellProgress;
    std::lock_guard<std::mutex> lock(p.lock);
    p.total = total;
    p.done = p.cells = p.shown = 0;
    PrintProgress(p);
}

void CellDone(ConversionContext& context, std::uint64_t faces)
{
    ConversionContext::CellProgress& p = context.cellProgress;
    std::lock_guard<std::mutex> lock(p.lock);
    p.done = std::min(p.total, p.done + faces);
    ++p.cells;
    const std::uint64_t thousandths = p.total ? p.done * 1000 / p.total : 1000;
    if (thousandths > p.shown) {
        p.shown = thousandths;
        PrintProgress(p);
    }
}

void FinishProgress(ConversionContext& context)
{
    ConversionContext::CellProgress& p = context.cellProgress;
    std::lock_guard<std::mutex> lock(p.lock);
    if (p.done == p.total && p.shown == 1000)
        return;
    p.done = p.total;
    p.shown = 1000;
    PrintProgress(p);
}

void PartsSaved(int done)
{
    std::cout << "Progress: " << done << " / " << kSavedParts << " parts saved" << std::endl;
}

} // namespace ZvmConverterUtil
