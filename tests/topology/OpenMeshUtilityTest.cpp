#include "OmFixtures.h"

#include "objects/Model.h"
#include "topology/ZvmDecimater.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <chrono>
#include <array>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using Zenthor::Objects::Model;
using Zenthor::Objects::Node;
using Zenthor::Topology::OpenMeshUtility;

namespace {

std::vector<Node*> nodesOf(Model& model)
{
    std::vector<Node*> nodes;
    for (unsigned long i = 0; i < model.groups.size(); ++i) {
        nodes.push_back(dynamic_cast<Node*>(model.groups.at(i)));
    }
    return nodes;
}

std::wstring nameOf(const Node* node) { return std::wstring(node->name.c_str()); }

// Adds the texture properties: map entries and the texture index of every face (by face order).
void addTextures(OmMesh& mesh, const std::map<int, std::string>& entries, const std::vector<int>& faceIndices)
{
    OpenMesh::MPropHandleT<std::map<int, std::string>> handle;
    mesh.add_property(handle, "TextureMapping");
    mesh.property(handle) = entries;
    mesh.request_face_texture_index();
    for (auto fh : mesh.faces()) {
        mesh.set_texture_index(fh, faceIndices[std::size_t(fh.idx()) % faceIndices.size()]);
    }
}

// A grid whose left half is bumped and right half flat (collapses of equal error), beside a fan
// whose centre has 40 neighbours; the same vertices and faces in the same order for any mesh type.
template <class Mesh>
void fillDecimationScene(Mesh& mesh)
{
    const int n = 24;
    std::vector<typename Mesh::VertexHandle> v;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float z = x < n / 2 ? 0.4f * std::sin(0.5f * float(x)) * std::cos(0.4f * float(y)) : 0.0f;
            v.push_back(mesh.add_vertex(typename Mesh::Point(float(x), float(y), z)));
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            mesh.add_face(v[a], v[b], v[c]);
            mesh.add_face(v[a], v[c], v[d]);
        }
    const auto centre = mesh.add_vertex(typename Mesh::Point(40.0f, 10.0f, 0.3f));
    std::vector<typename Mesh::VertexHandle> rim;
    for (int k = 0; k < 40; ++k)
        rim.push_back(mesh.add_vertex(typename Mesh::Point(40.0f + 5.0f * std::cos(0.157f * float(k)),
                                                           10.0f + 5.0f * std::sin(0.157f * float(k)),
                                                           0.1f * float(k % 3))));
    for (int k = 0; k < 40; ++k)
        mesh.add_face(centre, rim[std::size_t(k)], rim[std::size_t((k + 1) % 40)]);
    // A closed box, which decimates down to a tetrahedron: there, every collapse would leave
    // two faces back to back.
    typename Mesh::VertexHandle box[8];
    for (int i = 0; i < 8; ++i)
        box[i] = mesh.add_vertex(typename Mesh::Point(60.0f + float(i & 1) * 2.0f, float((i >> 1) & 1) * 3.0f,
                                                      float((i >> 2) & 1) * 1.5f + 0.1f * float(i % 3)));
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        mesh.add_face(box[q[0]], box[q[1]], box[q[2]]);
        mesh.add_face(box[q[0]], box[q[2]], box[q[3]]);
    }
    mesh.request_vertex_status();
    mesh.request_edge_status();
    mesh.request_face_status();
}

// The live faces by their corners' positions, in face order.
template <class Mesh>
std::vector<float> liveFaces(const Mesh& mesh)
{
    std::vector<float> out;
    for (auto f : mesh.faces()) {
        if (mesh.status(f).deleted())
            continue;
        for (auto fv : mesh.fv_range(f)) {
            const auto& p = mesh.point(fv);
            out.insert(out.end(), {float(fv.idx()), p[0], p[1], p[2]});
        }
    }
    return out;
}

} // namespace

TEST(OpenMeshToModel, UntexturedMeshGivesOneMaterialAndNode)
{
    auto mesh = omGrid(3);
    OpenMeshUtility::SetMeshPath(mesh.get(), L"/data/grid.ply");
    std::unique_ptr<Model> model(OpenMeshUtility::ToModel(mesh.get()));
    ASSERT_TRUE(model);
    EXPECT_EQ(std::wstring(model->modelName()), L"/data/grid.ply");
    ASSERT_EQ(model->materials.size(), 1u);
    EXPECT_EQ(std::wstring(model->materials.at(0).materialName()), L"Material_0");
    const auto nodes = nodesOf(*model);
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_NE(nodes[0], nullptr);
    EXPECT_EQ(nameOf(nodes[0]), L"Material_0");
    EXPECT_EQ(nodes[0]->lodLevel, 15);
    EXPECT_EQ(nodes[0]->mesh.indexType(), Zenthor::Objects::MeshIndexType32);
    EXPECT_EQ(nodes[0]->mesh.indicesSize(), 18u * 3);
    EXPECT_EQ(nodes[0]->mesh.positionsSize(), 16u); // shared vertices stay shared
    EXPECT_EQ(model->nodeCount, 1);
    EXPECT_EQ(model->faceCount(), 18u);

    EXPECT_EQ(OpenMeshUtility::ToModel(nullptr), nullptr);
}

TEST(OpenMeshToModel, TextureIndicesMakeMaterialsAndNodes)
{
    auto mesh = omGrid(2);
    addTextures(*mesh, {{0, "wall.png"}, {2, ""}}, {0, 2});
    std::unique_ptr<Model> model(OpenMeshUtility::ToModel(mesh.get()));
    ASSERT_EQ(model->materials.size(), 2u);
    EXPECT_EQ(std::wstring(model->materials.at(0).materialName()), L"Material_0");
    EXPECT_EQ(std::wstring(model->materials.at(0).textureTag()), L"wall.png");
    EXPECT_FLOAT_EQ(model->materials.at(0).diffuse.r, 1.0f);
    EXPECT_EQ(std::wstring(model->materials.at(1).materialName()), L"Material_2");
    EXPECT_FLOAT_EQ(model->materials.at(1).diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(model->materials.at(1).ambient.b, 0.5f);
    EXPECT_FLOAT_EQ(model->materials.at(1).specular.r, 0.0f);

    std::set<std::wstring> names;
    for (Node* node : nodesOf(*model)) {
        names.insert(nameOf(node));
        EXPECT_EQ(node->mesh.indicesSize(), 4u * 3);
    }
    EXPECT_EQ(names, (std::set<std::wstring>{L"Material_0", L"Material_2"}));

    // An empty map still splits by face texture index, with no material at all.
    auto bare = omGrid(2);
    addTextures(*bare, {}, {1, 4, 6});
    std::unique_ptr<Model> bareModel(OpenMeshUtility::ToModel(bare.get()));
    EXPECT_EQ(bareModel->materials.size(), 0u);
    EXPECT_EQ(bareModel->groups.size(), 3u);
}

TEST(OpenMeshToModel, NodesBuiltInParallelHaveDistinctIds)
{
    auto mesh = omGrid(16);
    std::vector<int> indices;
    for (int i = 0; i < 64; ++i) {
        indices.push_back(i);
    }
    addTextures(*mesh, {}, indices);
    std::unique_ptr<Model> model(OpenMeshUtility::ToModel(mesh.get()));
    const auto nodes = nodesOf(*model);
    ASSERT_EQ(nodes.size(), 64u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_FALSE(nodes[i]->address.id.isNil());
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            ASSERT_FALSE(nodes[i]->address.id == nodes[j]->address.id);
        }
    }
}

TEST(OpenMeshToModel, RawMeshWeldingAttributesAndDeletedFaces)
{
    // Two triangles over four distinct vertices of which two coincide: one output vertex there.
    OmMesh mesh;
    auto a = mesh.add_vertex({0, 0, 0}), b = mesh.add_vertex({1, 0, 0}), c = mesh.add_vertex({0, 1, 0});
    auto b2 = mesh.add_vertex({1, 0, 0}), d = mesh.add_vertex({1, 1, 0});
    mesh.add_face(a, b, c);
    mesh.add_face(c, b2, d);
    mesh.request_vertex_colors();
    mesh.request_vertex_normals();
    mesh.set_color(a, OmMesh::Color(10, 20, 30));
    mesh.set_normal(a, OmMesh::Normal(0, 0, 1));
    std::vector<OpenMesh::FaceHandle> faces(mesh.faces_begin(), mesh.faces_end());
    std::unique_ptr<Zenthor::Objects::RawMesh> raw(OpenMeshUtility::CreateRawMeshFromFaces(&mesh, faces));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->positionsSize(), 4u);
    EXPECT_EQ(raw->indicesSize(), 6u);
    EXPECT_EQ(raw->indexAt(1), raw->indexAt(4));
    ASSERT_EQ(raw->vertexColorsSize(), 4u);
    EXPECT_EQ(raw->vertexColorAt(0), 0xFF0A141Eu);
    ASSERT_EQ(raw->normalsSize(), 4u);
    EXPECT_EQ(raw->normalAt(0), Zenthor::Objects::Vector3<float>(0, 0, 1));
    EXPECT_EQ(raw->textureCoordsSize(), 0u);

    // Different texture coordinates at one position stay apart.
    mesh.request_vertex_texcoords2D();
    mesh.set_texcoord2D(b2, OmMesh::TexCoord2D(0.5f, 0.5f));
    std::unique_ptr<Zenthor::Objects::RawMesh> textured(OpenMeshUtility::CreateRawMeshFromFaces(&mesh, faces));
    EXPECT_EQ(textured->positionsSize(), 5u);
    EXPECT_EQ(textured->textureCoordsSize(), 5u);

    Zenthor::Objects::RawMesh target(Zenthor::Objects::MeshIndexType32);
    EXPECT_FALSE(OpenMeshUtility::CreateRawMeshFromFaces(&mesh, {}, &target));
    EXPECT_FALSE(OpenMeshUtility::CreateRawMeshFromFaces(nullptr, faces, &target));
    EXPECT_FALSE(OpenMeshUtility::CreateRawMeshFromFaces(&mesh, faces, nullptr));
    EXPECT_EQ(OpenMeshUtility::CreateRawMeshFromFaces(&mesh, {}), nullptr);

    // Deleted elements are neither counted nor converted.
    auto grid = omGrid(2);
    grid->request_face_status();
    grid->request_edge_status();
    grid->request_vertex_status();
    grid->delete_face(grid->face_handle(0), true);
    EXPECT_EQ(OpenMeshUtility::GetFaceCount(*grid), 7u);
    EXPECT_EQ(OpenMeshUtility::GetVertexCount(*grid), 9u);
    std::unique_ptr<Model> model(OpenMeshUtility::ToModel(grid.get()));
    EXPECT_EQ(model->faceCount(), 7u);
    EXPECT_EQ(OpenMeshUtility::GetFaceCount(OmMesh()), 0u);
}

TEST(OpenMeshUtilityBasics, MeshPathAndProperties)
{
    OmMesh mesh;
    EXPECT_EQ(OpenMeshUtility::GetMeshPath(&mesh), L"");
    EXPECT_TRUE(OpenMeshUtility::SetMeshPath(&mesh, L"C:\\scans\\b\u00fcste.stl"));
    EXPECT_EQ(OpenMeshUtility::GetMeshPath(&mesh), L"C:\\scans\\b\u00fcste.stl");
    EXPECT_TRUE(OpenMeshUtility::SetMeshPath(&mesh, L"second"));
    EXPECT_EQ(OpenMeshUtility::GetMeshPath(&mesh), L"second");
    EXPECT_EQ(OpenMeshUtility::GetMeshPath(nullptr), L"");
    EXPECT_FALSE(OpenMeshUtility::SetMeshPath(nullptr, L"x"));
    typedef OpenMesh::MPropHandleT<std::wstring> Handle;
    EXPECT_FALSE((OpenMeshUtility::SetProperty<Handle, std::wstring>(&mesh, "", L"x")));
    EXPECT_EQ((OpenMeshUtility::GetProperty<Handle, std::wstring>(&mesh, "m:other")), L"");
}

TEST(OpenMeshUtilityBasics, TransformRowVectorConvention)
{
    auto mesh = omGrid(1);
    mesh->request_vertex_normals();
    for (auto vh : mesh->vertices()) {
        mesh->set_normal(vh, OmMesh::Normal(0, 0, 1));
    }
    Zenthor::Objects::Matrix4<float> move;
    move.SetMatrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -2, 3, 1);
    OpenMeshUtility::TransformMesh(*mesh, move);
    EXPECT_EQ(mesh->point(mesh->vertex_handle(3)), OmMesh::Point(6, -1, 3));
    EXPECT_EQ(mesh->normal(mesh->vertex_handle(3)), OmMesh::Normal(0, 0, 1));

    // Rotation by 90 degrees about x (row vectors): y goes to z, z goes to -y; the normal stays
    // one long under the scale 2.
    Zenthor::Objects::Matrix4<float> turn;
    turn.SetMatrix4(2, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1);
    OpenMeshUtility::TransformMesh(*mesh, turn);
    EXPECT_EQ(mesh->point(mesh->vertex_handle(3)), OmMesh::Point(12, -6, -2));
    EXPECT_EQ(mesh->normal(mesh->vertex_handle(3)), OmMesh::Normal(0, -1, 0));
}

// Normals stay at right angles to the moved surface and on its side, one long: a slanted plane
// x = y stretched along x, and a mirror.
TEST(OpenMeshUtilityBasics, TransformKeepsNormalsUnitAndAtRightAngles)
{
    struct Case {
        const char* name;
        float sx, sy;
        OmMesh::Normal expected;
    };
    const float s = 1.0f / std::sqrt(1.25f);
    for (const Case c : {Case{"stretched", 2, 1, OmMesh::Normal(0.5f * s, -1.0f * s, 0)},
                         Case{"mirrored", -1, 1, OmMesh::Normal(-std::sqrt(0.5f), -std::sqrt(0.5f), 0)},
                         Case{"shrunk", 0.001f, 0.001f, OmMesh::Normal(std::sqrt(0.5f), -std::sqrt(0.5f), 0)}}) {
        OmMesh mesh;
        mesh.request_vertex_normals();
        const auto a = mesh.add_vertex(OmMesh::Point(0, 0, 0)), b = mesh.add_vertex(OmMesh::Point(1, 1, 0)),
                   d = mesh.add_vertex(OmMesh::Point(0, 0, 1));
        mesh.add_face(a, b, d);
        for (auto vh : mesh.vertices())
            mesh.set_normal(vh, OmMesh::Normal(std::sqrt(0.5f), -std::sqrt(0.5f), 0));
        Zenthor::Objects::Matrix4<float> scale;
        scale.SetMatrix4(c.sx, 0, 0, 0, 0, c.sy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        OpenMeshUtility::TransformMesh(mesh, scale);
        const OmMesh::Normal n = mesh.normal(a);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(n[k], c.expected[k], 1e-5f) << c.name << " " << k;
        // At right angles to the moved edge a-b.
        EXPECT_NEAR(OpenMesh::dot(n, mesh.point(b) - mesh.point(a)), 0.0f, 1e-5f) << c.name;
    }
}

TEST(OpenMeshRepair, NonManifoldVerticesAreRemovedInPasses)
{
    auto bowTie = omBowTie();
    EXPECT_TRUE(OpenMeshUtility::HasNonManifoldVertices(*bowTie));
    EXPECT_EQ(OpenMeshUtility::RemoveFacesConnectedToNonManifoldVertices(*bowTie, true, 16), 2u);
    EXPECT_EQ(bowTie->n_faces(), 0u);
    EXPECT_EQ(bowTie->n_vertices(), 0u); // isolated vertices went with the faces
    EXPECT_EQ(OpenMeshUtility::RemoveFacesConnectedToNonManifoldVertices(*bowTie, true, 16), 0u);

    auto limited = omBowTie();
    EXPECT_EQ(OpenMeshUtility::RemoveFacesConnectedToNonManifoldVertices(*limited, false, 0), 2u);
    EXPECT_EQ(OpenMeshUtility::GetFaceCount(*limited), 0u);
    EXPECT_EQ(limited->n_faces(), 2u); // marked, not collected

    auto cube = omCube();
    EXPECT_FALSE(OpenMeshUtility::HasNonManifoldVertices(*cube));
    EXPECT_EQ(OpenMeshUtility::RemoveFacesConnectedToNonManifoldVertices(*cube, true, 16), 0u);
    EXPECT_EQ(cube->n_faces(), 12u);
}

TEST(OpenMeshRepair, ConnectedComponents)
{
    OmMesh two;
    for (float dx : {0.0f, 5.0f}) {
        auto a = two.add_vertex({dx, 0, 0}), b = two.add_vertex({dx + 1, 0, 0}), c = two.add_vertex({dx, 1, 0});
        two.add_face(a, b, c);
    }
    const auto vertexComponents = OpenMeshUtility::GetConnectedVertexComponents(&two);
    ASSERT_EQ(vertexComponents.size(), 2u);
    for (const auto& component : vertexComponents) {
        EXPECT_EQ(component.size(), 3u);
    }
    const auto faceComponents = OpenMeshUtility::GetConnectedFaceComponents(&two, nullptr);
    ASSERT_EQ(faceComponents.size(), 2u);
    EXPECT_EQ(faceComponents[0].size(), 1u);
    EXPECT_EQ(faceComponents[1].size(), 1u);
    EXPECT_NE(*faceComponents[0].begin(), *faceComponents[1].begin());

    // Components handed in are used as they are, in their order.
    const OpenMeshUtility::Components given{{3, 4, 5}, {0, 1, 2}};
    const auto fromGiven = OpenMeshUtility::GetConnectedFaceComponents(&two, &given);
    EXPECT_EQ(fromGiven[0], (std::unordered_set<std::int32_t>{1}));
    EXPECT_EQ(fromGiven[1], (std::unordered_set<std::int32_t>{0}));

    auto grid = omGrid(4);
    const auto one = OpenMeshUtility::GetConnectedFaceComponents(grid.get(), nullptr);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 32u);
    EXPECT_TRUE(OpenMeshUtility::GetConnectedVertexComponents(nullptr).empty());
}

TEST(OpenMeshDecimation, KeepsTheBorderAndLiftsItsLocks)
{
    auto grid = omGrid(20); // 800 faces
    // A gentle bump so the interior is not flat.
    for (auto vh : grid->vertices()) {
        auto p = grid->point(vh);
        p[2] = 0.3f * std::sin(p[0] * 0.3f) * std::cos(p[1] * 0.3f);
        grid->set_point(vh, p);
    }
    std::vector<OmMesh::Point> border;
    for (auto vh : grid->vertices()) {
        if (grid->is_boundary(vh)) {
            border.push_back(grid->point(vh));
        }
    }
    ASSERT_TRUE(OpenMeshUtility::DecimateMesh(grid.get(), 0.5f, true));
    const auto faces = OpenMeshUtility::GetFaceCount(*grid);
    EXPECT_GE(faces, 390u);
    EXPECT_LE(faces, 410u);
    EXPECT_EQ(grid->n_faces(), faces); // garbage collected
    std::size_t found = 0;
    for (auto vh : grid->vertices()) {
        EXPECT_FALSE(grid->status(vh).locked());
        if (std::find(border.begin(), border.end(), grid->point(vh)) != border.end()) {
            ++found;
        }
    }
    EXPECT_EQ(found, border.size());
    EXPECT_FALSE(OpenMeshUtility::HasNonManifoldVertices(*grid));
}

TEST(OpenMeshDecimation, RatiosThatMakeNoCollapse)
{
    const float nan = std::nanf("");
    for (float ratio : {0.0f, -0.5f, nan, 1.0f, 7.0f}) {
        auto grid = omGrid(6);
        EXPECT_FALSE(OpenMeshUtility::DecimateMesh(grid.get(), ratio, true)) << ratio;
        EXPECT_EQ(OpenMeshUtility::GetFaceCount(*grid), 72u) << ratio;
        for (auto vh : grid->vertices()) {
            EXPECT_FALSE(grid->status(vh).locked());
        }
    }
    // A caller's own lock survives.
    auto grid = omGrid(6);
    grid->request_vertex_status();
    grid->status(grid->vertex_handle(0)).set_locked(true);
    OpenMeshUtility::DecimateMesh(grid.get(), 0.5f, false);
    EXPECT_TRUE(grid->status(grid->vertex_handle(0)).locked());

    // Every vertex on the border: nothing may go.
    auto strip = omGrid(1);
    EXPECT_FALSE(OpenMeshUtility::DecimateMesh(strip.get(), 0.5f, true));
    EXPECT_EQ(strip->n_faces(), 2u);
    EXPECT_FALSE(OpenMeshUtility::DecimateMesh(nullptr, 0.5f, true));
}

TEST(OpenMeshDecimation, CollapseTestAnswersAsTheLibrarysOwn)
{
    // Every half-edge of meshes with borders, a closed one and dangling ears, then again while
    // random collapses tear the grid apart: the mesh's own collapse test agrees with
    // OpenMesh's compiled one.
    auto ears = omGrid(3);
    {
        // A triangle hanging on one edge, and one touching the grid at a corner only.
        const auto a = ears->add_vertex(OmMesh::Point(1.5f, -1.0f, 0.0f));
        ears->add_face(ears->vertex_handle(2), ears->vertex_handle(1), a);
        const auto b = ears->add_vertex(OmMesh::Point(4.0f, 4.5f, 0.0f)), c = ears->add_vertex(OmMesh::Point(4.5f, 4.0f, 0.0f));
        ears->add_face(ears->vertex_handle(15), b, c);
    }
    // Two triangles over the same three corners, back to back: each edge has one apex twice.
    auto pillow = std::make_unique<OmMesh>();
    {
        const auto a = pillow->add_vertex(OmMesh::Point(0, 0, 0)), b = pillow->add_vertex(OmMesh::Point(1, 0, 0)),
                   c = pillow->add_vertex(OmMesh::Point(0, 1, 0));
        pillow->add_face(a, b, c);
        pillow->add_face(b, a, c);
        ASSERT_EQ(pillow->n_faces(), 2u);
    }
    // A disc of 40 triangles around one vertex: rings too large to compare in place.
    auto fan = std::make_unique<OmMesh>();
    {
        const auto centre = fan->add_vertex(OmMesh::Point(0, 0, 0));
        std::vector<OmMesh::VertexHandle> rim;
        for (int k = 0; k < 40; ++k)
            rim.push_back(fan->add_vertex(OmMesh::Point(std::cos(k * 0.157f), std::sin(k * 0.157f), 0)));
        for (int k = 0; k < 40; ++k)
            fan->add_face(centre, rim[std::size_t(k)], rim[std::size_t((k + 1) % 40)]);
        // A second fan vertex beside the first, so both ends of an edge have large rings.
        const auto other = fan->add_vertex(OmMesh::Point(2.5f, 0, 0));
        std::vector<OmMesh::VertexHandle> outer{rim[0]};
        for (int k = 1; k < 36; ++k)
            outer.push_back(fan->add_vertex(OmMesh::Point(2.5f + std::cos(k * 0.17f), std::sin(k * 0.17f), 0)));
        for (std::size_t k = 0; k + 1 < outer.size(); ++k)
            fan->add_face(other, outer[k + 1], outer[k]);
    }
    std::vector<std::unique_ptr<OmMesh>> meshes;
    meshes.push_back(std::move(fan));
    meshes.push_back(std::move(pillow));
    meshes.push_back(omGrid(5));
    meshes.push_back(omCube());
    meshes.push_back(omBowTie());
    meshes.push_back(std::move(ears));
    auto compareAll = [](OmMesh& mesh, int& compared) {
        for (auto h : mesh.halfedges()) {
            if (mesh.status(mesh.edge_handle(h)).deleted())
                continue;
            const bool ours = mesh.is_collapse_ok(h);
            ASSERT_EQ(ours, mesh.OpenMesh::TriConnectivity::is_collapse_ok(h)) << "half-edge " << h.idx();
            ++compared;
        }
    };
    int compared = 0, collapsed = 0;
    for (auto& mesh : meshes) {
        mesh->request_vertex_status();
        mesh->request_edge_status();
        mesh->request_face_status();
        compareAll(*mesh, compared);
    }
    auto grid = omGrid(8);
    grid->request_vertex_status();
    grid->request_edge_status();
    grid->request_face_status();
    unsigned seed = 11;
    for (int round = 0; round < 40; ++round) {
        seed = seed * 1103515245u + 12345u;
        const auto h = grid->halfedge_handle(int((seed >> 8) % grid->n_halfedges()));
        if (!grid->status(grid->edge_handle(h)).deleted() && grid->is_collapse_ok(h)) {
            grid->collapse(h);
            ++collapsed;
        }
        compareAll(*grid, compared);
    }
    EXPECT_GT(collapsed, 10);
    EXPECT_GT(compared, 5000);
}

namespace {

// The ring clockwise from `start` as the circulator steps round it, one read after another.
std::vector<OmMesh::HalfedgeHandle> ClockwiseRing(const OmMesh& mesh, OmMesh::HalfedgeHandle start)
{
    std::vector<OmMesh::HalfedgeHandle> ring;
    OmMesh::HalfedgeHandle h = start;
    do {
        ring.push_back(h);
        h = mesh.cw_rotated_halfedge_handle(h);
    } while (h != start && ring.size() < 1000);
    return ring;
}

template <int kMax>
void ExpectRingFrom(const OmMesh& mesh, OmMesh::HalfedgeHandle start, const std::vector<OmMesh::HalfedgeHandle>& expected)
{
    OmMesh::HalfedgeHandle ring[kMax];
    const int size = mesh.ringFrom(start, ring);
    if (expected.size() > std::size_t(kMax)) {
        EXPECT_EQ(size, kMax + 1) << "start " << start.idx() << ", at most " << kMax;
        return;
    }
    ASSERT_EQ(size, int(expected.size())) << "start " << start.idx() << ", at most " << kMax;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ring)) << "start " << start.idx() << ", at most " << kMax;
}

} // namespace

TEST(OpenMeshDecimation, RingsWalkedFromBothEndsAreTheCirculatorsRings)
{
    // From every outgoing half-edge of every vertex (inner, border, a bow tie's shared corner,
    // a fan's centre of 40 and its rim, a grid torn by random collapses): the ring walked from
    // both ends holds the clockwise ring in its order, or tells that it holds more than its
    // room; the visit of every outgoing half-edge reaches each once and stops where told.
    auto fan = std::make_unique<OmMesh>();
    {
        const auto centre = fan->add_vertex(OmMesh::Point(0, 0, 0));
        std::vector<OmMesh::VertexHandle> rim;
        for (int k = 0; k < 40; ++k)
            rim.push_back(fan->add_vertex(OmMesh::Point(std::cos(k * 0.157f), std::sin(k * 0.157f), 0)));
        for (int k = 0; k + 1 < 40; ++k)
            fan->add_face(centre, rim[std::size_t(k)], rim[std::size_t(k + 1)]);
    }
    auto torn = omGrid(8);
    torn->request_vertex_status();
    torn->request_edge_status();
    torn->request_face_status();
    unsigned seed = 5;
    int collapsed = 0;
    for (int round = 0; round < 60; ++round) {
        seed = seed * 1103515245u + 12345u;
        const auto h = torn->halfedge_handle(int((seed >> 8) % torn->n_halfedges()));
        if (!torn->status(torn->edge_handle(h)).deleted() && torn->is_collapse_ok(h)) {
            torn->collapse(h);
            ++collapsed;
        }
    }
    ASSERT_GT(collapsed, 15);
    std::vector<std::unique_ptr<OmMesh>> meshes;
    meshes.push_back(std::move(fan));
    meshes.push_back(std::move(torn));
    meshes.push_back(omGrid(3));
    meshes.push_back(omCube());
    meshes.push_back(omBowTie());
    std::set<std::size_t> sizes;
    for (const auto& mesh : meshes) {
        for (const auto v : mesh->vertices()) {
            if (!mesh->halfedge_handle(v).is_valid())
                continue;
            for (auto out = mesh->cvoh_iter(v); out.is_valid(); ++out) {
                const std::vector<OmMesh::HalfedgeHandle> expected = ClockwiseRing(*mesh, *out);
                sizes.insert(expected.size());
                ExpectRingFrom<1>(*mesh, *out, expected);
                ExpectRingFrom<2>(*mesh, *out, expected);
                ExpectRingFrom<3>(*mesh, *out, expected);
                ExpectRingFrom<4>(*mesh, *out, expected);
                ExpectRingFrom<7>(*mesh, *out, expected);
                ExpectRingFrom<32>(*mesh, *out, expected);
                std::multiset<int> seen;
                EXPECT_TRUE(mesh->everyOutgoing(*out, [&](OmMesh::HalfedgeHandle h) {
                    seen.insert(h.idx());
                    return true;
                }));
                std::multiset<int> wanted;
                for (const auto h : expected)
                    wanted.insert(h.idx());
                EXPECT_EQ(seen, wanted) << "start " << out->idx();
                // Stopped at the k-th half-edge: k visits, and the answer says so.
                for (std::size_t k = 1; k <= expected.size(); ++k) {
                    std::size_t visits = 0;
                    EXPECT_FALSE(mesh->everyOutgoing(*out, [&](OmMesh::HalfedgeHandle) { return ++visits < k; }));
                    EXPECT_EQ(visits, k);
                }
            }
        }
    }
    // Rings of two and three (corners of a grid and of a bow tie), up to the fan's centre of 40.
    EXPECT_TRUE(sizes.count(2) && sizes.count(3) && sizes.count(40)) << sizes.size();
}

TEST(OpenMeshDecimation, DecimaterCollapsesAsTheLibrarysOwn)
{
    // The half-edge mesh's decimater against the library's decimater on OpenMesh's plain mesh:
    // the same collapses, in steps with a locked border as the converter's levels (the quadric
    // module alone, also with a bound on its error, and the library's own quadric module, which
    // the decimater ranks through the module interface), and to a face count with the normal
    // flipping module as the editor's decimation; and with the priorities kept from step to
    // step, as the converter's levels keep them, with a collapse made on the mesh between steps.
    typedef OpenMesh::TriMesh_ArrayKernelT<OpenMesh::DefaultTraits> PlainMesh;
    const struct {
        bool withNormalFlipping;
        double maxError; // 0: the module's default
        bool libraryQuadric;
        bool keptPriorities = false;
    } cases[] = {{false, 0.0, false}, {false, 0.02, false}, {true, 0.0, false}, {false, 0.0, true},
                 {false, 0.0, false, true}};
    std::size_t unbounded = 0;
    for (const auto& c : cases) {
        const bool withNormalFlipping = c.withNormalFlipping;
        SCOPED_TRACE(testing::Message() << "flipping " << withNormalFlipping << ", bound " << c.maxError
                                        << ", library quadric " << c.libraryQuadric);
        OmMesh ours;
        PlainMesh plain;
        fillDecimationScene(ours);
        fillDecimationScene(plain);
        ASSERT_EQ(liveFaces(ours), liveFaces(plain));
        if (!withNormalFlipping) {
            for (auto v : ours.vertices())
                if (ours.is_boundary(v))
                    ours.status(v).set_locked(true);
            for (auto v : plain.vertices())
                if (plain.is_boundary(v))
                    plain.status(v).set_locked(true);
        }
        Zenthor::Topology::ZvmDecimater oursDecimater(ours);
        OpenMesh::Decimater::DecimaterT<PlainMesh> plainDecimater(plain);
        Zenthor::Topology::ZvmQuadricModule::Handle oursQuadric;
        OpenMesh::Decimater::ModQuadricT<OmMesh>::Handle libraryQuadric;
        OpenMesh::Decimater::ModQuadricT<PlainMesh>::Handle plainQuadric;
        OpenMesh::Decimater::ModNormalFlippingT<OmMesh>::Handle oursFlipping;
        OpenMesh::Decimater::ModNormalFlippingT<PlainMesh>::Handle plainFlipping;
        ASSERT_TRUE(c.libraryQuadric ? oursDecimater.add(libraryQuadric) : oursDecimater.add(oursQuadric));
        ASSERT_TRUE(plainDecimater.add(plainQuadric));
        if (withNormalFlipping) {
            ASSERT_TRUE(oursDecimater.add(oursFlipping));
            ASSERT_TRUE(plainDecimater.add(plainFlipping));
        }
        ASSERT_TRUE(oursDecimater.initialize());
        ASSERT_TRUE(plainDecimater.initialize());
        if (c.maxError > 0.0) {
            oursDecimater.module(oursQuadric).set_max_err(c.maxError, false);
            plainDecimater.module(plainQuadric).set_max_err(c.maxError, false);
        }
        if (withNormalFlipping) {
            const std::size_t done = oursDecimater.decimate_to_faces(0, 150);
            EXPECT_EQ(done, plainDecimater.decimate_to_faces(0, 150));
            EXPECT_GT(done, 400u);
            EXPECT_EQ(liveFaces(ours), liveFaces(plain));
            continue;
        }
        if (c.keptPriorities)
            oursDecimater.keepPriorities();
        std::size_t total = 0;
        for (std::size_t step : {300u, 150u, 60u, 1000u}) {
            if (c.keptPriorities && total > 0) {
                // The first half-edge both meshes may collapse, from a varying start.
                for (std::size_t k = 0; k < ours.n_halfedges(); ++k) {
                    const auto h = ours.halfedge_handle(int((k + 37 * step) % ours.n_halfedges()));
                    const auto p = plain.halfedge_handle(h.idx());
                    if (ours.status(ours.edge_handle(h)).deleted() || !ours.is_collapse_ok(h) ||
                        !plain.is_collapse_ok(p) || ours.status(ours.from_vertex_handle(h)).locked())
                        continue;
                    const auto kept = ours.to_vertex_handle(h);
                    ours.collapse(h);
                    plain.collapse(p);
                    oursDecimater.collapsedOutside(kept);
                    break;
                }
            }
            const std::size_t done = oursDecimater.decimate(step);
            ASSERT_EQ(done, plainDecimater.decimate(step)) << step;
            ASSERT_EQ(liveFaces(ours), liveFaces(plain)) << step;
            for (std::size_t v = 0; v < ours.n_vertices(); ++v)
                ASSERT_EQ(ours.status(ours.vertex_handle(int(v))).deleted(),
                          plain.status(plain.vertex_handle(int(v))).deleted())
                    << "vertex " << v << " after the step of " << step;
            total += done;
        }
        if (c.keptPriorities) {
            EXPECT_GT(total, 500u);
            continue;
        }
        if (c.maxError > 0.0) {
            // The bound refused some of the collapses made without it.
            EXPECT_GT(total, 100u);
            EXPECT_LT(total, unbounded);
            continue;
        }
        if (!c.libraryQuadric)
            unbounded = total;
        else
            EXPECT_EQ(total, unbounded);
        EXPECT_GT(total, 500u);
        // The fan's centre went (its collapses were ranked without the in-place bound), and
        // the box stopped at four faces.
        EXPECT_TRUE(ours.status(ours.vertex_handle(25 * 25)).deleted());
        std::size_t boxFaces = 0;
        for (auto f : ours.faces())
            boxFaces += !ours.status(f).deleted() && f.idx() >= 2 * 24 * 24 + 40 ? 1 : 0;
        EXPECT_EQ(boxFaces, 4u);
    }
}

namespace {

// The distance from a point to a triangle.
double DistanceToTriangle(const OmMesh::Point& p, const OmMesh::Point& a, const OmMesh::Point& b, const OmMesh::Point& c)
{
    typedef OpenMesh::Vec3d V;
    const V P = OpenMesh::vector_cast<V>(p), A = OpenMesh::vector_cast<V>(a), B = OpenMesh::vector_cast<V>(b),
            C = OpenMesh::vector_cast<V>(c);
    const V n = (B - A) % (C - A);
    const double area = n.norm();
    auto segment = [&](const V& u, const V& w) {
        const V d = w - u;
        const double t = std::max(0.0, std::min(1.0, ((P - u) | d) / std::max(d.sqrnorm(), 1e-30)));
        return (P - (u + d * t)).norm();
    };
    if (area > 1e-12) {
        const V q = P - n * (((P - A) | n) / (area * area));
        // Inside when the point's projection is on the inner side of every edge.
        if ((((B - A) % (q - A)) | n) >= 0 && (((C - B) % (q - B)) | n) >= 0 && (((A - C) % (q - C)) | n) >= 0)
            return std::abs(((P - A) | n) / area);
    }
    return std::min({segment(A, B), segment(B, C), segment(C, A)});
}

// The mean and the largest distance from the points to the mesh's live faces.
std::pair<double, double> DistancesToFaces(const OmMesh& mesh, const std::vector<OmMesh::Point>& points)
{
    std::vector<std::array<OmMesh::Point, 3>> triangles;
    for (auto f : mesh.faces()) {
        if (mesh.status(f).deleted())
            continue;
        std::array<OmMesh::Point, 3> corner;
        int k = 0;
        for (auto v : mesh.fv_range(f))
            corner[std::size_t(k++)] = mesh.point(v);
        triangles.push_back(corner);
    }
    double sum = 0.0, largest = 0.0;
    for (const OmMesh::Point& p : points) {
        double nearest = 1e30;
        for (const auto& t : triangles)
            nearest = std::min(nearest, DistanceToTriangle(p, t[0], t[1], t[2]));
        sum += nearest;
        largest = std::max(largest, nearest);
    }
    return {sum / double(points.size()), largest};
}

} // namespace

TEST(OpenMeshDecimation, PriorityAloneDecimatesAsWellAsTheLibrarysOrder)
{
    // The decimation scene with its borders locked, decimated in steps with the priorities
    // kept, as the converter's levels are: ranked by priority alone, the same number of
    // collapses at every step, a mesh whose links hold, the border kept, and the surface as
    // close to the original as in the library's order.
    auto makeField = [](OmMesh& mesh) {
        fillDecimationScene(mesh);
        for (auto vh : mesh.vertices())
            if (mesh.is_boundary(vh))
                mesh.status(vh).set_locked(true);
    };
    OmMesh library, alone;
    makeField(library);
    makeField(alone);
    // Every third original vertex, where the surfaces are compared.
    std::vector<OmMesh::Point> original;
    for (auto vh : library.vertices())
        if (vh.idx() % 3 == 0)
            original.push_back(library.point(vh));
    Zenthor::Topology::ZvmDecimater libraryOrder(library), priorityAlone(alone);
    Zenthor::Topology::ZvmQuadricModule::Handle libraryQuadric, aloneQuadric;
    ASSERT_TRUE(libraryOrder.add(libraryQuadric) && priorityAlone.add(aloneQuadric));
    ASSERT_TRUE(libraryOrder.initialize() && priorityAlone.initialize());
    libraryOrder.keepPriorities();
    priorityAlone.keepPriorities();
    priorityAlone.rankByPriorityAlone();
    for (std::size_t step : {250u, 150u, 60u}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(libraryOrder.decimate(step), step);
        ASSERT_EQ(priorityAlone.decimate(step), step);
        ASSERT_EQ(liveFaces(alone).size(), liveFaces(library).size());
        for (auto h : alone.halfedges()) {
            if (alone.status(alone.edge_handle(h)).deleted())
                continue;
            ASSERT_EQ(alone.prev_halfedge_handle(alone.next_halfedge_handle(h)), h);
            ASSERT_EQ(alone.from_vertex_handle(alone.next_halfedge_handle(h)), alone.to_vertex_handle(h));
            ASSERT_FALSE(alone.status(alone.to_vertex_handle(h)).deleted());
        }
        for (auto f : alone.faces())
            if (!alone.status(f).deleted())
                ASSERT_EQ(alone.next_halfedge_handle(alone.next_halfedge_handle(alone.next_halfedge_handle(alone.halfedge_handle(f)))),
                          alone.halfedge_handle(f));
        const auto ours = DistancesToFaces(alone, original), theirs = DistancesToFaces(library, original);
        EXPECT_LE(ours.first, 1.1 * theirs.first) << "mean distance";
        EXPECT_LE(ours.second, 1.5 * theirs.second) << "largest distance";
    }
    for (auto vh : alone.vertices())
        if (alone.status(vh).locked())
            EXPECT_FALSE(alone.status(vh).deleted());
    // The two orders are not one.
    EXPECT_NE(liveFaces(alone), liveFaces(library));
}

TEST(OpenMeshDecimation, ACompactedMeshDecimatesAsTheOneItCameFrom)
{
    // Twins decimated in steps as the converter's levels are, one of them compacted after each
    // step (and once after a collapse made outside the decimater): it holds the other's live
    // elements alone, in their order, with their properties and statuses, every vertex's ring
    // starting where it did, and the next step collapses the same faces.
    OmMesh whole, packed;
    OpenMesh::VPropHandleT<int> wholeTag, packedTag;
    for (auto* mesh : {&whole, &packed}) {
        fillDecimationScene(*mesh);
        for (auto vh : mesh->vertices())
            if (mesh->is_boundary(vh))
                mesh->status(vh).set_locked(true);
    }
    whole.add_property(wholeTag);
    packed.add_property(packedTag);
    for (auto vh : whole.vertices()) {
        whole.property(wholeTag, vh) = 7 * vh.idx();
        packed.property(packedTag, packed.vertex_handle(vh.idx())) = 7 * vh.idx();
    }
    Zenthor::Topology::ZvmDecimater wholeDecimater(whole), packedDecimater(packed);
    Zenthor::Topology::ZvmQuadricModule::Handle wholeQuadric, packedQuadric;
    ASSERT_TRUE(wholeDecimater.add(wholeQuadric) && packedDecimater.add(packedQuadric));
    ASSERT_TRUE(wholeDecimater.initialize() && packedDecimater.initialize());
    for (auto* d : {&wholeDecimater, &packedDecimater}) {
        d->keepPriorities();
        d->rankByPriorityAlone();
    }
    // Each live vertex in order: position, tag, lock, and its ring's positions from its own
    // half-edge; then each live face's corners from its own half-edge.
    auto shape = [](const OmMesh& mesh, const OpenMesh::VPropHandleT<int>& tag) {
        std::vector<float> out;
        for (auto v : mesh.vertices()) {
            if (mesh.status(v).deleted())
                continue;
            const auto& p = mesh.point(v);
            out.insert(out.end(), {p[0], p[1], p[2], float(mesh.property(tag, v)), mesh.status(v).locked() ? 1.0f : 0.0f});
            for (auto w : mesh.vv_range(v))
                out.insert(out.end(), {mesh.point(w)[0], mesh.point(w)[1], mesh.point(w)[2]});
            out.push_back(-1.0f);
        }
        for (auto f : mesh.faces())
            if (!mesh.status(f).deleted())
                for (auto fv : mesh.fv_range(f))
                    out.insert(out.end(), {mesh.point(fv)[0], mesh.point(fv)[1], mesh.point(fv)[2]});
        return out;
    };
    std::vector<int> vertexMap, halfedgeMap;
    int step = 0;
    for (std::size_t collapses : {250u, 150u, 60u, 40u}) {
        SCOPED_TRACE(step++);
        ASSERT_EQ(wholeDecimater.decimate(collapses), collapses);
        ASSERT_EQ(packedDecimater.decimate(collapses), collapses);
        ASSERT_EQ(shape(whole, wholeTag), shape(packed, packedTag));
        if (step == 2) {
            // A collapse outside the decimater, into a vertex whose priorities then change.
            for (auto h : whole.halfedges()) {
                const auto p = packed.find_halfedge(packed.vertex_handle(vertexMap[std::size_t(whole.from_vertex_handle(h).idx())]),
                                                    packed.vertex_handle(vertexMap[std::size_t(whole.to_vertex_handle(h).idx())]));
                if (whole.status(whole.edge_handle(h)).deleted() || whole.status(whole.from_vertex_handle(h)).locked() ||
                    !whole.is_collapse_ok(h) || !p.is_valid())
                    continue;
                const auto wholeKept = whole.to_vertex_handle(h);
                const auto packedKept = packed.to_vertex_handle(p);
                whole.collapse(h);
                packed.collapse(p);
                wholeDecimater.collapsedOutside(wholeKept);
                packedDecimater.collapsedOutside(packedKept);
                break;
            }
        }
        const std::size_t liveVertices = std::size_t(std::count_if(packed.vertices().begin(), packed.vertices().end(),
                                                                   [&](OmMesh::VertexHandle v) { return !packed.status(v).deleted(); }));
        const std::size_t liveFaceCount = liveFaces(packed).size() / 12;
        // vertexMap names the whole mesh's vertices after the first step only: the packed
        // mesh's vertices are then renumbered from the whole's.
        if (step == 1) {
            packed.compactInOrder(vertexMap, halfedgeMap);
        } else {
            std::vector<int> again;
            packed.compactInOrder(again, halfedgeMap);
            for (int& v : vertexMap)
                v = v < 0 ? -1 : again[std::size_t(v)];
        }
        packedDecimater.compacted(halfedgeMap);
        EXPECT_EQ(packed.n_vertices(), liveVertices);
        EXPECT_EQ(packed.n_faces(), liveFaceCount);
        EXPECT_EQ(2 * packed.n_edges(), packed.n_halfedges());
        for (auto v : packed.vertices())
            ASSERT_FALSE(packed.status(v).deleted());
        for (auto e : packed.edges())
            ASSERT_FALSE(packed.status(e).deleted());
        ASSERT_EQ(shape(whole, wholeTag), shape(packed, packedTag));
    }
    EXPECT_LT(packed.n_vertices(), whole.n_vertices() / 2);
}

TEST(OpenMeshDecimation, CollapseLinksAsTheLibrarysOwn)
{
    // Random legal collapses on twins of one mesh, one by the mesh's own collapse and one by
    // OpenMesh's compiled one: after every step each element's links and deleted marks agree.
    auto sameConnectivity = [](const OmMesh& a, const OmMesh& b) {
        for (auto h : a.halfedges()) {
            const auto g = b.halfedge_handle(h.idx());
            if (a.next_halfedge_handle(h) != b.next_halfedge_handle(g) ||
                a.prev_halfedge_handle(h) != b.prev_halfedge_handle(g) ||
                a.to_vertex_handle(h) != b.to_vertex_handle(g) || a.face_handle(h) != b.face_handle(g) ||
                a.status(h).deleted() != b.status(g).deleted())
                return testing::AssertionFailure() << "half-edge " << h.idx();
        }
        for (auto e : a.edges())
            if (a.status(e).deleted() != b.status(b.edge_handle(e.idx())).deleted())
                return testing::AssertionFailure() << "edge " << e.idx();
        for (auto v : a.vertices()) {
            const auto w = b.vertex_handle(v.idx());
            if (a.halfedge_handle(v) != b.halfedge_handle(w) || a.status(v).deleted() != b.status(w).deleted())
                return testing::AssertionFailure() << "vertex " << v.idx();
        }
        for (auto f : a.faces()) {
            const auto g = b.face_handle(f.idx());
            if (a.halfedge_handle(f) != b.halfedge_handle(g) || a.status(f).deleted() != b.status(g).deleted())
                return testing::AssertionFailure() << "face " << f.idx();
        }
        return testing::AssertionSuccess();
    };
    int collapsed = 0;
    for (int scene = 0; scene < 3; ++scene) {
        OmMesh ours, library;
        for (OmMesh* mesh : {&ours, &library}) {
            if (scene == 0) {
                fillDecimationScene(*mesh);
            } else {
                *mesh = scene == 1 ? *omGrid(6) : *omCube();
                mesh->request_vertex_status();
                mesh->request_edge_status();
                mesh->request_face_status();
            }
            mesh->request_halfedge_status();
        }
        unsigned seed = 7 + unsigned(scene);
        for (int round = 0; round < 400; ++round) {
            seed = seed * 1103515245u + 12345u;
            const auto h = ours.halfedge_handle(int((seed >> 8) % ours.n_halfedges()));
            if (!ours.is_collapse_ok(h))
                continue;
            ours.collapse(h);
            library.OpenMesh::PolyConnectivity::collapse(library.halfedge_handle(h.idx()));
            ++collapsed;
            ASSERT_TRUE(sameConnectivity(ours, library)) << "scene " << scene << ", collapse of " << h.idx();
        }
    }
    EXPECT_GT(collapsed, 300);
}

namespace {

// A closed sphere of radius 10 about the origin.
std::unique_ptr<OmMesh> omSphere(int rings, int sectors)
{
    auto mesh = std::make_unique<OmMesh>();
    const double pi = 3.14159265358979323846;
    std::vector<OmMesh::VertexHandle> v;
    const auto north = mesh->add_vertex(OmMesh::Point(0, 0, 10));
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            const double t = pi * i / rings, p = 2 * pi * j / sectors;
            v.push_back(mesh->add_vertex(
                OmMesh::Point(float(10 * std::sin(t) * std::cos(p)), float(10 * std::sin(t) * std::sin(p)), float(10 * std::cos(t)))));
        }
    const auto south = mesh->add_vertex(OmMesh::Point(0, 0, -10));
    auto at = [&](int ring, int sector) { return v[std::size_t((ring - 1) * sectors + sector % sectors)]; };
    for (int j = 0; j < sectors; ++j) {
        mesh->add_face(north, at(1, j), at(1, j + 1));
        mesh->add_face(south, at(rings - 1, j + 1), at(rings - 1, j));
    }
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            mesh->add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh->add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return mesh;
}

// Points and faces (as point triples) of a mesh, in handle order.
std::pair<std::vector<OmMesh::Point>, std::vector<std::array<int, 3>>> contents(const OmMesh& mesh)
{
    std::pair<std::vector<OmMesh::Point>, std::vector<std::array<int, 3>>> out;
    for (auto v : mesh.vertices())
        out.first.push_back(mesh.point(v));
    for (auto f : mesh.faces()) {
        std::array<int, 3> ids{};
        int k = 0;
        for (auto v = mesh.cfv_iter(f); v.is_valid() && k < 3; ++v)
            ids[std::size_t(k++)] = v->idx();
        out.second.push_back(ids);
    }
    return out;
}

// Octant of each face's centre.
std::vector<int> octants(const OmMesh& mesh)
{
    std::vector<int> labels(mesh.n_faces(), 0);
    for (auto f : mesh.faces()) {
        const OmMesh::Point c = mesh.calc_face_centroid(f);
        labels[std::size_t(f.idx())] = (c[0] > 0) + 2 * (c[1] > 0) + 4 * (c[2] > 0);
    }
    return labels;
}

// Worst distance of a face centre from the sphere of radius 10.
double worstCentre(const OmMesh& mesh)
{
    double worst = 0;
    for (auto f : mesh.faces())
        worst = std::max(worst, 10.0 - double(mesh.calc_face_centroid(f).norm()));
    return worst;
}

#ifdef MW_TEST_AIDS
// Holds each started part until two have started, so that the run must have them at once.
struct TwoAtOnce {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    static void arrive(void* self)
    {
        auto* t = static_cast<TwoAtOnce*>(self);
        std::unique_lock<std::mutex> guard(t->lock);
        ++t->started;
        t->changed.notify_all();
        // The bound only keeps a machine of one processor from hanging; the test reads the count.
        t->changed.wait_for(guard, std::chrono::seconds(60), [t] { return t->started >= 2; });
    }
};
#endif

} // namespace

TEST(OpenMeshDecimation, OnePartIsTheSingleThreadedRun)
{
    for (const char* what : {"one label", "labels that do not fit"}) {
        auto a = omSphere(24, 48), b = omSphere(24, 48);
        std::vector<int> labels(std::string(what) == "one label" ? a->n_faces() : 3, 7);
#ifdef MW_TEST_AIDS
        // A run in parts before, so that the run as a whole is seen to report itself.
        auto earlier = omSphere(8, 16);
        ASSERT_TRUE(OpenMeshUtility::DecimateMeshInParts(earlier.get(), 0.5f, true, octants(*earlier)));
        ASSERT_EQ(OpenMeshUtility::LastPartRun().parts, 8u);
#endif
        ASSERT_TRUE(OpenMeshUtility::DecimateMesh(a.get(), 0.8f, true));
        ASSERT_TRUE(OpenMeshUtility::DecimateMeshInParts(b.get(), 0.8f, true, labels));
#ifdef MW_TEST_AIDS
        EXPECT_EQ(OpenMeshUtility::LastPartRun().parts, 0u) << what;
#endif
        EXPECT_EQ(contents(*a), contents(*b)) << what;
    }
}

// A count asked for comes out as asked: the removed fraction the panel makes of it
// (1 - wanted / faces, in single precision) gives that count, not one face fewer.
TEST(OpenMeshDecimation, AWantedCountIsReachedExactly)
{
    for (unsigned wanted : {404u, 436u, 1000u}) {
        for (bool parts : {false, true}) {
            SCOPED_TRACE(std::to_string(wanted) + (parts ? " in parts" : " whole"));
            auto sphere = omSphere(24, 48);
            const std::size_t faces = OpenMeshUtility::GetFaceCount(*sphere);
            ASSERT_EQ(faces, 2208u);
            const float removed = float(1.0 - double(wanted) / double(faces));
            OpenMeshUtility::DecimationProgress progress;
            ASSERT_TRUE(parts ? OpenMeshUtility::DecimateMeshInParts(sphere.get(), removed, true, octants(*sphere), &progress)
                              : OpenMeshUtility::DecimateMesh(sphere.get(), removed, true, &progress));
            EXPECT_EQ(OpenMeshUtility::GetFaceCount(*sphere), wanted);
            // The progress counts toward the faces to remove, in steps, never past them.
            EXPECT_EQ(progress.toRemove.load(), faces - wanted);
            EXPECT_GT(progress.removed.load(), (faces - wanted) / 2);
            EXPECT_LE(progress.removed.load(), faces - wanted);
        }
    }
}

#ifdef MW_TEST_AIDS
// A sphere whose poles (160 neighbours each) lie on the parts' seams: the last pass over the whole,
// which decimates the poles' fans, is most of the work. Its progress takes most of the bar and
// moves through it in small steps, though the count of removed faces hardly moves there.
TEST(OpenMeshDecimation, TheLastPassMovesTheProgressAsItWorks)
{
    auto sphere = omSphere(20, 160);
    struct Seen {
        std::vector<float> values;
        std::vector<std::size_t> removed;
        OpenMeshUtility::DecimationProgress* progress = nullptr;
    } seen;
    OpenMeshUtility::DecimationProgress progress;
    seen.progress = &progress;
    progress.changedData = &seen;
    progress.changed = [](float done, void* data) {
        auto* s = static_cast<Seen*>(data);
        s->values.push_back(done);
        s->removed.push_back(s->progress->removed.load());
    };
    ASSERT_TRUE(OpenMeshUtility::DecimateMeshInParts(sphere.get(), 0.9f, true, octants(*sphere), &progress));
    ASSERT_GE(seen.values.size(), 2u);
    EXPECT_FLOAT_EQ(seen.values.back(), 1.0f);
    for (std::size_t i = 1; i < seen.values.size(); ++i)
        ASSERT_GT(seen.values[i], seen.values[i - 1]) << "told twice or backwards at " << i;
    const float from = OpenMeshUtility::LastPartRun().lastPassFrom;
    EXPECT_LT(from, 0.5f) << "the last pass is most of the work";
    // Within the last pass: many steps, none large, while the removed faces' share stands nearly still.
    std::vector<float> last;
    std::size_t removedAtStart = 0, removedBeforeEnd = 0;
    for (std::size_t i = 0; i < seen.values.size(); ++i)
        if (seen.values[i] >= from) {
            if (last.empty())
                removedAtStart = seen.removed[i];
            last.push_back(seen.values[i]);
            if (seen.values[i] < 0.9f)
                removedBeforeEnd = seen.removed[i];
        }
    ASSERT_GE(last.size(), 20u);
    for (std::size_t i = 1; i < last.size(); ++i)
        EXPECT_LE(last[i] - last[i - 1], 0.1f) << "a jump from " << last[i - 1];
    std::printf("last pass from %.3f in %zu steps; removed faces %zu to %zu of %zu meanwhile\n", from, last.size(),
                removedAtStart, removedBeforeEnd, progress.toRemove.load());
    EXPECT_LT(double(removedBeforeEnd - removedAtStart), 0.2 * double(progress.toRemove.load()))
        << "the faces' count would have shown this pass as well";
}
#endif

// Parts decimate on many threads, each advancing the one progress: its listener is told one
// share at a time, each larger than the last, never two at once.
TEST(OpenMeshDecimation, ProgressFromManyThreadsIsToldInOrderOneAtATime)
{
    struct Told {
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        std::vector<float> values;
    } told;
    OpenMeshUtility::DecimationProgress progress;
    progress.changedData = &told;
    progress.changed = [](float done, void* data) {
        auto* t = static_cast<Told*>(data);
        if (t->inside.fetch_add(1) != 0)
            t->overlapped = true;
        t->values.push_back(done); // unguarded: a second caller at once would corrupt it
        t->inside.fetch_sub(1);
    };
    constexpr int threads = 8, steps = 4000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&progress, t] {
            for (int i = 1; i <= steps; ++i)
                progress.advance(float(i * threads + t) / float(steps * threads + threads));
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_FALSE(told.overlapped.load());
    ASSERT_FALSE(told.values.empty());
    for (std::size_t i = 1; i < told.values.size(); ++i)
        ASSERT_GT(told.values[i], told.values[i - 1]) << "told twice or backwards at " << i;
    EXPECT_FLOAT_EQ(told.values.back(), progress.done.load());
}

TEST(OpenMeshDecimation, PartsDecimateAtOnceAndMeetAtTheirSeams)
{
    auto sequential = omSphere(64, 128);
    auto parallel = omSphere(64, 128);
    const std::size_t faces = parallel->n_faces();
    const unsigned target = unsigned(0.1f * float(faces));
    ASSERT_TRUE(OpenMeshUtility::DecimateMesh(sequential.get(), 0.9f, true));
#ifdef MW_TEST_AIDS
    TwoAtOnce gate;
    OpenMeshUtility::SetPartStartedHook(&TwoAtOnce::arrive, &gate);
#endif
    const bool decimated = OpenMeshUtility::DecimateMeshInParts(parallel.get(), 0.9f, true, octants(*parallel));
#ifdef MW_TEST_AIDS
    OpenMeshUtility::SetPartStartedHook(nullptr, nullptr);
    const OpenMeshUtility::PartRun run = OpenMeshUtility::LastPartRun();
    EXPECT_EQ(run.parts, 8u);
    EXPECT_EQ(gate.started, 8);
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_GE(run.mostAtOnce, 2u);
        EXPECT_GE(run.threads, 2u);
    }
#endif
    ASSERT_TRUE(decimated);
    // The target as the single-threaded run reaches it, a closed two-manifold surface, and the
    // sphere kept as well.
    EXPECT_EQ(OpenMeshUtility::GetFaceCount(*parallel), OpenMeshUtility::GetFaceCount(*sequential));
    EXPECT_EQ(OpenMeshUtility::GetFaceCount(*parallel), target);
    EXPECT_EQ(parallel->n_faces(), OpenMeshUtility::GetFaceCount(*parallel)); // garbage collected
    EXPECT_FALSE(OpenMeshUtility::HasNonManifoldVertices(*parallel));
    std::size_t border = 0;
    for (auto h : parallel->halfedges())
        border += parallel->is_boundary(h);
    EXPECT_EQ(border, 0u);
    for (auto v : parallel->vertices()) {
        EXPECT_NEAR(parallel->point(v).norm(), 10.0f, 1e-4f);
        EXPECT_FALSE(parallel->status(v).locked());
    }
    EXPECT_LE(worstCentre(*parallel), 1.5 * worstCentre(*sequential) + 1e-3);
}
