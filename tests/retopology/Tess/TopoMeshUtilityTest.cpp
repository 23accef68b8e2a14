#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "retopology/include/Tess/TopoMeshUtility.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"

using kxLinear::Point;

namespace {
struct Diamond {
    TopoMesh mesh;
    TopoMeshVertex a, b, c, d;
    explicit Diamond(double dz = 0)
    {
        a = mesh.allocVertex(Point(0, 0, 0));
        b = mesh.allocVertex(Point(2, 0, 0));
        c = mesh.allocVertex(Point(1, 1, 0));
        d = mesh.allocVertex(Point(1, -1, dz));
        mesh.allocFace({a, b, c});
        mesh.allocFace({b, a, d});
        kxGeom::meshTwin(mesh);
    }
};

Retopo::VertexOriginList* origins(TopoMeshVertex v) { return static_cast<Retopo::VertexOriginList*>(getVertexOrigin(v)); }

void giveOrigin(TopoMeshVertex v, int face, double u, double w)
{
    auto* list = new Retopo::VertexOriginList();
    Retopo::VertexOrigin o;
    o.face = face;
    o.u = u;
    o.v = w;
    o.x = v.point().x;
    o.y = v.point().y;
    o.z = v.point().z;
    list->push_back(o);
    setVertexOrigin(v, list);
}
} // namespace

TEST(TopoMeshUtility, DihedralAngleCases)
{
    struct Case {
        double dz;
        double expected;
    };
    // Coplanar, folded up by 45 degrees, degenerate neighbour (zero normal counts as 90).
    for (Case c : {Case{0, 0}, Case{1, 45}}) {
        Diamond m(c.dz);
        EXPECT_NEAR(dihedralAngleInDeg(m.mesh.findEdge(m.a, m.b)), c.expected, 1e-9) << c.dz;
        EXPECT_EQ(dihedralAngleInDeg(m.mesh.findEdge(m.b, m.c)), 0); // boundary edge
    }
    Diamond flat;
    flat.mesh.setPoint(flat.d, Point(1, 0, 0)); // triangle b a d collapses onto a line
    EXPECT_NEAR(dihedralAngleInDeg(flat.mesh.findEdge(flat.a, flat.b)), 90, 1e-9);
}

TEST(TopoMeshUtility, SubdivideEdgeCarriesAttributesAndOrigins)
{
    Diamond m;
    TopoMeshEdge e = m.mesh.findEdge(m.a, m.b);
    setEdgeFeatureMark(e, 3);
    setEdgeVersion(e, true);
    setEdgeID(e, 7);
    setVertexSizeMax(m.a, 1.0f);
    setVertexSizeMax(m.b, 3.0f);
    setVertexSizeMin(m.a, 0.5f);
    setVertexSizeMin(m.b, 0.5f);
    giveOrigin(m.a, 4, 0, 0);
    giveOrigin(m.b, 4, 1, 0);
    enableVertexOriginInfo();
    TopoMeshVertex w = tess::subdivideEdge(m.mesh, e, Point(0.5, 0, 0));
    disableVertexOriginInfo();
    EXPECT_EQ(e.dest(), w);
    EXPECT_EQ(e.nextInFace().dest(), m.b);
    EXPECT_FLOAT_EQ(getVertexSizeMax(w), 2.0f);
    EXPECT_FLOAT_EQ(getVertexSizeMin(w), 0.5f);
    for (TopoMeshEdge piece : {e, e.nextInFace(), e.twin(), e.nextInFace().twin()}) {
        EXPECT_EQ(getEdgeFeatureMark(piece), 3);
        EXPECT_TRUE(getEdgeVersion(piece));
        EXPECT_EQ(getEdgeID(piece), -1);
    }
    ASSERT_NE(origins(w), nullptr);
    ASSERT_EQ(origins(w)->size(), 1);
    EXPECT_EQ((*origins(w))[0].face, 4);
    EXPECT_NEAR((*origins(w))[0].u, 0.25, 1e-6);
    // With recording off no list is attached.
    TopoMeshVertex x = tess::subdivideEdge(m.mesh, e, Point(0.25, 0, 0));
    EXPECT_EQ(getVertexOrigin(x), nullptr);
    for (auto v : {m.a, m.b, w}) delete origins(v);
}

TEST(TopoMeshUtility, OriginOverloads)
{
    Diamond m;
    giveOrigin(m.a, 3, 0.2, 0.4);
    enableVertexOriginInfo();
    const kxLinear::Vector uv(1, 0, 0);
    const Point p(5, 5, 5);
    registerVertexOriginInfo(m.c, m.a, 3, uv, p, 0.0); // copies a's entry
    ASSERT_NE(origins(m.c), nullptr);
    EXPECT_DOUBLE_EQ((*origins(m.c))[0].u, 0.2);
    EXPECT_FALSE((*origins(m.c))[0].marked);
    registerVertexOriginInfo(m.c, m.a, 3, uv, p, 1.0); // the given point; the old list is freed
    EXPECT_DOUBLE_EQ((*origins(m.c))[0].u, 1.0);
    EXPECT_DOUBLE_EQ((*origins(m.c))[0].x, 5.0);
    registerVertexOriginInfo(m.d, m.a, 5, uv, p, 0.5); // a has no entry for face 5
    EXPECT_EQ(getVertexOrigin(m.d), nullptr);
    disableVertexOriginInfo();
    registerVertexOriginInfo(m.d, 1, uv, p);
    EXPECT_EQ(getVertexOrigin(m.d), nullptr);
    delete origins(m.a);
    delete origins(m.c);
}

TEST(TopoMeshUtility, TriangulationAndEdgeInsertion)
{
    TopoMesh mesh;
    std::vector<TopoMeshVertex> v;
    for (int i = 0; i < 5; ++i) v.push_back(mesh.allocVertex(Point(std::cos(2 * M_PI * i / 5), std::sin(2 * M_PI * i / 5), 0)));
    TopoMeshFace f = mesh.allocFace(v);
    kxGeom::meshTwin(mesh);
    kx::vector<TopoMeshEdge> created = triangulatePolygon(mesh, f);
    EXPECT_EQ(created.size(), 2);
    EXPECT_EQ(mesh.numFaces(), 3);
    for (auto& e : created) {
        EXPECT_TRUE(getEdgeVersion(e));
        EXPECT_EQ(getEdgeSplitLevel(e), 0);
    }
    EXPECT_TRUE(triangulatePolygon(mesh, mesh.firstFace()).empty()); // a triangle stays
    // addEdge returns an existing edge unchanged.
    TopoMeshEdge existing = addEdge(mesh, v[0], v[1]);
    EXPECT_EQ(existing, mesh.findEdge(v[0], v[1]));
    EXPECT_TRUE(mesh.isConsistent());

    // Quad split, whole-mesh triangulation and the isotropy flip.
    TopoMesh quad;
    std::vector<TopoMeshVertex> q;
    for (const Point& p : {Point(0, 0, 0), Point(4, 0, 0), Point(4, 1, 0), Point(0, 1, 0)}) q.push_back(quad.allocVertex(p));
    quad.allocFace(q);
    kxGeom::meshTwin(quad);
    kx::vector<TopoMeshEdge> edges;
    triangulate(quad, edges);
    EXPECT_EQ(edges.size(), 1);
    EXPECT_EQ(quad.numFaces(), 2);
    EXPECT_TRUE(quad.isConsistent());
}

TEST(TopoMeshUtility, BorderTraceAndObjDump)
{
    Diamond m;
    kx::vector<TopoMeshEdge> border;
    traceBorder(m.mesh.findEdge(m.a, m.b), border); // interior: untouched
    EXPECT_TRUE(border.empty());
    traceBorder(m.mesh.findEdge(m.b, m.c), border);
    EXPECT_EQ(border.size(), 4);
    kx::vector<TopoMeshFace> faces;
    enumerateCollectionFaces(m.mesh, m.mesh.firstFace(), faces);
    EXPECT_EQ(faces.size(), 2);

    TopoMesh one;
    auto a = one.allocVertex(Point(0, 0, 0)), b = one.allocVertex(Point(1, 0, 0)), c = one.allocVertex(Point(0, 1, 0));
    one.allocFace({a, b, c});
    kxGeom::meshTwin(one);
    const std::string path = std::string(MW_BINARY_DIR) + "/tess_one_triangle.obj";
    ASSERT_TRUE(writeOutObjFile(one, path.c_str()));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "#Wavefront .OBJ format\n# Saved by tess OBJ code.\n\ng\n"
                          "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n"
                          "# 3 vertices.\n\nf 1 2 3 \n");
    std::remove(path.c_str());
    EXPECT_FALSE(writeOutObjFile(one, "/nonexistent-dir/x.obj"));
}
