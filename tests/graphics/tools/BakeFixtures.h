#pragma once
// Small meshes, regions and pictures for the map-baking tests.

#include "graphics/tools/ZvmTexelBuffers.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "objects/Util.h"
#include "objects/RawMaterial.h"
#include "objects/RawMesh.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <sstream>
#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {
namespace BakeTest {

using KVX::Objects::AutoPtr;

struct Quad {
    float x0, y0, x1, y1, z;
    bool down = false;   // normal along -z (winding reversed)
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Two triangles per quad, normals along ±z, texture coordinates spanning the quad's UV box.
inline void addQuad(Objects::RawMesh& mesh, const Quad& q, float normalLength = 1.0f)
{
    const unsigned base = unsigned(mesh.positionsSize());
    const float xs[4] = {q.x0, q.x1, q.x1, q.x0}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
    const float us[4] = {q.u0, q.u1, q.u1, q.u0}, vs[4] = {q.v0, q.v0, q.v1, q.v1};
    for (int i = 0; i < 4; ++i) {
        mesh.pushBackPosition(Objects::Vector3<float>(xs[i], ys[i], q.z));
        mesh.pushBackNormal(Objects::Vector3<float>(0, 0, q.down ? -normalLength : normalLength));
        mesh.pushBackTextureCoord(Objects::Vector2<float>(us[i], vs[i]));
    }
    const unsigned up[6] = {0, 1, 2, 0, 2, 3}, down[6] = {0, 2, 1, 0, 3, 2};
    for (unsigned k : (q.down ? down : up))
        mesh.pushBackIndex(base + k);
}

// A region of the quads; with a material every face gets its texture index 0 and the
// material's texture tag in the region's texture table.
inline AutoPtr<ZvmOpenMeshROI> regionOf(const std::vector<Quad>& quads, const Objects::RawMaterial* material = nullptr,
                                        bool tangents = true, float normalLength = 1.0f,
                                        const std::wstring& meshPath = std::wstring())
{
    Objects::RawMesh mesh(Objects::MeshIndexType32);
    for (const Quad& q : quads)
        addQuad(mesh, q, normalLength);
    if (tangents)
        mesh.calculate_tangent_normals();
    AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(nullptr));
    if (material)
        region->RequestTextureMap();
    region->AddRawMesh(&mesh, material, meshPath);
    return region;
}

inline Objects::RawMaterial texturedMaterial(const std::wstring& tag)
{
    Objects::RawMaterial m;
    m.materialName(L"ref");
    m.textureTag(tag.c_str());
    return m;
}

inline bool writeSolidPicture(const std::string& path, int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(QString::fromStdString(path));
}

struct Judged {
    int width = 0, height = 0;
    std::string format;
};

// identify's reading of a picture: size and format.
inline Judged identify(const std::string& path)
{
    Judged j;
    std::string out;
    if (!TestTools::capture({"identify", "-format", "%w %h %m", path}, out))
        return j;
    std::istringstream in(out);
    in >> j.width >> j.height >> j.format;
    return j;
}

// One pixel as ImageMagick reads it: {r, g, b}, empty when it could not be read.
inline std::vector<int> pixelOf(const std::string& path, int x, int y)
{
    std::string out;
    const std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
    if (!TestTools::capture({"convert", path, "-crop", crop, "-depth", "8", "txt:-"}, out))
        return {};
    const std::size_t at = out.find("\n0,0: (");
    if (at == std::string::npos)
        return {};
    std::vector<int> rgb(3, -1);
    char comma;
    std::istringstream in(out.substr(at + 7));
    in >> rgb[0] >> comma >> rgb[1] >> comma >> rgb[2];
    return rgb;
}

} // namespace BakeTest
} // namespace Graphics
} // namespace Zenthor
