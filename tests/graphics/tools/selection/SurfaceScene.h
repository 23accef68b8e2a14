#pragma once
// A fixture surface in a scene: cut into the octree's child cells by face centroid (or kept
// in one cell), the border vertices between cells registered, and the table picker placed so
// that screen point (f, 0) is surface face f.

#include "../SphereFixture.h"
#include "SelectionFixtures.h"

#include "graphics/tools/ZvmSelectionSet.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

// The scene answers picks from its table through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS

namespace Zenthor {
namespace Graphics {
namespace SurfaceSelectionTest {

// Installs the table picker for the scope.
struct PickerScope {
    std::shared_ptr<TablePicker::Table> table = std::make_shared<TablePicker::Table>();
    PickerScope()
    {
        auto shared = table;
        FacePicker::SetPickerFactory(
            [shared](IViewport*, SceneItemType) { return std::unique_ptr<IFacePicker>(new TablePicker(shared)); });
    }
    ~PickerScope() { FacePicker::SetPickerFactory(nullptr); }
};

typedef std::set<std::pair<KVX::Graphics::ARenderNode*, int>> FaceSet;

inline FaceSet facesOf(const ISelectionSet* set)
{
    FaceSet out;
    const auto* own = dynamic_cast<const ZvmSelectionSet*>(set);
    if (!own)
        return out;
    for (const auto& entry : own->Result())
        for (int f : entry.second)
            out.insert(std::make_pair(entry.first.get(), f));
    return out;
}

struct SurfaceScene {
    typedef std::function<KVX::Objects::AutoPtr<KVX::Devices::EffectInstance>()> Material;
    RegionTest::RegionScene s;
    PickerScope picker;
    std::map<int, KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cellOfCode;
    std::vector<std::pair<KVX::Graphics::ARenderNode*, int>> where; // surface face -> (cell, face)

    explicit SurfaceScene(const Surface& surface, Material material = nullptr, bool oneCell = false,
                          const std::set<std::size_t>& hidden = {})
    {
        std::map<int, std::vector<std::size_t>> byCode;
        for (std::size_t f = 0; f < surface.faces.size(); ++f) {
            const auto c = surface.centroid(f);
            byCode[oneCell ? 1 : RegionTest::Sphere::octant(c[0], c[1], c[2])].push_back(f);
        }
        where.resize(surface.faces.size());
        std::map<unsigned, std::set<Objects::ZvmNodeVertex>> copies;
        for (const auto& entry : byCode) {
            std::set<std::size_t> keep(entry.second.begin(), entry.second.end());
            MeshSpec spec = surface.spec([&](std::size_t f) { return keep.count(f) > 0; });
            int local = 0;
            for (std::size_t f : entry.second) {
                if (hidden.count(f))
                    spec.hidden.push_back(local);
                ++local;
            }
            auto cell = s.addCell(spec, entry.first);
            if (material)
                cell->MaterialInst(material().get());
            cellOfCode[entry.first] = cell;
            // Local vertex numbers in order of first use.
            std::map<unsigned, unsigned> localVertex;
            local = 0;
            for (std::size_t f : entry.second) {
                for (unsigned k : surface.faces[f])
                    if (localVertex.emplace(k, unsigned(localVertex.size())).second)
                        copies[k].insert(Objects::ZvmNodeVertex(cell->Identifier(), localVertex[k]));
                where[f] = std::make_pair(cell.get(), local);
                (*picker.table)[std::make_pair(int(f), 0)] = std::make_pair(cell, local);
                ++local;
            }
        }
        for (const auto& entry : copies)
            if (entry.second.size() > 1)
                s.model->GetBorderInfo()->NewGlobalVertex(entry.second);
        s.publish();
    }
    IViewport* viewport() { return &s.viewport; }
    FaceSet labelled(const Surface& surface, int label) const
    {
        FaceSet out;
        for (std::size_t f = 0; f < surface.faces.size(); ++f)
            if (surface.label[f] == label)
                out.insert(where[f]);
        return out;
    }
    FaceSet cellFaces(const std::set<std::size_t>& faces) const
    {
        FaceSet out;
        for (std::size_t f : faces)
            out.insert(where[f]);
        return out;
    }
};

} // namespace SurfaceSelectionTest
} // namespace Graphics
} // namespace Zenthor

#endif // MW_TEST_AIDS
