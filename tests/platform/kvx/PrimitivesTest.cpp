// Shapes of the math models: boxes, tessellation and the polyline's fill rule.
#include "platform/kvx/ObjModel.h"
#include "platform/kvx/Primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace KVX;
using namespace KVX::Objects;

namespace {

double signedVolume(const TessellatedMesh& m)
{
    double v = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const auto& a = m.positions[m.indices[i]];
        const auto& b = m.positions[m.indices[i + 1]];
        const auto& c = m.positions[m.indices[i + 2]];
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6.0;
    }
    return v;
}

double area(const TessellatedMesh& m)
{
    double s = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const auto& a = m.positions[m.indices[i]];
        const auto& b = m.positions[m.indices[i + 1]];
        const auto& c = m.positions[m.indices[i + 2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        s += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return s;
}

struct PrimitiveCollector : IErrorHandler {
    std::vector<std::wstring> errors;
    void LogError(KString* severity, KString* message, KString*, KString*, const wchar_t*, int) override
    {
        if (severity->Text() == L"Error")
            errors.push_back(message->Text());
    }
};

} // namespace

TEST(KvxPrimitives, ClosedSurfacesEncloseTheirVolumeOutwardAndStayInTheirBoxes)
{
    const double pi = M_PI;
    const vec3<float> tilted(1, 2, 2);
    struct Case {
        const char* name;
        std::function<APrimitive*()> make;
        double volume;
    } cases[] = {
        {"cone", [&] { return new Cone<float>(vec3<float>(1, -2, 3), tilted, -2.0f, 0.5f); }, pi * 0.25 * 2 / 3},
        {"cylinder", [&] { return new Cylinder<float>(vec3<float>(0, 1, 0), tilted, 3.0f, 1.0f); }, pi * 3},
        {"sphere", [] { return new Sphere<float>(vec3<float>(4, 4, 4), -2.0f); }, 4.0 / 3 * pi * 8},
        {"torus", [&] { return new Torus<float>(vec3<float>(), 2.0f, 0.5f, tilted); }, 2 * pi * pi * 2 * 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoPtr<APrimitive> p(c.make());
        EXPECT_TRUE(p->IsSurface());
        TessellatedMesh m;
        p->Tessellate(256, m);
        ASSERT_GT(m.TriangleCount(), 100u);
        EXPECT_EQ(m.normals.size(), m.positions.size());
        const double v = signedVolume(m);
        EXPECT_NEAR(v, c.volume, 0.01 * c.volume); // positive: the triangles face outwards
        const SBox3 box = p->Box();
        SBox3 tess = SBox3::Empty();
        for (const auto& q : m.positions)
            tess.Rebox(q);
        EXPECT_TRUE(box.Contains(tess.minX, tess.minY, tess.minZ, 1e-5));
        EXPECT_TRUE(box.Contains(tess.maxX, tess.maxY, tess.maxZ, 1e-5));
        EXPECT_TRUE(tess.Equals(box, 0.01)); // and the box is tight
    }
}

TEST(KvxPrimitives, ConstructorsKeepMagnitudesAndUnitDirections)
{
    Cone<float> cone(vec3<float>(), vec3<float>(0, 0, -4), -2.0f, -3.0f);
    EXPECT_FLOAT_EQ(cone.Height(), 2.0f);
    EXPECT_FLOAT_EQ(cone.Radius(), 3.0f);
    EXPECT_FLOAT_EQ(cone.Axis().z, -1.0f);
    Circle<double> circle(vec3<double>(), -2.0, vec3<double>(0, 0, 0));
    EXPECT_DOUBLE_EQ(circle.Radius(), 2.0);
    EXPECT_DOUBLE_EQ(circle.Normal().z, 1.0); // a zero normal falls back to +z
    const Torus<float> torus;
    EXPECT_FLOAT_EQ(torus.MinorRadius(), 0.25f);
    const SBox3 tb = torus.Box();
    EXPECT_TRUE(tb.Equals(SBox3(-1.25, -1.25, -0.25, 1.25, 1.25, 0.25)));

    // Names differ between instances, so interface queries never confuse float and double.
    AutoPtr<Cone<double>> cd(new Cone<double>);
    EXPECT_EQ(InterfaceCast<Cone<float>>(cd.get()), nullptr);
    EXPECT_EQ(InterfaceCast<Surface<double>>(cd.get()), static_cast<Surface<double>*>(cd.get()));

    const std::uint64_t before = cone.Revision();
    cone.Radius(1.0f);
    EXPECT_GT(cone.Revision(), before);
}

TEST(KvxPrimitives, PlanesAndFilledCurves)
{
    BoundedPlane<float> plane(vec3<float>(1, 1, 0), vec3<float>(2, 0, 0), vec3<float>(1, 3, 0), vec3<float>(0, 0, 1));
    EXPECT_FLOAT_EQ(plane.Normal().z, 1.0f);
    TessellatedMesh m;
    plane.Tessellate(8, m);
    EXPECT_EQ(m.TriangleCount(), 2u);
    EXPECT_NEAR(area(m), 6.0, 1e-6);
    // U and V parallel: the fourth vector gives the normal.
    BoundedPlane<float> flat(vec3<float>(), vec3<float>(1, 0, 0), vec3<float>(2, 0, 0), vec3<float>(0, 5, 0));
    EXPECT_FLOAT_EQ(flat.Normal().y, 1.0f);

    // A concave L of area 3 triangulates to area 3.
    Polyline<float> l({vec3<float>(0, 0, 0), vec3<float>(2, 0, 0), vec3<float>(2, 1, 0), vec3<float>(1, 1, 0),
                       vec3<float>(1, 2, 0), vec3<float>(0, 2, 0)},
                      true);
    ASSERT_TRUE(l.Fillable(true));
    l.Tessellate(0, m);
    EXPECT_EQ(m.TriangleCount(), 4u);
    EXPECT_NEAR(area(m), 3.0, 1e-6);

    Circle<float> disc(vec3<float>(), 1.0f, vec3<float>(1, 0, 0));
    ASSERT_TRUE(disc.Fillable(true));
    disc.Tessellate(512, m);
    EXPECT_NEAR(area(m), M_PI, 1e-3);
    disc.Fillable(false);
    disc.Tessellate(512, m);
    EXPECT_EQ(m.TriangleCount(), 0u);
}

TEST(KvxPrimitives, AnOpenPolylineRefusesToFill)
{
    PrimitiveCollector errors;
    IErrorHandler* previous = ObjModel::SetErrorHandler(&errors);
    Polyline<float> p({vec3<float>(0, 0, 0), vec3<float>(1, 0, 0), vec3<float>(1, 1, 0)}, false);
    EXPECT_FALSE(p.Fillable(true));
    EXPECT_FALSE(p.Fillable());
    p.Closed(true);
    EXPECT_TRUE(p.Fillable(true));
    EXPECT_TRUE(p.Fillable());
    p.Closed(false); // opening drops the fill
    EXPECT_FALSE(p.Fillable());
    ObjModel::SetErrorHandler(previous);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0], L"Cannot fill opened polyline.");

    // Degenerate polygons give no triangles, never a crash.
    std::vector<std::uint32_t> idx;
    EXPECT_FALSE(TriangulatePolygon({vec3<double>(0, 0, 0), vec3<double>(1, 0, 0), vec3<double>(2, 0, 0)}, idx));
    EXPECT_FALSE(TriangulatePolygon({vec3<double>(0, 0, 0), vec3<double>(0, 0, 0), vec3<double>(1, 1, 0)}, idx));
    EXPECT_FALSE(TriangulatePolygon({vec3<double>(0, 0, 0), vec3<double>(NAN, 0, 0), vec3<double>(1, 1, 0)}, idx));
    EXPECT_TRUE(idx.empty());
}
