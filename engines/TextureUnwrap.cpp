#include "engines/TextureAtlas.h"

#include "algorithm/uv/zvmfastuvunwrapper.h"
#include "objects/Model.h"
#include "topology/ZvmTvSurface.h"

#include <tbb/task_arena.h>

#include <memory>

namespace LocalEngines {

bool UnwrapMesh(const SurfaceMesh& mesh, int atlasSize, TexturedMesh& textured)
{
    textured = TexturedMesh();
    if (mesh.faces.empty() || atlasSize < 16)
        return false;
    boost::shared_ptr<qlx::GSurface> surface(new Zenthor::Topology::ZvmTvSurface());
    for (const auto& v : mesh.vertices)
        surface->GetMesh()->AppendVertex(
            Wm4::Vector3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])));
    for (const auto& f : mesh.faces) {
        if (f[0] >= mesh.vertices.size() || f[1] >= mesh.vertices.size() || f[2] >= mesh.vertices.size())
            return false;
        surface->GetMesh()->AppendTriangle(static_cast<unsigned int>(f[0]), static_cast<unsigned int>(f[1]),
                                           static_cast<unsigned int>(f[2]));
    }
    tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>> surfaces;
    surfaces.push_back(surface);
    Zenthor::Algorithm::ZvmFastUVMapping mapping;
    mapping.atlasWidth = mapping.atlasHeight = atlasSize;
    mapping.gutter = 2.0f;
    mapping.allowExtraPages = false;
    int pages = 0;
    double progress = 0;
    // On one thread: the unwrapper's charts come in the order its workers finish them and its
    // edges of equal weight in the order its parallel sort leaves them, so only a single
    // thread gives the same atlas of the same surface every time.
    std::unique_ptr<Zenthor::Objects::Model> model;
    tbb::task_arena serial(1);
    serial.execute([&] { model.reset(mapping.GenerateUVMapping(surfaces, pages, progress, false)); });
    if (!model || pages != 1)
        return false;
    for (Zenthor::Objects::Group* group : model->groups) {
        auto* node = dynamic_cast<Zenthor::Objects::Node*>(group);
        if (!node)
            continue;
        Zenthor::Objects::RawMesh& raw = node->mesh;
        if (raw.textureCoordsSize() != raw.positionsSize())
            return false;
        const auto base = static_cast<std::uint32_t>(textured.positions.size());
        for (std::size_t i = 0; i < raw.positionsSize(); ++i) {
            const auto& p = raw.positionAt(i);
            const auto& uv = raw.textureCoordAt(i);
            textured.positions.push_back({p.x, p.y, p.z});
            textured.uvs.push_back({uv.x, uv.y});
        }
        for (std::size_t i = 0; i + 2 < raw.indicesSize(); i += 3) {
            const std::array<std::uint32_t, 3> f{base + raw.indexAt(i), base + raw.indexAt(i + 1), base + raw.indexAt(i + 2)};
            if (f[0] < textured.positions.size() && f[1] < textured.positions.size() && f[2] < textured.positions.size())
                textured.faces.push_back(f);
        }
    }
    textured.atlasSize = atlasSize;
    textured.atlas.assign(static_cast<std::size_t>(atlasSize) * atlasSize * 3, 128);
    return !textured.faces.empty();
}

} // namespace LocalEngines
