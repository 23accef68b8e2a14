#include "topology/OpenMeshUtility.h"

#include "objects/Model.h"
#include "objects/RawMaterial.h"
#include "objects/Util.h"
#include "topology/MeshFileCheck.h"
#include "topology/WeldTable.h"
#include "topology/ZvmVertex.h"

#include <tbb/concurrent_vector.h>
#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace Zenthor {
namespace Topology {

using Zenthor::Objects::Box;
using Zenthor::Objects::Color3;
using Zenthor::Objects::Model;
using Zenthor::Objects::Node;
using Zenthor::Objects::RawMaterial;
using Zenthor::Objects::RawMesh;
using Zenthor::Objects::Vector2;
using Zenthor::Objects::Vector3;
using Zenthor::Objects::zvmvertex;

namespace {

typedef OpenMeshUtility::Mesh Mesh;
typedef std::map<int, std::string> TextureMap;

std::wstring toWide(const std::string& text)
{
    try {
        return Zenthor::Objects::Util::ConvertToWchar(text);
    } catch (const std::exception&) {
        return utf8ToWide(text); // malformed bytes become replacement characters
    }
}

std::wstring materialName(int index)
{
    return L"Material_" + std::to_wstring(index);
}

} // namespace

bool OpenMeshUtility::CreateRawMeshFromFaces(Mesh* mesh, const std::vector<OpenMesh::FaceHandle>& faces,
                                             RawMesh* target)
{
    if (!mesh || !target || faces.empty()) {
        return false;
    }
    const bool normals = mesh->has_vertex_normals();
    const bool colours = mesh->has_vertex_colors();
    const bool texCoords = mesh->has_vertex_texcoords2D();
    const int faceCount = int(mesh->n_faces());
    auto forEachCorner = [&](const auto& visit) {
        for (OpenMesh::FaceHandle fh : faces) {
            if (!fh.is_valid() || fh.idx() >= faceCount) {
                continue;
            }
            const Mesh::HalfedgeHandle start = mesh->halfedge_handle(fh);
            Mesh::HalfedgeHandle heh = start;
            do {
                visit(unsigned(mesh->to_vertex_handle(heh).idx()));
                heh = mesh->next_halfedge_handle(heh);
            } while (heh != start);
        }
    };

    // A vertex always gives the same key, so only the distinct vertices, in the order they are
    // first met, need welding; the corners then take their vertex's output index.
    const unsigned int unseen = std::numeric_limits<unsigned int>::max();
    std::vector<unsigned int> slot(mesh->n_vertices(), unseen);
    std::vector<unsigned int> firstMet;
    firstMet.reserve(std::min<std::size_t>(mesh->n_vertices(), faces.size() * 3));
    std::size_t cornerCount = 0;
    bool finite = true;
    forEachCorner([&](unsigned int v) {
        ++cornerCount;
        if (slot[v] != unseen) {
            return;
        }
        slot[v] = 0;
        firstMet.push_back(v);
        const Mesh::Point& p = mesh->point(mesh->vertex_handle(v));
        finite = finite && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        if (texCoords) {
            const Mesh::TexCoord2D& t = mesh->texcoord2D(mesh->vertex_handle(v));
            finite = finite && std::isfinite(t[0]) && std::isfinite(t[1]);
        }
    });

    target->reservePositions(target->positionsSize() + firstMet.size());
    if (normals) {
        target->reserveNormals(target->normalsSize() + firstMet.size());
    }
    if (colours) {
        target->reservevertexColors(target->vertexColorsSize() + firstMet.size());
    }
    if (texCoords) {
        target->reserveTextureCoords(target->textureCoordsSize() + firstMet.size());
    }
    target->reserveIndices(target->indicesSize() + cornerCount);

    // Welding compares keys exactly. For finite values that equality is the bit pattern with
    // negative zero taken as zero, so the hash table gives the same vertices as the ordered map.
    WeldTable hashed(finite ? firstMet.size() : 0);
    std::map<zvmvertex, unsigned int> ordered;
    auto keyOf = [&](unsigned int index) {
        return WeldKey(target->positionsData()[index],
                       texCoords ? target->textureCoordsData()[index] : Vector2<float>(), texCoords);
    };
    for (unsigned int v : firstMet) {
        const Mesh::VertexHandle vh = mesh->vertex_handle(v);
        const Mesh::Point& p = mesh->point(vh);
        const Vector3<float> position(p[0], p[1], p[2]);
        Vector2<float> uv;
        if (texCoords) {
            const Mesh::TexCoord2D& t = mesh->texcoord2D(vh);
            uv = Vector2<float>(t[0], t[1]);
        }
        const unsigned int next = static_cast<unsigned int>(target->positionsSize());
        bool fresh = false;
        if (finite) {
            slot[v] = hashed.insert(WeldKey(position, uv, texCoords), next, fresh, keyOf);
        } else {
            auto inserted = ordered.emplace(zvmvertex(position, uv, texCoords), next);
            fresh = inserted.second;
            slot[v] = inserted.first->second;
        }
        if (!fresh) {
            continue;
        }
        target->pushBackPosition(position);
        if (normals) {
            const Mesh::Normal& n = mesh->normal(vh);
            target->pushBackNormal(Vector3<float>(n[0], n[1], n[2]));
        }
        if (colours) {
            const Mesh::Color& c = mesh->color(vh);
            target->pushBackvertexColor(0xFF000000u | (unsigned(c[0]) << 16) | (unsigned(c[1]) << 8) | unsigned(c[2]));
        }
        if (texCoords) {
            target->pushBackTextureCoord(uv);
        }
    }
    forEachCorner([&](unsigned int v) { target->pushBackIndex(slot[v]); });
    return true;
}

RawMesh* OpenMeshUtility::CreateRawMeshFromFaces(Mesh* mesh, const std::vector<OpenMesh::FaceHandle>& faces)
{
    if (!mesh || faces.empty()) {
        return nullptr;
    }
    std::unique_ptr<RawMesh> raw(new RawMesh(Zenthor::Objects::MeshIndexType32));
    CreateRawMeshFromFaces(mesh, faces, raw.get());
    return raw.release();
}

Model* OpenMeshUtility::ToModel(Mesh* mesh)
{
    if (!mesh) {
        return nullptr;
    }
    std::unique_ptr<Model> model(new Model);
    const std::wstring path = GetMeshPath(mesh);
    if (!path.empty()) {
        model->modelName(path.c_str());
    }

    OpenMesh::MPropHandleT<TextureMap> textureMapHandle;
    const bool textured = mesh->get_property_handle(textureMapHandle, "TextureMapping") && mesh->has_face_texture_index();
    if (textured) {
        for (const auto& entry : mesh->property(textureMapHandle)) {
            const float shade = entry.second.empty() ? 0.5f : 1.0f;
            RawMaterial material(Color3(shade, shade, shade), Color3(shade, shade, shade), Color3(0, 0, 0), 1.0f, 0.0f);
            material.materialName(materialName(entry.first).c_str());
            material.textureTag(toWide(entry.second).c_str());
            model->materials.push_back(material);
        }
    } else {
        RawMaterial material;
        material.materialName(materialName(0).c_str());
        model->materials.push_back(material);
    }

    std::unordered_map<int, std::vector<OpenMesh::FaceHandle>> groups;
    const bool faceStatus = mesh->has_face_status();
    if (!textured) {
        groups[0].reserve(mesh->n_faces());
    }
    for (Mesh::FaceHandle fh : mesh->all_faces()) {
        if (faceStatus && mesh->status(fh).deleted()) {
            continue;
        }
        groups[textured ? mesh->texture_index(fh) : 0].push_back(fh);
    }

    tbb::concurrent_vector<Node*> nodes;
    tbb::parallel_for_each(groups.begin(), groups.end(),
                           [&](const std::pair<const int, std::vector<OpenMesh::FaceHandle>>& group) {
                               Node* node = new Node(Zenthor::Objects::MeshIndexType32, 15);
                               node->name = Zenthor::Objects::ZvmBasicString<wchar_t>(materialName(group.first).c_str());
                               CreateRawMeshFromFaces(mesh, group.second, &node->mesh);
                               node->CalculateBoundingBox();
                               nodes.push_back(node);
                           });

    Box<double> extents;
    for (Node* node : nodes) {
        extents.includeBox(node->bounds);
        model->groups.push_back(node);
    }
    extents.makeCube();
    model->extents = extents;
    model->nodeCount = static_cast<int>(groups.size());
    return model.release();
}

} // namespace Topology
} // namespace Zenthor
