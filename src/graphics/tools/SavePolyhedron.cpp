#include "graphics/tools/SavePolyhedron.h"

#include "graphics/tools/Ply.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/path.hpp>

#include <iostream>
#include <map>

namespace ReMesh {

namespace {

struct TagColour {
    double r, g, b;
};

TagColour colourOfTag(int tag)
{
    switch (tag) {
    case 1: return {255, 0, 0};
    case 2: return {153, 0, 178.5};
    case 3: return {229.5, 229.5, 102};
    case 4: return {0, 255, 0};
    case 5: return {178.5, 255, 178.5};
    case 6: return {255, 168.3, 0};
    case 7: return {216.75, 255, 0};
    case 8: return {0, 168.3, 255};
    default: return {204, 204, 204};
    }
}

} // namespace

bool savePolyhedron(const std::vector<Facet_handle>& faces, const std::string& path, const PolyhedronDumpOptions& options)
{
    std::cout << "Saving polyhedron to \"" << path << "\"... " << std::flush;
    const std::string extension = boost::algorithm::to_lower_copy(boost::filesystem::path(path).extension().string());
    if (extension != ".ply") {
        std::cerr << "Bad output polyhedron format" << std::endl;
        return false;
    }

    std::map<Vertex_handle, std::int64_t, Less_handle> vertices;
    for (const Facet_handle& f : faces) {
        Halfedge_handle start = f->halfedge();
        Halfedge_handle h = start;
        do {
            vertices.emplace(h->vertex(), 0);
            h = h->next();
        } while (h != start);
    }
    std::int64_t next = 0;
    for (auto& entry : vertices)
        entry.second = next++;

    const Ply::Type coord = options.doublePrecision ? Ply::Double : Ply::Float;
    Ply::Element vertexElement("vertex", vertices.size());
    const Ply::Property px("x", coord), py("y", coord), pz("z", coord);
    vertexElement.add_property(px);
    vertexElement.add_property(py);
    vertexElement.add_property(pz);
    Ply::Element faceElement("face", faces.size());
    const Ply::Property indices("vertex_indices", Ply::UChar, Ply::Int);
    const Ply::Property flags("flags", Ply::Int);
    const Ply::Property red("red", Ply::UChar), green("green", Ply::UChar), blue("blue", Ply::UChar);
    faceElement.add_property(indices);
    if (options.faceFlags)
        faceElement.add_property(flags);
    if (options.faceColours) {
        faceElement.add_property(red);
        faceElement.add_property(green);
        faceElement.add_property(blue);
    }

    Ply ply;
    if (!ply.open(path, {vertexElement, faceElement}, options.binary ? ply.nativeFormat : Ply::ASCII)) {
        std::cerr << "Cannot open file" << std::endl;
        return false;
    }
    bool ok = true;
    for (const auto& entry : vertices) {
        const Kernel::Point_3& p = entry.first->point();
        ok = ply._element_begin(vertexElement) && ok;
        ok = ply.write(px, p.x()) && ok;
        ok = ply.write(py, p.y()) && ok;
        ok = ply.write(pz, p.z()) && ok;
        ok = ply.write_end() && ok;
    }
    for (const Facet_handle& f : faces) {
        ok = ply._element_begin(faceElement) && ok;
        std::vector<std::int64_t> ids;
        Halfedge_handle start = f->halfedge();
        Halfedge_handle h = start;
        do {
            ids.push_back(vertices[h->vertex()]);
            h = h->next();
        } while (h != start);
        ok = ply.write_count(indices, ids.size()) && ok;
        for (std::int64_t id : ids)
            ok = ply.write_value(indices, id) && ok;
        const int tag = GetMark(f);
        if (options.faceFlags)
            ok = ply.write(flags, (tag == 1 || tag == 2 || tag == 4) ? 32 : 0) && ok;
        if (options.faceColours) {
            const TagColour c = colourOfTag(tag);
            ok = ply.write(red, c.r) && ok;
            ok = ply.write(green, c.g) && ok;
            ok = ply.write(blue, c.b) && ok;
        }
        ok = ply.write_end() && ok;
    }
    ok = ply.close() && ok;
    return ok;
}

bool savePolyhedron(Polyhedron& polyhedron, const std::string& path, const PolyhedronDumpOptions& options)
{
    std::vector<Facet_handle> faces;
    faces.reserve(polyhedron.size_of_facets());
    for (auto f = polyhedron.facets_begin(); f != polyhedron.facets_end(); ++f)
        faces.push_back(f);
    return savePolyhedron(faces, path, options);
}

} // namespace ReMesh
