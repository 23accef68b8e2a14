#pragma once
// The record stream of a conversion, its progress lines and the octant split of a cell.
#include "io/package/pkzio.h"
#include "objects/Box.h"
#include "objects/Vector.h"
#include "tools/converter/Conversion.h"

#include <cstdint>
#include <vector>

class vskOctreeNode;

namespace ZvmConverterUtil {

// The eight octants in child-code order 1..8.
std::vector<Zenthor::Objects::Box<double>> SplitBox(const Zenthor::Objects::Box<double>& box);

// Writes the node's own arrays as one record into its conversion's record stream.
bool SerializeOctreeNode(vskOctreeNode* node, Zenthor::IO::PackagePtr package);
// A record of the given arrays carrying the node's identity, level, box, name and address.
MeshRecord MakeRecord(const vskOctreeNode& node, std::vector<std::uint16_t>&& indices,
                      std::vector<Zenthor::Objects::Vector3<float>>&& positions,
                      std::vector<Zenthor::Objects::Vector3<float>>&& normals,
                      std::vector<Zenthor::Objects::Vector2<float>>&& textureCoords);
// Writes the record into the conversion's record stream.
bool WriteMeshRecord(ConversionContext& context, const MeshRecord& record, Zenthor::IO::PackagePtr package);
// Keeps a cell's coarsest level for the last mesh resource.
void HoldMeshRecord(ConversionContext& context, MeshRecord&& record);
// Closes the current mesh resource and writes the held records into a new one (the last), in
// the order of their cells. False when a resource could not be closed or a record not written.
bool WriteHeldRecords(ConversionContext& context, Zenthor::IO::PackagePtr package);

// Closes the conversion's current mesh resource, if any, and hands it to the package. False
// when the writer could not write its buffered bytes.
bool FinishMeshStream(ConversionContext& context, Zenthor::IO::PackagePtr package);
// Forgets the stream, byte count, failure flag and node counter before a new package.
void ResetWriteState(ConversionContext& context);

// Progress on standard output, flushed for a parent reading the pipe, each line at another
// thousandth of its phase. The phases in order: the read, "Progress: <done> / <total> bytes read"
// (the bytes of the reader's passes over the file); the split of the model into cells,
// "Progress: <done> / <total> faces placed in cells"; the cells written, below.

// A read line when another thousandth is done; true when it printed one.
bool ReadProgressed(ConversionContext& context, std::uint64_t done, std::uint64_t total);
// Starts a count of `total` faces placed, printing its first line. The faces placed are
// estimated from the work of the split: each face is moved once a level and copied into its
// cell, over about as many levels as a surface of that many faces takes.
void StartPlacing(ConversionContext& context, std::uint64_t total);
// A split moved this many faces one level down the tree.
void FacesSplit(ConversionContext& context, std::uint64_t faces);
// This many more faces are in their cells.
void FacesPlaced(ConversionContext& context, std::uint64_t faces);

// One line "Progress: <done> / <total> faces in <cells> cells" each time another thousandth of
// the faces is done. Starts a count of `total` faces, printing its first line; the faces placed
// are then all placed.
void StartProgress(ConversionContext& context, std::uint64_t total);
// A cell with this many faces is done: written at full resolution and at its reduced levels.
void CellDone(ConversionContext& context, std::uint64_t faces);
// The last line, all faces done.
void FinishProgress(ConversionContext& context);

// The parts of the package written after the cells, one line "Progress: <done> / <total> parts
// saved" each: the held records, the documents beside the meshes, the parts of an input package
// and the archive saved.
constexpr int kSavedParts = 4;
void PartsSaved(int done);

} // namespace ZvmConverterUtil
