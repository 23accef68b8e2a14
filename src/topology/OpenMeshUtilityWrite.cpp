// Mesh files written from the half-edge mesh: binary STL and PLY by our own writers, the other
// formats (OBJ) through OpenMesh's IO manager, each written beside its target and renamed into
// place once whole.
#include <OpenMesh/Core/IO/MeshIO.hh>

#include "topology/CheckedFile.h"
#include "topology/OpenMeshUtility.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {

namespace {

typedef OpenMeshUtility::Mesh Mesh;
typedef std::map<int, std::string> TextureMap;

bool hasIsolatedVertex(const Mesh& mesh)
{
    for (auto vh : mesh.vertices())
        if (mesh.is_isolated(vh))
            return true;
    return false;
}

bool hasDeletedElements(const Mesh& mesh)
{
    return OpenMeshUtility::GetFaceCount(mesh) != mesh.n_faces() || OpenMeshUtility::GetVertexCount(mesh) != mesh.n_vertices();
}

// The extension with its dot, in lower case; empty without one.
std::string extensionOf(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Little-endian records gathered in a large buffer and written a batch at a time.
class RecordWriter {
public:
    explicit RecordWriter(std::ostream& out) : mOut(out) { mBuffer.reserve(kBatch + 64); }
    void put(const void* data, std::size_t size)
    {
        static_assert(sizeof(float) == 4, "the formats store 32-bit floats");
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        mBuffer.insert(mBuffer.end(), bytes, bytes + size);
    }
    void word(std::uint32_t value)
    {
        const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
        put(bytes, 4);
    }
    void real(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        word(bits);
    }
    void byte(unsigned char value) { mBuffer.push_back(value); }
    // Writes out a full batch; false once a write failed.
    bool next() { return mBuffer.size() < kBatch || flush(); }
    bool flush()
    {
        mOk = mOk && bool(mOut.write(reinterpret_cast<const char*>(mBuffer.data()), std::streamsize(mBuffer.size())));
        mBuffer.clear();
        return mOk;
    }

private:
    static constexpr std::size_t kBatch = 1 << 22;
    std::ostream& mOut;
    std::vector<unsigned char> mBuffer;
    bool mOk = true;
};

// Binary STL: the 80-byte header, the triangle count, then per triangle its unit normal, its
// three corners and a zero attribute word.
bool writeBinaryStl(const Mesh& mesh, std::ostream& file)
{
    std::uint32_t triangles = 0;
    for (auto fh : mesh.faces())
        if (mesh.valence(fh) == 3)
            ++triangles;
    RecordWriter out(file);
    char header[80];
    std::memset(header, ' ', sizeof header);
    const char title[] = "binary STL";
    std::memcpy(header, title, sizeof(title) - 1);
    out.put(header, sizeof header);
    out.word(triangles);
    for (auto fh : mesh.faces()) {
        if (mesh.valence(fh) != 3)
            continue;
        const auto normal = mesh.calc_face_normal(fh);
        for (int k = 0; k < 3; ++k)
            out.real(float(normal[k]));
        for (auto vh : mesh.fv_range(fh)) {
            const auto& p = mesh.point(vh);
            for (int k = 0; k < 3; ++k)
                out.real(float(p[k]));
        }
        out.byte(0);
        out.byte(0);
        if (!out.next())
            return false;
    }
    return out.flush();
}

// A picture's name fits on a header line when it holds no line break or other control byte.
bool fitsOnALine(const std::string& name)
{
    return !name.empty() &&
           std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Binary little-endian PLY: positions, then what the mesh has of normals, colours (bytes) and
// texture coordinates; triangles as lists of three, with the picture each one uses when the
// texture map names more than one.
bool writeBinaryPly(const Mesh& mesh, std::ostream& file)
{
    const bool normals = mesh.has_vertex_normals();
    const bool colours = mesh.has_vertex_colors();
    const bool texCoords = mesh.has_vertex_texcoords2D();
    // The pictures in the order of their texture index; a face's number is its picture's place.
    std::vector<std::string> pictures;
    std::map<int, int> pictureOf;
    OpenMesh::MPropHandleT<TextureMap> table;
    if (texCoords && mesh.get_property_handle(table, "TextureMapping"))
        for (const auto& entry : mesh.property(table))
            if (fitsOnALine(entry.second)) {
                pictureOf[entry.first] = int(pictures.size());
                pictures.push_back(entry.second);
            }
    const bool numbered = pictures.size() > 1 && mesh.has_face_texture_index();

    std::uint32_t triangles = 0;
    for (auto fh : mesh.faces())
        if (mesh.valence(fh) == 3)
            ++triangles;
    std::string header = "ply\nformat binary_little_endian 1.0\n";
    for (const std::string& picture : pictures)
        header += "comment TextureFile " + picture + "\n";
    header += "element vertex " + std::to_string(mesh.n_vertices()) + "\nproperty float x\nproperty float y\nproperty float z\n";
    if (normals)
        header += "property float nx\nproperty float ny\nproperty float nz\n";
    if (colours)
        header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    if (texCoords)
        header += "property float texture_u\nproperty float texture_v\n";
    header += "element face " + std::to_string(triangles) + "\nproperty list uchar int vertex_indices\n";
    if (numbered)
        header += "property int texnumber\n";
    header += "end_header\n";

    RecordWriter out(file);
    out.put(header.data(), header.size());
    for (auto vh : mesh.vertices()) {
        const auto& p = mesh.point(vh);
        for (int k = 0; k < 3; ++k)
            out.real(float(p[k]));
        if (normals) {
            const auto& n = mesh.normal(vh);
            for (int k = 0; k < 3; ++k)
                out.real(float(n[k]));
        }
        if (colours) {
            const auto& c = mesh.color(vh);
            for (int k = 0; k < 3; ++k)
                out.byte(static_cast<unsigned char>(c[k]));
        }
        if (texCoords) {
            const auto& t = mesh.texcoord2D(vh);
            out.real(float(t[0]));
            out.real(float(t[1]));
        }
        if (!out.next())
            return false;
    }
    for (auto fh : mesh.faces()) {
        if (mesh.valence(fh) != 3)
            continue;
        out.byte(3);
        for (auto vh : mesh.fv_range(fh))
            out.word(std::uint32_t(vh.idx()));
        if (numbered) {
            const auto found = pictureOf.find(mesh.texture_index(fh));
            out.word(std::uint32_t(found == pictureOf.end() ? -1 : found->second));
        }
        if (!out.next())
            return false;
    }
    return out.flush();
}

} // namespace

bool OpenMeshUtility::WriteMesh(const char* path, Mesh* mesh, WriteFailure* failure)
{
    if (!path || !mesh)
        return false;
    const std::string target(path);
    const std::string extension = extensionOf(target);
    // A copy without deleted and isolated elements, so that the caller's mesh stays as it is.
    // Faces around non-manifold vertices stay: a file holds what the model holds.
    const Mesh* source = mesh;
    std::unique_ptr<Mesh> copy;
    if (hasIsolatedVertex(*mesh) || hasDeletedElements(*mesh)) {
        copy.reset(new Mesh(*mesh));
        copy->request_vertex_status();
        copy->request_edge_status();
        copy->request_face_status();
        copy->delete_isolated_vertices();
        copy->garbage_collection(true, true, true);
        source = copy.get();
    }
    if (GetFaceCount(*source) == 0) {
        if (failure)
            failure->reason = "the mesh has no face";
        return false;
    }
    OpenMesh::IO::Options options;
    if (source->has_vertex_normals())
        options += OpenMesh::IO::Options::VertexNormal;
    if (source->has_vertex_texcoords2D())
        options += OpenMesh::IO::Options::VertexTexCoord;
    // Written beside the target with every write checked, then renamed into place: a full disk
    // leaves the old file as it was.
    std::string reason;
    int error = 0;
    const bool written = ReplaceFileChecked(target, [&](std::ostream& out) {
        if (extension == ".stl")
            return writeBinaryStl(*source, out);
        if (extension == ".ply")
            return writeBinaryPly(*source, out);
        return OpenMesh::IO::write_mesh(*source, out, extension, options, 6);
    }, reason, &error);
    if (!written) {
        std::cerr << "Cannot write '" << target << "': " << reason << "\n";
        if (failure) {
            failure->reason = reason;
            failure->diskFull = error == ENOSPC || error == EDQUOT;
        }
    }
    return written;
}

} // namespace Topology
} // namespace Zenthor
