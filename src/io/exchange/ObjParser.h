#pragma once

// Parallel reader of Wavefront OBJ text (with its MTL libraries) into plain mesh arrays,
// one per material group. The loader turns the result into the data model.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {
class ReadProgress;
}
namespace IO {

struct MeshArrays {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> normals;    // empty, or x, y, z per vertex
    std::vector<float> texcoords;  // empty, or u, v per vertex
    std::vector<uint32_t> colours; // empty, or 0xAARRGGBB per vertex
    std::vector<uint32_t> indices; // three per triangle
    size_t vertexCount() const { return positions.size() / 3; }
};

struct ObjMaterial {
    std::wstring name;
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    float diffuse[3] = {0.8f, 0.8f, 0.8f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float opacity = 1.0f;
    float glossiness = 32.0f;
    std::wstring texturePath;
};

struct ObjGroup {
    std::wstring name;  // empty for faces given before any material
    MeshArrays mesh;
};

struct ObjParseResult {
    std::vector<ObjMaterial> materials;  // every material of every library, in reading order
    std::vector<ObjGroup> groups;        // in creation order, empty ones included
    std::string error;                   // why a parse failed, with its line
    std::vector<std::string> warnings;   // libraries and textures that could not be used
    std::vector<std::string> losses;     // what the file left out or made up, in words
};

// The names of the folders listed so far while one file is read, for matching names ignoring
// case: each folder is listed once, however many names are looked up in it.
class FolderNames;

class ObjParser {
public:
    // `folder` is where material libraries and texture maps are looked up. Names and paths
    // are UTF-8, or Latin-1 where they are not. A leading byte-order mark is passed over. A
    // position followed by three more numbers ("v x y z r g b", each 0 to 1) colours its vertices.
    // False (with `error` set) for coordinates that are not finite in single precision;
    // everything else (unknown statements, bad indices, bad numbers) is read as well as it
    // can be, and what that leaves out or makes up is named in `losses` (also faces whose
    // distinct corners meet in single precision).
    // When `textIsFileMapping`, the text is a read-only mapping of a file and its pages are
    // given back to the system as they are parsed. `progress`, when given, counts the bytes parsed.
    static bool Parse(const char* data, size_t size, const std::string& folder, ObjParseResult& result,
                      bool textIsFileMapping = false, Topology::ReadProgress* progress = nullptr);

    // Reads one material library file; false when it is not a regular file. Textures that
    // are missing or are no pictures leave their material untextured, with a warning.
    static bool ReadMaterialLibrary(const std::string& path, const std::string& folder,
                                    std::vector<ObjMaterial>& materials, std::vector<std::string>& warnings,
                                    FolderNames* listed = nullptr);

    // The file that a name from an OBJ or MTL file means in `folder`: a backslash separates
    // folders, and a part of the name that does not exist as written is matched ignoring
    // case within its folder. The name as written (joined to the folder) when nothing matches.
    static std::string ResolvePath(const std::string& folder, const std::string& name, FolderNames* listed = nullptr);
};

}  // namespace IO
}  // namespace Zenthor
