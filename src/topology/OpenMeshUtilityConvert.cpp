#include "topology/OpenMeshUtility.h"

#include "objects/Model.h"
#include "objects/RawMaterial.h"
#include "objects/Util.h"
#include "topology/MeshFileCheck.h"
#include "topology/ZvmVertex.h"

#include <tbb/concurrent_vector.h>
#include <tbb/parallel_for_each.h>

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
    std::map<zvmvertex, unsigned int> welded;
    for (OpenMesh::FaceHandle fh : faces) {
        if (!fh.is_valid() || fh.idx() >= int(mesh->n_faces())) {
            continue;
        }
        const Mesh::HalfedgeHandle start = mesh->halfedge_handle(fh);
        Mesh::HalfedgeHandle heh = start;
        do {
            const Mesh::VertexHandle vh = mesh->to_vertex_handle(heh);
            const Mesh::Point& p = mesh->point(vh);
            const Vector3<float> position(p[0], p[1], p[2]);
            Vector2<float> uv;
            if (texCoords) {
                const Mesh::TexCoord2D& t = mesh->texcoord2D(vh);
                uv = Vector2<float>(t[0], t[1]);
            }
            const zvmvertex key(position, uv, texCoords);
            auto found = welded.find(key);
            if (found == welded.end()) {
                const unsigned int index = static_cast<unsigned int>(target->positionsSize());
                found = welded.emplace(key, index).first;
                target->pushBackPosition(position);
                if (normals) {
                    const Mesh::Normal& n = mesh->normal(vh);
                    target->pushBackNormal(Vector3<float>(n[0], n[1], n[2]));
                }
                if (colours) {
                    const Mesh::Color& c = mesh->color(vh);
                    target->pushBackvertexColor(0xFF000000u | (unsigned(c[0]) << 16) | (unsigned(c[1]) << 8)
                                                | unsigned(c[2]));
                }
                if (texCoords) {
                    target->pushBackTextureCoord(uv);
                }
            }
            target->pushBackIndex(found->second);
            heh = mesh->next_halfedge_handle(heh);
        } while (heh != start);
    }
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
