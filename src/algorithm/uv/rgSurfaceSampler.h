// Chart measurement (area share, UV area, colour spread and the size measure used for packing)
// and the vertex-normal compiler of the atlas kit.
#pragma once

#include "algorithm/uv/rgMeshSurface.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace rg {

struct Texture;

struct Vector2i {
    int x = 0;
    int y = 0;
};

class SurfaceSampler {
public:
    SurfaceSampler() = default;

    void setMesh(const boost::shared_ptr<const ITriangleMesh3>& mesh, const boost::shared_ptr<IUVSet>& uvSet);
    void setModelArea(double a) { modelArea = a; }
    void setModelTriangles(double n) { modelTriangles = n; }
    void setTextureArea(double a) { textureArea = a; }
    // The chart's side in the atlas from its share of the model's area and its UV area over
    // its area (the whole chart's, whatever the order or number of its triangles). Every
    // result is finite: a chart without triangles, without 3D area or without UV area gets
    // scale 0 (it then takes no room in the atlas). MeshTextureSet::prepUniversalTextureSet
    // sizes every other chart again from the UVs it packs.
    void calculateScale();
    void getTextureDetails(Texture& chart) const;
    Wm5::Vector2<double> getMeshUV(unsigned int i) const { return uvSet->getUV(i); }
    static Wm5::Vector2<double> getGridPos(const Vector2i& p) { return Wm5::Vector2<double>(p.x + 0.5, p.y + 0.5); }
    void getMeshPosition(unsigned int triangle, const double barycentric[3], Wm5::Vector3<double>& position,
                         Wm5::Vector3<double>& normal) const;
    // Hue in whole degrees, 0 for grey.
    static short GetHue(const Wm5::Vector3<double>& colour);

    boost::shared_ptr<IUVSet> uvSet;
    boost::shared_ptr<const ITriangleMesh3> mesh;
    double modelArea = 1.0;
    double textureArea = 1.0;
    double modelTriangles = 0.0;
    double scale = 0.0;
    double colorVariation = 0.0;
    double meanTriangleArea = 0.0;
    double totalArea = 0.0;
    double areaFraction = 0.0;
    double maxDimension = 0.0;
    bool samplerFlag = false;
};

class SurfaceCompiler {
public:
    SurfaceCompiler() = default;
    boost::shared_ptr<MeshSurface> updateFaceNormals(const boost::shared_ptr<MeshSurface>& surface);
};

} // namespace rg
