#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include "objects/Model.h"
#include "objects/Util.h"
#include "topology/CheckedFile.h"
#include "topology/MappedFile.h"
#include "topology/MeshFileCheck.h"
#include "topology/ObjRecords.h"
#include "topology/OffRecords.h"
#include "topology/OpenMeshUtility.h"
#include "topology/PlyDirectReader.h"
#include "topology/PlyHeader.h"
#include "topology/PlyRecords.h"
#include "topology/ReadProgress.h"
#include "topology/StlReader.h"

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
#include <tuple>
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

// PLY and OFF records into a half-edge mesh through the library's own importer: the same calls its
// reader makes, so that faces the mesh refuses are treated as it treats them.
class ImportingSink : public PlyRecordSink {
public:
    explicit ImportingSink(OpenMeshUtility::Mesh& mesh) : m_mesh(mesh), m_importer(mesh) { m_importer.prepare(); }

    void begin(const PlyRecordFields& fields, std::uint32_t vertices, std::uint32_t faces) override
    {
        m_fields = fields;
        m_importer.reserve(vertices, 3 * vertices, faces);
    }
    void vertex(const PlyVertexValues& v) override
    {
        ++m_vertices;
        const OpenMesh::VertexHandle vh = m_importer.add_vertex();
        m_importer.set_point(vh, OpenMesh::Vec3f(v.point[0], v.point[1], v.point[2]));
        if (m_fields.normals)
            m_importer.set_normal(vh, OpenMesh::Vec3f(v.normal[0], v.normal[1], v.normal[2]));
        if (m_fields.texcoords)
            m_importer.set_texcoord(vh, OpenMesh::Vec2f(v.texcoord[0], v.texcoord[1]));
        if (m_fields.colours)
            m_importer.set_color(vh, OpenMesh::Vec4uc(OpenMesh::Vec4i(v.colour[0], v.colour[1], v.colour[2], v.colour[3])));
    }
    void cornerTexcoords(const std::vector<float>& uv) override
    {
        m_cornerUV = uv;
        m_cornerUVGiven = true;
    }
    void face(const std::vector<std::uint32_t>& corners) override
    {
        m_handles.resize(corners.size());
        for (std::size_t k = 0; k < corners.size(); ++k)
            m_handles[k] = OpenMesh::VertexHandle(int(corners[k]));
        if (m_cornerUVGiven && m_cornerUV.size() == 2 * corners.size())
            takeCornerTexcoords();
        m_cornerUVGiven = false;
        const std::size_t before = m_mesh.n_vertices();
        m_importer.add_face(m_handles);
        // A face the mesh refuses is given copies of its corners, which the importer gives only
        // their positions: they take the rest from the corners they copy.
        if (m_mesh.n_vertices() == before + corners.size()) {
            for (std::size_t k = 0; k < corners.size(); ++k) {
                const OpenMesh::VertexHandle copy(int(before + k));
                if (m_mesh.has_vertex_normals())
                    m_mesh.set_normal(copy, m_mesh.normal(m_handles[k]));
                if (m_mesh.has_vertex_colors())
                    m_mesh.set_color(copy, m_mesh.color(m_handles[k]));
                if (m_mesh.has_vertex_texcoords2D())
                    m_mesh.set_texcoord2D(copy, m_mesh.texcoord2D(m_handles[k]));
            }
        }
    }
    void finish() { m_importer.finish(); }

    // The attributes read, as the library's reader reports them.
    OpenMesh::IO::Options options() const
    {
        OpenMesh::IO::Options options;
        if (m_fields.normals)
            options += OpenMesh::IO::Options::VertexNormal;
        if (m_fields.texcoords)
            options += OpenMesh::IO::Options::VertexTexCoord;
        if (m_fields.colours)
            options += OpenMesh::IO::Options::VertexColor;
        return options;
    }

private:
    // Each corner's vertex takes the corner's texture coordinate; a vertex that has another one
    // already is copied for it (one copy for each coordinate), so the faces keep their own.
    void takeCornerTexcoords()
    {
        const std::size_t vertices = m_vertices;
        if (m_uvTaken.size() < vertices)
            m_uvTaken.resize(vertices, false);
        for (std::size_t k = 0; k < m_handles.size(); ++k) {
            const std::size_t v = std::size_t(m_handles[k].idx());
            if (v >= vertices)
                continue; // a corner naming no vertex: the face is left out as the mesh leaves it
            const OpenMesh::Vec2f uv(m_cornerUV[2 * k], m_cornerUV[2 * k + 1]);
            if (!m_uvTaken[v]) {
                m_mesh.set_texcoord2D(m_handles[k], uv);
                m_uvTaken[v] = true;
                continue;
            }
            // Compared as stored: a value that is not a number is one value too.
            const auto bits = [](float x) {
                std::uint32_t b;
                std::memcpy(&b, &x, sizeof b);
                return b;
            };
            const OpenMesh::Vec2f has = m_mesh.texcoord2D(m_handles[k]);
            if (bits(has[0]) == bits(uv[0]) && bits(has[1]) == bits(uv[1]))
                continue;
            const auto key = std::make_tuple(v, bits(uv[0]), bits(uv[1]));
            auto found = m_copies.find(key);
            if (found == m_copies.end()) {
                // Copied first: the mesh's arrays may move as the vertex is added.
                const OpenMeshUtility::Mesh::Point point = m_mesh.point(m_handles[k]);
                const OpenMesh::VertexHandle copy = m_importer.add_vertex(point);
                if (m_mesh.has_vertex_normals())
                    m_mesh.set_normal(copy, m_mesh.normal(m_handles[k]));
                if (m_mesh.has_vertex_colors())
                    m_mesh.set_color(copy, m_mesh.color(m_handles[k]));
                m_mesh.set_texcoord2D(copy, uv);
                found = m_copies.emplace(key, copy).first;
            }
            m_handles[k] = found->second;
        }
    }

    OpenMeshUtility::Mesh& m_mesh;
    OpenMesh::IO::ImporterT<OpenMeshUtility::Mesh> m_importer;
    PlyRecordFields m_fields;
    std::vector<OpenMesh::VertexHandle> m_handles;
    std::size_t m_vertices = 0; // the file's own, before any copy
    std::vector<float> m_cornerUV;
    bool m_cornerUVGiven = false;
    std::vector<bool> m_uvTaken;
    std::map<std::tuple<std::size_t, std::uint32_t, std::uint32_t>, OpenMesh::VertexHandle> m_copies;
};

// STL facets into the half-edge mesh in the order the library's own reader gives them: a vertex
// where its position first occurs, each facet after its corners, and a facet naming one vertex
// twice left out. False when `stl` does not number its vertices by first occurrence.
bool importStl(const StlMesh& stl, OpenMeshUtility::Mesh& mesh)
{
    OpenMesh::IO::ImporterT<OpenMeshUtility::Mesh> importer(mesh);
    importer.prepare();
    const std::size_t vertices = stl.positions.size() / 3, facets = stl.indices.size() / 3;
    importer.reserve(unsigned(vertices), unsigned(3 * vertices), unsigned(facets));
    std::vector<OpenMesh::VertexHandle> handles(vertices);
    OpenMesh::IO::BaseImporter::VHandles face(3);
    std::size_t added = 0;
    for (std::size_t f = 0; f < facets; ++f) {
        for (int c = 0; c < 3; ++c) {
            const std::size_t index = stl.indices[3 * f + std::size_t(c)];
            if (index == added && added < vertices) {
                const float* p = &stl.positions[3 * index];
                handles[index] = importer.add_vertex(OpenMesh::Vec3f(p[0], p[1], p[2]));
                ++added;
            } else if (index > added) {
                return false;
            }
            face[std::size_t(c)] = handles[index];
        }
        if (face[0] != face[1] && face[0] != face[2] && face[1] != face[2])
            importer.add_face(face);
    }
    importer.finish();
    return added == vertices;
}

// OBJ records into a half-edge mesh through the library's own importer as its reader makes
// them: each corner of a face gives its vertex the colour of the same number, and the texture
// coordinate and normal it names, before the face (the vertex named twice taken once) is added.
class ObjImportingSink : public ObjRecordSink {
public:
    explicit ObjImportingSink(OpenMeshUtility::Mesh& mesh) : m_mesh(mesh), m_importer(mesh) { m_importer.prepare(); }

    void vertex(const float (&p)[3], const float* colour) override
    {
        // What no corner gives stays zero.
        const OpenMesh::VertexHandle vh = m_importer.add_vertex(OpenMesh::Vec3f(p[0], p[1], p[2]));
        m_mesh.set_normal(vh, OpenMeshUtility::Mesh::Normal(0, 0, 0));
        m_mesh.set_color(vh, OpenMeshUtility::Mesh::Color(0, 0, 0));
        m_mesh.set_texcoord2D(vh, OpenMeshUtility::Mesh::TexCoord2D(0, 0));
        if (colour)
            m_colours.push_back(OpenMesh::Vec3f(colour[0], colour[1], colour[2]));
    }
    void texcoord(const float (&uv)[2]) override { m_texcoords.push_back(OpenMesh::Vec2f(uv[0], uv[1])); }
    void normal(const float (&n)[3]) override { m_normals.push_back(OpenMesh::Vec3f(n[0], n[1], n[2])); }
    void colour(const float (&rgb)[3]) override { m_colours.push_back(OpenMesh::Vec3f(rgb[0], rgb[1], rgb[2])); }
    void face(const std::vector<ObjCorner>& corners) override
    {
        m_handles.clear();
        for (const ObjCorner& corner : corners) {
            const OpenMesh::VertexHandle vh(int(corner.vertex));
            if (corner.vertex < m_colours.size())
                m_importer.set_color(vh, m_colours[corner.vertex]);
            if (corner.texcoord >= 0 && std::size_t(corner.texcoord) < m_texcoords.size())
                m_importer.set_texcoord(vh, m_texcoords[std::size_t(corner.texcoord)]);
            if (corner.normal >= 0 && std::size_t(corner.normal) < m_normals.size())
                m_importer.set_normal(vh, m_normals[std::size_t(corner.normal)]);
            if (std::find(m_handles.begin(), m_handles.end(), vh) == m_handles.end())
                m_handles.push_back(vh);
        }
        if (m_handles.size() < 3)
            return;
        const std::size_t before = m_mesh.n_vertices();
        m_importer.add_face(m_handles);
        // A face the mesh refuses is given copies of its corners, which take the rest from the
        // corners they copy.
        if (m_mesh.n_vertices() == before + m_handles.size()) {
            for (std::size_t k = 0; k < m_handles.size(); ++k) {
                const OpenMesh::VertexHandle copy(int(before + k));
                m_mesh.set_normal(copy, m_mesh.normal(m_handles[k]));
                m_mesh.set_color(copy, m_mesh.color(m_handles[k]));
                m_mesh.set_texcoord2D(copy, m_mesh.texcoord2D(m_handles[k]));
            }
        }
    }
    void finish() { m_importer.finish(); }

    // The attributes the file gives, as the library's reader reports them.
    OpenMesh::IO::Options options() const
    {
        OpenMesh::IO::Options options;
        if (!m_normals.empty())
            options += OpenMesh::IO::Options::VertexNormal;
        if (!m_texcoords.empty())
            options += OpenMesh::IO::Options::VertexTexCoord;
        if (!m_colours.empty())
            options += OpenMesh::IO::Options::VertexColor;
        return options;
    }

private:
    OpenMeshUtility::Mesh& m_mesh;
    OpenMesh::IO::ImporterT<OpenMeshUtility::Mesh> m_importer;
    std::vector<OpenMesh::Vec3f> m_colours, m_normals;
    std::vector<OpenMesh::Vec2f> m_texcoords;
    std::vector<OpenMesh::VertexHandle> m_handles;
};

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
        // read they serve, and its importer reports to one stream of the process: one read at a time.
        static std::mutex libraryReads;
        std::lock_guard<std::mutex> oneRead(libraryReads);
        bool read = false;
        const std::string name(path);
        std::unique_ptr<MappedFile> file;
        const std::string suffix = lowerSuffix(name);
        if (suffix == ".ply" || suffix == ".stl" || suffix == ".off" || suffix == ".obj") {
            file.reset(new MappedFile(name));
        }
        static const char* const kColours[3] = {"red", "green", "blue"};
        static const char* const kNormals[3] = {"nx", "ny", "nz"};
        if (file && suffix == ".stl") {
            // STL goes through the one STL reader, in the form the check took it for: binary
            // when the size is that of the facets counted.
            StlMesh stl;
            std::string error;
            const bool binary = readStlHead(file->chars(), file->size()).sizeMatchesCount();
            read = file->data() && (binary ? readStlBinary(file->chars(), file->size(), stl, error, true)
                                           : readStlText(file->chars(), file->size(), stl, error));
            if (file->cut()) {
                report.failure = "the file was shortened while it was read";
                return nullptr;
            }
            if (!read && !error.empty()) {
                report.failure = error == "non-finite vertex coordinate" ? "a vertex coordinate is not finite" : error;
                return nullptr;
            }
            file.reset();
            std::vector<float>().swap(stl.normals); // the half-edge read keeps no STL normals
            read = read && importStl(stl, *mesh);
            options = OpenMesh::IO::Options();
        } else if (file && (suffix == ".obj" || suffix == ".off")) {
            // OBJ and OFF records are read by their one record reader each, into the library's
            // importer; material libraries are not read for the half-edge mesh. The walk is false
            // when the file is refused, with the reason in the report.
            const auto walk = [&](auto& sink, auto walker) {
                std::string failure;
                read = file->data() && walker(file->chars(), file->size(), sink, &failure);
                sink.finish();
                if (file->cut())
                    failure = "the file was shortened while it was read";
                else if (read)
                    failure.clear();
                options = sink.options();
                if (failure.empty())
                    return true;
                report.failure = failure;
                return false;
            };
            bool taken;
            if (suffix == ".obj") {
                ObjImportingSink sink(*mesh);
                taken = walk(sink, walkObjRecords);
            } else {
                ImportingSink sink(*mesh);
                taken = walk(sink, walkOffRecords);
            }
            if (!taken)
                return nullptr;
        } else if (file) {
            // PLY records are read by the one record walker, into the library's importer.
            const bool partColour = file->data() && !plyVertexHasAll(*file, kColours);
            const bool partNormal = file->data() && !plyVertexHasAll(*file, kNormals);
            ImportingSink sink(*mesh);
            read = file->data() && walkPlyRecords(file->data(), file->size(), sink) && !file->cut();
            sink.finish();
            options = sink.options();
            if (partNormal) {
                options -= OpenMesh::IO::Options::VertexNormal;
            }
            if (partColour) {
                options -= OpenMesh::IO::Options::VertexColor;
            }
        } else {
            read = OpenMesh::IO::read_mesh(*mesh, name, options);
        }
        if (!read) {
            report.failure = "the file's reader could not read it";
            return nullptr;
        }
        if (!options.vertex_has_texcoord()) {
            mesh->release_vertex_texcoords2D();
        }
        if (!options.vertex_has_normal()) {
            mesh->release_vertex_normals();
        }
        if (!options.vertex_has_color()) {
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
    Zenthor::Objects::Model* model = ToModel(mesh.get());
    // A mesh file measures v up from the picture's bottom; the model, as a package stores it,
    // down from its top.
    for (std::size_t g = 0; model && g < std::size_t(model->groups.size()); ++g) {
        auto* node = dynamic_cast<Zenthor::Objects::Node*>(model->groups[g]);
        Zenthor::Objects::Vector2<float>* uv = node ? node->mesh.textureCoordsData() : nullptr;
        for (std::size_t i = 0; uv && i < node->mesh.textureCoordsSize(); ++i) {
            uv[i].y = 1.0f - uv[i].y;
        }
    }
    return model;
}

} // namespace Topology
} // namespace Zenthor
