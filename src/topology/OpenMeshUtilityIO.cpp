#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include "objects/Model.h"
#include "objects/Util.h"
#include "topology/CheckedFile.h"
#include "topology/HalfedgeBuild.h"
#include "topology/MappedFile.h"
#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"
#include "topology/PlyDirectReader.h"
#include "topology/PlyHeader.h"
#include "topology/PlyRecords.h"
#include "topology/ReadProgress.h"
#include "topology/StlReader.h"

#include <sys/stat.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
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

// PLY records into a half-edge mesh through the library's own importer: the same calls its
// reader makes, so that faces the mesh refuses are treated as it treats them.
class ImportingSink : public PlyRecordSink {
public:
    ImportingSink(OpenMeshUtility::Mesh& mesh, const PlyLayout& layout) : m_mesh(mesh), m_importer(mesh), m_layout(layout)
    {
        m_importer.prepare();
        std::uint64_t vertices = 0;
        for (const PlyElement& element : layout.elements)
            vertices += element.use == PlyElement::Use::Vertices ? element.count : 0;
        const PlyElement& faces = layout.elements[std::size_t(layout.faceElement)];
        m_importer.reserve(unsigned(vertices), unsigned(3 * vertices), unsigned(faces.count));
        // Faces without texture coordinates of their own are gathered and put in at once at the
        // end; those with them copy vertices as they come, and go in one by one.
        m_gathered = std::none_of(faces.fields.begin(), faces.fields.end(),
                                  [](const PlyField& field) { return field.role == PlyRole::CornerTexcoords; });
    }

    void vertex(const PlyVertexValues& v) override
    {
        ++m_vertices;
        store(m_importer.add_vertex(), v);
    }
    // Binary vertex records, added together and stored on every processor.
    bool vertices(const unsigned char* records, std::uint64_t count, const PlyElement& element, bool bigEndian) override
    {
        const std::size_t first = m_mesh.n_vertices();
        if (first != m_vertices || count > std::uint64_t(std::numeric_limits<int>::max()) - first) return false;
        m_mesh.resize(first + std::size_t(count), m_mesh.n_edges(), m_mesh.n_faces());
        m_vertices += std::size_t(count);
        const std::size_t record = element.recordSize();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, std::size_t(count), 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
            PlyVertexValues v;
            for (std::size_t item = r.begin(); item < r.end(); ++item) {
                plyVertexRecord(records + item * record, element, bigEndian, v);
                store(OpenMesh::VertexHandle(int(first + item)), v);
            }
        });
        return true;
    }
    void face(const std::vector<std::int64_t>& corners, const std::vector<float>* texcoords) override
    {
        if (m_gathered) {
            for (std::int64_t corner : corners) m_faces.corners.push_back(handleOf(corner));
            m_faces.sizes.push_back(std::uint32_t(corners.size()));
            return;
        }
        m_handles.resize(corners.size());
        for (std::size_t k = 0; k < corners.size(); ++k)
            m_handles[k] = OpenMesh::VertexHandle(handleOf(corners[k]));
        if (texcoords && texcoords->size() == 2 * corners.size())
            takeCornerTexcoords(*texcoords);
        addFace();
    }
    // Triangle records, gathered on every processor; false (nothing gathered) when one is no triangle.
    bool triangles(const unsigned char* records, std::uint64_t count, const PlyTriangleRecord& layout) override
    {
        if (!m_gathered || !m_faces.corners.empty()) return false;
        m_faces.corners.resize(std::size_t(3 * count));
        std::int32_t* corners = m_faces.corners.data();
        const std::size_t record = layout.size();
        std::atomic<bool> all(true);
        tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, count, 1 << 14), [&](const tbb::blocked_range<std::uint64_t>& r) {
            for (std::uint64_t item = r.begin(); item < r.end() && all; ++item) {
                const unsigned char* at = records + std::size_t(item) * record;
                if (layout.count(at) != 3) {
                    all = false;
                    break;
                }
                for (int k = 0; k < 3; ++k) {
                    bool negative = false;
                    corners[3 * item + std::uint64_t(k)] = handleOf(std::int64_t(layout.index(at, k, negative)));
                }
            }
        });
        if (!all) m_faces.corners.clear();
        return all;
    }
    // The gathered faces go in at once where the mesh takes them all so, else one by one.
    void finish()
    {
        if (m_gathered && !addFacesAtOnce(m_mesh, m_faces)) {
            std::size_t at = 0;
            for (std::size_t f = 0; f < m_faces.faces(); ++f) {
                const std::size_t count = m_faces.sizes.empty() ? 3 : m_faces.sizes[f];
                m_handles.resize(count);
                for (std::size_t k = 0; k < count; ++k)
                    m_handles[k] = OpenMesh::VertexHandle(m_faces.corners[at + k]);
                at += count;
                addFace();
            }
        }
        m_faces = FaceCorners();
        m_importer.finish();
    }
    // The attributes read, as the library's reader reports them: a normal or a colour only whole.
    OpenMesh::IO::Options options() const
    {
        OpenMesh::IO::Options options;
        if (m_layout.normals && m_layout.wholeNormal)
            options += OpenMesh::IO::Options::VertexNormal;
        if (m_layout.texcoords)
            options += OpenMesh::IO::Options::VertexTexCoord;
        if (m_layout.colours && m_layout.wholeColour)
            options += OpenMesh::IO::Options::VertexColor;
        return options;
    }

private:
    // A vertex's values as the library's reader sets them.
    void store(OpenMesh::VertexHandle vh, const PlyVertexValues& v)
    {
        m_importer.set_point(vh, OpenMesh::Vec3f(float(v.point[0]), float(v.point[1]), float(v.point[2])));
        if (m_layout.normals)
            m_importer.set_normal(vh, OpenMesh::Vec3f(float(v.normal[0]), float(v.normal[1]), float(v.normal[2])));
        if (m_layout.texcoords)
            m_importer.set_texcoord(vh, OpenMesh::Vec2f(float(v.texcoord[0]), float(v.texcoord[1])));
        if (m_layout.colours)
            m_importer.set_color(vh, OpenMesh::Vec4uc(OpenMesh::Vec4i(v.colour[0], v.colour[1], v.colour[2], v.colour[3])));
    }

    // A corner as the library's handles take it: the stored 32 bits.
    static std::int32_t handleOf(std::int64_t corner) { return std::int32_t(std::uint32_t(corner)); }

    // The face of `m_handles` through the library's importer.
    void addFace()
    {
        const std::size_t before = m_mesh.n_vertices();
        m_importer.add_face(m_handles);
        // A face the mesh refuses is given copies of its corners, which the importer gives only
        // their positions: they take the rest from the corners they copy.
        if (m_mesh.n_vertices() == before + m_handles.size()) {
            for (std::size_t k = 0; k < m_handles.size(); ++k) {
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
    // Each corner's vertex takes the corner's texture coordinate; a vertex that has another one
    // already is copied for it (one copy for each coordinate), so the faces keep their own.
    void takeCornerTexcoords(const std::vector<float>& cornerUV)
    {
        const std::size_t vertices = m_vertices;
        if (m_uvTaken.size() < vertices)
            m_uvTaken.resize(vertices, false);
        for (std::size_t k = 0; k < m_handles.size(); ++k) {
            const std::size_t v = std::size_t(m_handles[k].idx());
            if (v >= vertices)
                continue; // a corner naming no vertex: the face is left out as the mesh leaves it
            const OpenMesh::Vec2f uv(cornerUV[2 * k], cornerUV[2 * k + 1]);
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
    const PlyLayout& m_layout;
    std::vector<OpenMesh::VertexHandle> m_handles;
    std::size_t m_vertices = 0; // the file's own, before any copy
    std::vector<bool> m_uvTaken;
    std::map<std::tuple<std::size_t, std::uint32_t, std::uint32_t>, OpenMesh::VertexHandle> m_copies;
    bool m_gathered = false;
    FaceCorners m_faces;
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
    const std::string name(path);
    // PLY and STL are what the system reads through the half-edge mesh; no other format
    // reaches the library's readers, which are not made for damaged files.
    const std::string suffix = lowerSuffix(name);
    if (suffix != ".ply" && suffix != ".stl") {
        report = MeshFileReport();
        report.failure = "the half-edge read takes PLY and STL files only";
        return nullptr;
    }
    // A PLY is checked as it is read, in one walk; an STL is checked first.
    std::unique_ptr<MappedFile> file(new MappedFile);
    PlyLayout layout;
    if (suffix == ".ply" ? !mapMeshFile(name, *file, report) || !readMeshPlyLayout(*file, layout, report)
                         : !checkMeshFile(name, report) || !file->open(name)) {
        if (report.failure.empty()) report.failure = "the file cannot be opened";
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
        if (suffix == ".stl") {
            // STL goes through the one STL reader, in the form the check took it for: binary
            // when the size is that of the facets counted.
            StlMesh stl;
            std::string error;
            const bool binary = readStlHead(file->chars(), file->size()).sizeMatchesCount();
            read = binary ? readStlBinary(file->chars(), file->size(), stl, error, true)
                          : readStlText(file->chars(), file->size(), stl, error);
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
        } else {
            // PLY records are walked once by the one record walker: checked, counted and given
            // to the library's importer.
            ImportingSink sink(*mesh, layout);
            read = walkMeshPly(*file, layout, report, &sink);
            sink.finish();
            if (file->cut()) {
                report.failure = "the file was shortened while it was read";
                return nullptr;
            }
            if (!read) {
                return nullptr;
            }
            options = sink.options();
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
        // A layout the direct reader takes is checked, then read into the model; any other is
        // checked as the half-edge read walks it.
        MappedFile file;
        PlyLayout layout;
        if (!mapMeshFile(name, file, found) || !readMeshPlyLayout(file, layout, found)) {
            return nullptr;
        }
        if (plyDirectHandles(layout)) {
            const bool checked = walkMeshPly(file, layout, found, nullptr, progress);
            if (file.cut()) {
                found = MeshFileReport();
                found.failure = "the file was shortened while it was read";
                return nullptr;
            }
            if (!checked) {
                return nullptr;
            }
            file.close();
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
