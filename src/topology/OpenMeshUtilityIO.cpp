#include <OpenMesh/Core/IO/MeshIO.hh>

#include "objects/Util.h"
#include "topology/CheckedFile.h"
#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"
#include "topology/PlyDirectReader.h"
#include "topology/ReadProgress.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Zenthor {
namespace Topology {

namespace {

bool allPointsFinite(const OpenMeshUtility::Mesh& mesh)
{
    for (auto vh : mesh.vertices()) {
        const auto& p = mesh.point(vh);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            return false;
        }
    }
    return true;
}

bool hasIsolatedVertex(const OpenMeshUtility::Mesh& mesh)
{
    for (auto vh : mesh.vertices()) {
        if (mesh.is_isolated(vh)) {
            return true;
        }
    }
    return false;
}

bool hasDeletedElements(const OpenMeshUtility::Mesh& mesh)
{
    return OpenMeshUtility::GetFaceCount(mesh) != mesh.n_faces()
        || OpenMeshUtility::GetVertexCount(mesh) != mesh.n_vertices();
}

bool isStlPath(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".stl";
}

void putFloat(unsigned char*& out, float value)
{
    static_assert(sizeof(float) == 4, "STL stores 32-bit floats");
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<unsigned char>(bits >> (8 * i));
}

// Binary STL in one pass through a large buffer: the 80-byte header, the triangle count, then
// per triangle its unit normal, its three corners and a zero attribute word, little-endian.
bool writeBinaryStl(const OpenMeshUtility::Mesh& mesh, std::ostream& file)
{
    std::uint32_t triangles = 0;
    for (auto fh : mesh.faces())
        if (mesh.valence(fh) == 3)
            ++triangles;
    constexpr std::size_t kRecord = 50, kBatch = 65536;
    std::vector<unsigned char> buffer(std::max<std::size_t>(84, kRecord * kBatch));
    std::memset(buffer.data(), ' ', 80);
    const char title[] = "binary STL";
    std::memcpy(buffer.data(), title, sizeof(title) - 1);
    for (int i = 0; i < 4; ++i)
        buffer[80 + i] = static_cast<unsigned char>(triangles >> (8 * i));
    auto put = [&file](const unsigned char* data, std::size_t count) {
        return bool(file.write(reinterpret_cast<const char*>(data), std::streamsize(count)));
    };
    bool ok = put(buffer.data(), 84);
    unsigned char* out = buffer.data();
    for (auto fh : mesh.faces()) {
        if (!ok)
            break;
        if (mesh.valence(fh) != 3)
            continue;
        const auto normal = mesh.calc_face_normal(fh);
        for (int k = 0; k < 3; ++k)
            putFloat(out, float(normal[k]));
        for (auto vh : mesh.fv_range(fh)) {
            const auto& p = mesh.point(vh);
            for (int k = 0; k < 3; ++k)
                putFloat(out, float(p[k]));
        }
        *out++ = 0;
        *out++ = 0;
        if (std::size_t(out - buffer.data()) == kRecord * kBatch) {
            ok = put(buffer.data(), kRecord * kBatch);
            out = buffer.data();
        }
    }
    return ok && put(buffer.data(), std::size_t(out - buffer.data()));
}

std::string lowerSuffix(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string suffix = path.substr(dot);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return suffix;
}

} // namespace

OpenMeshUtility::Mesh* OpenMeshUtility::ReadMesh(const char* path)
{
    // The file checked must be the file read: one that changes meanwhile (a copy still
    // running) is refused.
    struct stat before;
    if (!path || ::stat(path, &before) != 0 || !checkMeshFile(path)) {
        return nullptr;
    }
    std::unique_ptr<Mesh> mesh(new Mesh);
    try {
        mesh->clear();
        // Texture coordinates are kept where the file has them.
        mesh->request_vertex_texcoords2D();
        OpenMesh::IO::Options options = OpenMesh::IO::Options::VertexTexCoord;
        if (!OpenMesh::IO::read_mesh(*mesh, path, options)) {
            return nullptr;
        }
        if (!options.vertex_has_texcoord()) {
            mesh->release_vertex_texcoords2D();
        }
    } catch (...) {
        return nullptr; // allocation failure or reader error on malformed data
    }
    struct stat after;
    if (::stat(path, &after) != 0 || after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        return nullptr;
    }
    if (mesh->n_faces() == 0 || !allPointsFinite(*mesh)) {
        return nullptr;
    }
    std::wstring widePath;
    try {
        widePath = Zenthor::Objects::Util::ConvertToWchar(std::string(path));
    } catch (const std::exception&) {
        widePath = utf8ToWide(path); // a path that is not valid UTF-8 keeps replacement characters
    }
    SetMeshPath(mesh.get(), widePath);
    return mesh.release();
}

Zenthor::Objects::Model* OpenMeshUtility::ReadToRawMesh(const char* path, std::uint64_t* damagedFaces,
                                                        ReadProgress* progress)
{
    if (damagedFaces) {
        *damagedFaces = 0;
    }
    // Binary triangle PLY goes straight into the model; the half-edge mesh would only be thrown away.
    const std::string name(path ? path : "");
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ply") == 0) {
        // The check, the read and the weld, each counted as a pass over the file.
        struct stat info;
        if (progress && ::stat(path, &info) == 0 && info.st_size > 0) {
            progress->expect(3 * std::uint64_t(info.st_size));
        }
        if (!checkMeshFile(name, damagedFaces, progress)) {
            return nullptr;
        }
        Zenthor::Objects::Model* model = nullptr;
        PlyDirectResult result = PlyDirectResult::Failed;
        try {
            result = ReadPlyDirect(name, model, progress);
        } catch (...) {
            return nullptr; // allocation failure
        }
        if (result == PlyDirectResult::Read) {
            return model;
        }
        if (result == PlyDirectResult::Failed) {
            return nullptr;
        }
    }
    std::unique_ptr<Mesh> mesh(ReadMesh(path));
    if (!mesh) {
        return nullptr;
    }
    return ToModel(mesh.get());
}

bool OpenMeshUtility::WriteMesh(const char* path, Mesh* mesh)
{
    if (!path || !mesh) {
        return false;
    }
    const std::string target(path);
    OpenMesh::IO::Options options;
    if (target.rfind(".stl") != std::string::npos) {
        options += OpenMesh::IO::Options::Binary;
    } else if (target.rfind(".ply") != std::string::npos) {
        options += OpenMesh::IO::Options::Binary;
        if (mesh->has_vertex_normals()) {
            options += OpenMesh::IO::Options::VertexNormal;
        }
    } else {
        if (mesh->has_vertex_normals()) {
            options += OpenMesh::IO::Options::VertexNormal;
        }
        if (mesh->has_vertex_texcoords2D()) {
            options += OpenMesh::IO::Options::VertexTexCoord;
        }
    }

    // Repair and clean a copy, so that the caller's mesh stays as it is.
    const bool repair = !mesh->has_vertex_texcoords2D() && HasNonManifoldVertices(*mesh);
    const Mesh* source = mesh;
    std::unique_ptr<Mesh> copy;
    if (repair || hasIsolatedVertex(*mesh) || hasDeletedElements(*mesh)) {
        copy.reset(new Mesh(*mesh));
        if (repair) {
            const std::uint64_t removed = RemoveFacesConnectedToNonManifoldVertices(*copy, true, 16);
            if (removed > 0) {
                std::wcout << L"Removed " << removed << L" degenerate faces" << std::endl;
                if (!std::wcout) {
                    // Standard output is already byte-oriented: say it there instead.
                    std::wcout.clear();
                    std::cout << "Removed " << removed << " degenerate faces" << std::endl;
                }
            }
        }
        copy->request_vertex_status();
        copy->request_edge_status();
        copy->request_face_status();
        copy->delete_isolated_vertices();
        copy->garbage_collection(true, true, true);
        source = copy.get();
    }
    if (GetFaceCount(*source) == 0) {
        return false; // nothing left that would make a mesh file
    }
    // Written beside the target with every write checked, then renamed into place: a full disk
    // leaves the old file as it was.
    std::string failure;
    const bool written = ReplaceFileChecked(target, [&](std::ostream& out) {
        if (isStlPath(target))
            return writeBinaryStl(*source, out);
        return OpenMesh::IO::write_mesh(*source, out, lowerSuffix(target), options, 6);
    }, failure);
    if (!written)
        std::cerr << "Cannot write '" << target << "': " << failure << "\n";
    return written;
}

} // namespace Topology
} // namespace Zenthor
