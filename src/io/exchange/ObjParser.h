#pragma once

// Parallel reader of Wavefront OBJ text (with its MTL libraries) into plain mesh arrays,
// one per material group. The loader turns the result into the data model.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace IO {

struct MeshArrays {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> normals;    // empty, or x, y, z per vertex
    std::vector<float> texcoords;  // empty, or u, v per vertex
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
    std::string error;                   // why a parse failed
};

class ObjParser {
public:
    // `folder` is where material libraries and texture maps are looked up.
    // False (with `error` set) for malformed UTF-8 in a name or path and for non-finite
    // coordinates; everything else (unknown statements, bad indices, bad numbers) is read
    // as well as it can be.
    static bool Parse(const char* data, size_t size, const std::string& folder, ObjParseResult& result);

    // Reads one material library file; false when it is not a regular file or not UTF-8.
    static bool ReadMaterialLibrary(const std::string& path, const std::string& folder,
                                    std::vector<ObjMaterial>& materials, std::string& error);
};

}  // namespace IO
}  // namespace Zenthor
