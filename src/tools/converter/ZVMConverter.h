#pragma once
// The converter's driver: option handling, the shared loader, output names, the package
// branch and the decimated exchange branch.
#include "objects/Model.h"
#include "tools/converter/Conversion.h"
#include "topology/ZvmOMTopology.h"

#include <string>
#include <vector>

namespace OpenMesh { namespace Utils { class Timer; } }

// The timer's text in UTF-8: the mesh library writes its micro sign as one Latin-1 byte.
std::string TimerText(OpenMesh::Utils::Timer& timer);
// That text of the library's own (as_string) in UTF-8.
std::string TimerText(const std::string& latin1);

// The loaded model (owned by the caller) or null; prints the loader's messages. What the
// loader could read only in part is added to the conversion's losses. The context holds the
// input from here on (a package input stays open for the rest of the run).
Zenthor::Objects::Model* readMeshFile(ConversionContext& context, const std::string& path);
// Only an empty output is changed: the input with its extension replaced and/or a suffix added.
void getOutputFileName(const std::string& input, std::string& output, const std::string& extension,
                       const std::string& suffix);
// True when the output and the input name the same file (after resolving links and dots).
bool isSameFile(const std::string& input, const std::string& output);
// The package branch; true when the package was written.
bool createZVM(ConversionContext& context, const std::string& input, const std::string& cameras, std::string& output, int unit, double scale);
// The exchange branch (OBJ, STL or PLY by the output name); true when the file was written.
bool createDecimatedMesh(ConversionContext& context, std::string input, std::string output, double percent, double targetFaces);
// Faces constructOpenMesh left out.
struct MeshBuildDrops {
    std::size_t degenerate = 0;  // two corners welded into one vertex
    std::size_t outOfRange = 0;  // a corner naming no vertex
    std::size_t nonManifold = 0; // refused by the half-edge mesh
};
// With textures (OBJ output), `materialNames` receives the material of each face texture index;
// with `colours`, vertex colours of the model are kept.
Zenthor::Topology::ZvmOMTopology* constructOpenMesh(Zenthor::Objects::Model* model, bool textures, bool normals,
                                                    MeshBuildDrops* drops = nullptr,
                                                    std::vector<std::string>* materialNames = nullptr,
                                                    bool colours = false);
// Vertices removed; borders are kept.
std::size_t decimateMesh(Zenthor::Topology::ZvmOMTopology* mesh, double percent, double targetFaces);
std::string getTexturePath(Zenthor::Objects::Model* model, const std::string& materialName);
bool hasTextures(Zenthor::Objects::Model* model);
