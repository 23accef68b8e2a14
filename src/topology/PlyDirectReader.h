#pragma once

#include <string>

namespace Zenthor {
namespace Objects {
class Model;
} // namespace Objects

namespace Topology {

class ReadProgress;
struct PlyLayout;

enum class PlyDirectResult {
    Read,       // the model is set
    Failed,     // the file gives no mesh (no face, a non-finite coordinate, malformed)
    NotHandled  // a form this reader leaves to the half-edge reader
};

// Reads a binary PLY of triangles straight into a model, without building a half-edge mesh.
// The model is the one the half-edge reader and ToModel give: faces with an invalid or repeated
// index are skipped, the rest kept in file order with welded vertices in first-use order; a
// vertex keeps its normal (nx, ny, nz) and its colour (red, green, blue as bytes, alpha 255)
// where the file gives all three of one. Text files, polygons, extra elements and layouts
// `plyDirectHandles` does not take are NotHandled. The file must have passed checkMeshFile. `failure` receives why a Failed file gives no mesh.
// `progress`, when given, counts the bytes of the file read.
// Whether the reader takes a file of that layout (read by the mesh rules): polygons past the
// header may still hand it over.
bool plyDirectHandles(const PlyLayout& layout);

PlyDirectResult ReadPlyDirect(const std::string& path, Objects::Model*& model, std::string* failure = nullptr,
                              ReadProgress* progress = nullptr);

} // namespace Topology
} // namespace Zenthor
