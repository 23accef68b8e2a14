#include "graphics/tools/ZvmVolumeAnalysisTool.h"

#include "graphics/tools/Voxelization.h"
#include "platform/kvx/SharedMatrix.h"

#include <Eigen/Geometry>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ARenderNode;
using KVX::Graphics::ZVMRenderNode;
using KVX::Objects::AutoPtr;

void MfTimer::end()
{
    if (ended)
        return;
    ended = true;
    const double seconds = double(std::clock() - start) / 1000000.0;
    std::cout << name << " finished in " << seconds << " seconds." << std::endl;
}

ZvmVolumeAnalysisTool::ZvmVolumeAnalysisTool(IViewport* viewport, SceneItemType type)
    : ZvmModelBasedTool<IVolumeAnalysisTool>(viewport, type, false, true)
{
}

ZvmVolumeAnalysisTool::~ZvmVolumeAnalysisTool() = default;

bool ZvmVolumeAnalysisTool::InternalDoOperation()
{
    // A failed voxelisation is a failed operation and leaves no volume to count.
    const bool voxelized = voxelize_current_model();
    if (!voxelized) {
        modelVolume.reset();
        return false;
    }
    calculate_volume();
    return true;
}

std::size_t ClosedVolumeSum::KeyHash::operator()(const Key& k) const
{
    return std::size_t((std::uint64_t(k[0]) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full) ^
                       (std::uint64_t(k[2]) * 0x165667B19E3779F9ull));
}

void ClosedVolumeSum::add(const MeshNode& mesh)
{
    const std::size_t n = mesh.positions.size();
    std::vector<std::uint32_t> ids(n);
    for (std::size_t i = 0; i < n; ++i) {
        Key key;
        for (int a = 0; a < 3; ++a) {
            const float c = mesh.positions[i][a] == 0.0f ? 0.0f : mesh.positions[i][a]; // -0 and +0 weld
            std::memcpy(&key[std::size_t(a)], &c, sizeof c);
        }
        ids[i] = weld.emplace(key, std::uint32_t(weld.size())).first->second;
    }
    if (weld.size() >= (std::uint64_t(1) << 32)) {
        broken = true;
        return;
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        std::uint32_t v[3];
        Eigen::Vector3d p[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = mesh.indices[t + std::size_t(k)];
            if (index >= n) {
                broken = true;
                return;
            }
            v[k] = ids[index];
            p[k] = mesh.positions[index].cast<double>();
        }
        ++triangles;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = v[k], b = v[(k + 1) % 3];
            if (a == b)
                continue;
            const std::uint64_t key = a < b ? (std::uint64_t(a) << 32 | b) : (std::uint64_t(b) << 32 | a);
            edges[key] += a < b ? 1 : -1;
        }
        sum += p[0].dot(p[1].cross(p[2])); // six times the signed volume
    }
}

bool ClosedVolumeSum::closed() const
{
    if (broken || triangles == 0 || !std::isfinite(sum))
        return false;
    return std::all_of(edges.begin(), edges.end(), [](const auto& e) { return e.second == 0; });
}

void ZvmVolumeAnalysisTool::addItems(bool add, const std::vector<AutoPtr<ARenderNode>>& nodes, SceneItemType layer)
{
    if (!mScene)
        return;
    for (const auto& node : nodes) {
        if (!node)
            continue;
        if (add)
            mScene->addSceneItem(node.get(), layer);
        else
            mScene->removeSceneItem(node.get(), layer);
    }
}

bool ZvmVolumeAnalysisTool::voxelize_current_model()
{
    reset();
    if (!mScene)
        return false;
    AutoPtr<ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model)
        return false;
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
    model->GetSubRenderNodes(cells);
    if (cells.empty())
        return false;

    const KVX::Objects::SBox3 box = model->WorldBox();
    if (box.IsEmpty())
        return false;
    const float x0 = float(box.minX), y0 = float(box.minY), z0 = float(box.minZ);
    const float x1 = float(box.maxX), y1 = float(box.maxY), z1 = float(box.maxZ);
    const float s = float(gridSize);
    const float usable = s - std::max(0.1f * s, 2.0f);
    // A zero extent gives an infinite term that the minimum passes over.
    const float candidate = std::min({usable / (z1 - z0), usable / (y1 - y0), usable / (x1 - x0)});
    if (!(candidate > 0.0f) || !std::isfinite(candidate) || gridSize <= 0)
        return false;
    scale = candidate;

    VoxelTransform toGrid = VoxelTransform::Identity();
    toGrid.linear() = Eigen::Matrix3f::Identity() * scale;
    toGrid.translation() = Eigen::Vector3f(-x0 * scale, -y0 * scale, -z0 * scale);

    modelVolume = std::make_shared<ZvmVolume<bool>>(gridSize, gridSize, gridSize);

    MfTimer timer("Build Voxel");
    KVX::Objects::SharedMatrix* world = model->WorldMatrix();
    ClosedVolumeSum exact;
    for (const auto& cell : cells) {
        std::shared_ptr<MeshNode> mesh = get_mesh(AutoPtr<ARenderNode>(cell.get()), world);
        if (!mesh) {
            timer.end();
            return false;
        }
        solidVoxelization(*mesh, modelVolume.get(), toGrid);
        exact.add(*mesh);
    }
    timer.end();
    // A closed surface has its volume exactly; the grid's count stands for the others.
    exactModelVolume = exact.closed() ? exact.volume() : -1.0;
    origin[0] = x0;
    origin[1] = y0;
    origin[2] = z0;

    const double span = double(gridSize) / double(scale);
    const KVX::Objects::SBox3 voxelBox(origin[0], origin[1], origin[2], origin[0] + span, origin[1] + span,
                                       origin[2] + span);
    modelVoxelNode = AutoPtr<ZVMRenderNode>(new ZVMRenderNode(voxelBox, L""));
    supportVoxelNode = AutoPtr<ZVMRenderNode>(new ZVMRenderNode(voxelBox, L""));
    for (ZVMRenderNode* node : {modelVoxelNode.get(), supportVoxelNode.get()}) {
        AutoPtr<KVX::Objects::SharedMatrix> m(new KVX::Objects::SharedMatrix(
            KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(origin[0], origin[1], origin[2]))));
        node->SetWorldMatrix(m.get());
        mScene->addSceneItem(node, Widgets);
    }

    originalModelItems.emplace_back(model.get());
    display_original_model(originalModelShown);
    return true;
}

void ZvmVolumeAnalysisTool::calculate_volume()
{
    if (!modelVolume || volumesComputed)
        return;
    const ZvmVolume<bool>& model = *modelVolume;
    supportVolume = std::make_shared<ZvmVolume<bool>>(model.dimX, model.dimY, model.dimZ);
    ZvmVolume<bool>& support = *supportVolume;
    MfTimer timer("calculate_support_volume");
    std::atomic<std::uint64_t> modelCount{0}, supportCount{0};
    if (model.dimX > 0 && model.dimY > 0) {
        tbb::parallel_for(tbb::blocked_range2d<int, int>(0, model.dimY, 1, 0, model.dimX, 1),
                          [&](const tbb::blocked_range2d<int, int>& r) {
                              std::uint64_t ownModel = 0, ownSupport = 0;
                              for (int y = r.rows().begin(); y < r.rows().end(); ++y)
                                  for (int x = r.cols().begin(); x < r.cols().end(); ++x) {
                                      bool below = false;
                                      for (int z = model.dimZ - 1; z >= 0; --z) {
                                          if (model.test(x, y, z)) {
                                              below = true;
                                              ++ownModel;
                                          } else if (below) {
                                              support.set(x, y, z);
                                              ++ownSupport;
                                          }
                                      }
                                  }
                              modelCount.fetch_add(ownModel);
                              supportCount.fetch_add(ownSupport);
                          });
    }
    const double cube = double(scale) * double(scale) * double(scale);
    supportVolumeValue = double(supportCount.load()) / cube;
    modelVolumeValue = exactModelVolume >= 0.0 ? exactModelVolume : double(modelCount.load()) / cube;
    volumesComputed = true;
    timer.end();
}

double ZvmVolumeAnalysisTool::get_support_volume()
{
    calculate_volume();
    return supportVolumeValue;
}

double ZvmVolumeAnalysisTool::get_model_volume()
{
    calculate_volume();
    return modelVolumeValue;
}

void ZvmVolumeAnalysisTool::display_voxels(bool show)
{
    if (show) {
        if (voxelsShown) {
            if (mScene && modelVoxelNode)
                mScene->addSceneItem(modelVoxelNode.get(), Widgets);
        } else if (modelVolume && modelVoxelNode) {
            generate_mesh_from_volume(modelVolume, modelVoxelNode.get(), Objects::Color4(1, 0, 0, 1));
            voxelsShown = true;
            std::cout << "Finished" << std::endl;
        }
    } else if (voxelsShown && mScene && modelVoxelNode) {
        mScene->removeSceneItem(modelVoxelNode.get(), Widgets);
    }
}

void ZvmVolumeAnalysisTool::display_support(bool show)
{
    if (!modelVolume)
        return;
    if (supportShown && supportVoxelNode) {
        if (!mScene)
            return;
        if (show)
            mScene->addSceneItem(supportVoxelNode.get(), Widgets);
        else
            mScene->removeSceneItem(supportVoxelNode.get(), Widgets);
        return;
    }
    if (!volumesComputed)
        calculate_volume();
    generate_mesh_from_volume(supportVolume, supportVoxelNode.get(), Objects::Color4(0, 1, 0, 1));
    supportShown = true;
}

void ZvmVolumeAnalysisTool::display_original_model(bool show)
{
    if (show == originalModelShown)
        return;
    originalModelShown = show;
    addItems(show, originalModelItems, Models);
}

void ZvmVolumeAnalysisTool::reset()
{
    if (!originalModelShown)
        addItems(true, originalModelItems, Models);
    originalModelShown = true;
    originalModelItems.clear();
    modelVolume.reset();
    volumesComputed = false;
    supportVolume.reset();
    for (AutoPtr<ZVMRenderNode>* node : {&modelVoxelNode, &supportVoxelNode}) {
        if (*node && mScene)
            mScene->removeSceneItem(node->get(), Widgets);
        node->reset();
    }
    voxelsShown = false;
}

} // namespace Graphics
} // namespace Zenthor
