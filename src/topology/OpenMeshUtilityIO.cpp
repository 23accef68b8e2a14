#include <OpenMesh/Core/IO/MeshIO.hh>

#include "objects/Util.h"
#include "topology/CheckedFile.h"
#include "topology/MappedFile.h"
#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"
#include "topology/PlyDirectReader.h"
#include "topology/PlyHeader.h"
#include "topology/ReadProgress.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <map>
#include <memory>
#include <mutex>
#include <streambuf>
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

namespace {

std::mutex quietLock;
int quietDepth = 0;
bool errorsWereOn = false, logWasOn = false;

// The bytes of a file that the half-edge reader takes as they are after its header: the
// header itself is given from a string.
class SplicedBuffer : public std::streambuf {
public:
    SplicedBuffer(std::string head, const unsigned char* body, std::size_t size)
        : m_head(std::move(head)), m_body(reinterpret_cast<const char*>(body)), m_size(size)
    {
        setg(&m_head[0], &m_head[0], &m_head[0] + m_head.size());
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (m_inBody || m_size == 0)
            return traits_type::eof();
        enterBody(0);
        return traits_type::to_int_type(*gptr());
    }

    // Positions count the header's bytes, then the body's.
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override
    {
        const off_type here = off_type(m_inBody ? m_head.size() : 0) + off_type(gptr() - eback());
        const off_type total = off_type(m_head.size() + m_size);
        const off_type target = way == std::ios_base::beg ? offset : way == std::ios_base::cur ? here + offset : total + offset;
        return seekpos(pos_type(target), which);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        const off_type target = off_type(position);
        if (!(which & std::ios_base::in) || target < 0 || target > off_type(m_head.size() + m_size))
            return pos_type(off_type(-1));
        if (target < off_type(m_head.size())) {
            m_inBody = false;
            setg(&m_head[0], &m_head[0] + target, &m_head[0] + m_head.size());
        } else {
            enterBody(std::size_t(target) - m_head.size());
        }
        return position;
    }

private:
    void enterBody(std::size_t at)
    {
        m_inBody = true;
        char* body = const_cast<char*>(m_body);
        setg(body, body + at, body + m_size);
    }

    std::string m_head;
    const char* m_body;
    std::size_t m_size;
    bool m_inBody = false;
};

// A PLY header as the half-edge reader takes it: without a byte-order mark, and with list counts
// of the integer types it does not know given as the known type of the same width (the bytes of
// every count it can hold stay as they are). Empty when the file needs no change.
bool splicedPlyHeader(const MappedFile& file, std::string& head, std::size_t& bodyAt)
{
    const unsigned char* data = file.data();
    const std::size_t size = file.size();
    const std::size_t mark = byteOrderMark(data, size);
    // The end line's "\nend_header" within the first MiB of the file.
    const PlyHeader header = readPlyHeader(data, size, std::min<std::size_t>(size, 1 << 20) - mark);
    if (!header.ended)
        return false;
    static const std::map<std::string, std::string> kSameWidth = {
        {"char", "uchar"},   {"int8", "uchar"},   {"short", "uint16"}, {"ushort", "uint16"},
        {"int16", "uint16"}, {"uint", "int"},     {"int32", "int"},    {"uint32", "int"}};
    std::string text(reinterpret_cast<const char*>(data) + mark, header.endLine - 1 - mark);
    bool changed = mark != 0;
    // From the last line back, so that the offsets of the lines before stay right.
    for (std::size_t i = header.lines.size() - 1; i-- > 0;) {
        const PlyHeaderLine& line = header.lines[i];
        const std::vector<std::string>& w = line.words;
        if (w.size() >= 3 && w[0] == "property" && w[1] == "list" && kSameWidth.count(w[2])) {
            const std::size_t at = line.offset - mark;
            const std::size_t word = text.find(w[2], text.find("list", at) + 4);
            text.replace(word, w[2].size(), kSameWidth.at(w[2]));
            changed = true;
        }
    }
    head = text;
    bodyAt = header.endLine - 1;
    return changed;
}

// Whether a PLY header's vertices name each of the three properties: a part of a colour or of a
// normal is not one, and the reader's values for the parts missing mean nothing.
bool plyVertexHasAll(const MappedFile& file, const char* const (&names)[3])
{
    const PlyHeader header = readPlyHeader(file.data(), file.size());
    const PlyElement* vertex = header.ended ? header.element("vertex") : nullptr;
    int seen = 0;
    for (std::size_t i = 0; vertex && i + 1 < header.lines.size(); ++i) {
        const PlyHeaderLine& line = header.lines[i];
        if (line.kind == PlyLineKind::Property && line.element >= 0 && line.words.size() > 2
            && header.elements[std::size_t(line.element)].name == "vertex")
            for (int k = 0; k < 3; ++k)
                seen |= line.words[2] == names[k] ? 1 << k : 0;
    }
    return seen == 7;
}

} // namespace

QuietOpenMesh::QuietOpenMesh()
{
    std::lock_guard<std::mutex> lock(quietLock);
    if (quietDepth++ == 0) {
        errorsWereOn = ::omerr().is_enabled();
        logWasOn = ::omlog().is_enabled();
        ::omerr().disable();
        ::omlog().disable();
    }
}

QuietOpenMesh::~QuietOpenMesh()
{
    std::lock_guard<std::mutex> lock(quietLock);
    if (--quietDepth == 0) {
        if (errorsWereOn)
            ::omerr().enable();
        if (logWasOn)
            ::omlog().enable();
    }
}

OpenMeshUtility::Mesh* OpenMeshUtility::ReadMesh(const char* path)
{
    MeshFileReport report;
    return ReadMesh(path, report);
}

OpenMeshUtility::Mesh* OpenMeshUtility::ReadMesh(const char* path, MeshFileReport& report)
{
    // The file checked must be the file read: one that changes meanwhile (a copy still
    // running) is refused.
    struct stat before;
    if (!path || ::stat(path, &before) != 0) {
        report = MeshFileReport();
        report.failure = "the file cannot be opened";
        return nullptr;
    }
    if (!checkMeshFile(path, report)) {
        return nullptr;
    }
    std::unique_ptr<Mesh> mesh(new Mesh);
    try {
        mesh->clear();
        // Texture coordinates, normals and colours are kept where the file has them.
        mesh->request_vertex_texcoords2D();
        mesh->request_vertex_normals();
        mesh->request_vertex_colors();
        OpenMesh::IO::Options options = OpenMesh::IO::Options::VertexTexCoord | OpenMesh::IO::Options::VertexNormal |
                                        OpenMesh::IO::Options::VertexColor;
        // Faces the mesh refuses are counted below; its own lines about them would only repeat that.
        QuietOpenMesh quiet;
        // The half-edge library's readers are objects of the process that keep the state of the
        // read they serve: one read at a time.
        static std::mutex libraryReads;
        std::lock_guard<std::mutex> oneRead(libraryReads);
        bool read = false;
        const std::string name(path);
        std::string head;
        std::size_t bodyAt = 0;
        std::unique_ptr<MappedFile> file;
        if (lowerSuffix(name) == ".ply") {
            file.reset(new MappedFile(name));
        }
        static const char* const kColours[3] = {"red", "green", "blue"};
        static const char* const kNormals[3] = {"nx", "ny", "nz"};
        const bool partColour = file && file->data() && !plyVertexHasAll(*file, kColours);
        const bool partNormal = file && file->data() && !plyVertexHasAll(*file, kNormals);
        if (file && file->data() && splicedPlyHeader(*file, head, bodyAt)) {
            SplicedBuffer buffer(head, file->data() + bodyAt, file->size() - bodyAt);
            std::istream in(&buffer);
            read = OpenMesh::IO::read_mesh(*mesh, in, ".ply", options) && !file->cut();
        } else {
            file.reset();
            read = OpenMesh::IO::read_mesh(*mesh, name, options);
        }
        if (!read) {
            report.failure = "the file's reader could not read it";
            return nullptr;
        }
        if (!options.vertex_has_texcoord()) {
            mesh->release_vertex_texcoords2D();
        }
        if (!options.vertex_has_normal() || partNormal) {
            mesh->release_vertex_normals();
        }
        if (!options.vertex_has_color() || partColour) {
            mesh->release_vertex_colors();
        }
    } catch (...) {
        report.failure = "the file's reader could not read it";
        return nullptr; // allocation failure or reader error on malformed data
    }
    struct stat after;
    if (::stat(path, &after) != 0 || after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        report.failure = "the file changed while it was read";
        return nullptr;
    }
    if (mesh->n_faces() == 0) {
        report.failure = "no face of the file could be read";
        return nullptr;
    }
    if (!allPointsFinite(*mesh)) {
        report.failure = "a vertex coordinate is not finite";
        return nullptr;
    }
    if (report.triangles > mesh->n_faces()) {
        report.refusedFaces = report.triangles - mesh->n_faces();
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
                                                        MeshFileReport* report, ReadProgress* progress)
{
    MeshFileReport own;
    MeshFileReport& found = report ? *report : own;
    found = MeshFileReport();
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
        if (!checkMeshFile(name, found, progress)) {
            return nullptr;
        }
        if (damagedFaces) {
            *damagedFaces = found.damagedFaces;
        }
        Zenthor::Objects::Model* model = nullptr;
        PlyDirectResult result = PlyDirectResult::Failed;
        try {
            result = ReadPlyDirect(name, model, &found.failure, progress);
        } catch (...) {
            found.failure = "not enough memory to read it";
            return nullptr; // allocation failure
        }
        if (result == PlyDirectResult::Read) {
            return model;
        }
        if (result == PlyDirectResult::Failed) {
            return nullptr;
        }
    }
    std::unique_ptr<Mesh> mesh(ReadMesh(path, found));
    if (damagedFaces) {
        *damagedFaces = found.damagedFaces;
    }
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
