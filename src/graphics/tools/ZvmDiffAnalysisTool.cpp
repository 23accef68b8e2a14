#include "graphics/tools/ZvmDiffAnalysisTool.h"

#include "algorithm/repair/ZvmBVHRawMesh.h"
#include "core/Kernel.h"
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/system/Utils/ModelConversion.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "platform/kvx/Threads.h"
#include "platform/kvx/graphics/ChangePacket.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZVMRenderNode;
using KVX::Objects::AutoPtr;

namespace {

const char* const kSourceFile = "src/graphics/tools/zvmdiffanalysistool";
const double kLargest = 3.4028234663852886e38;

void logDebug(int line, const wchar_t* format, double value)
{
    Core::ILogger* logger = Core::Kernel::Instance()->Logger();
    if (logger)
        logger->Log(Core::ZvmLogDebug, kSourceFile, line, nullptr, format, value);
}

void logCount(int line, const wchar_t* format, int value)
{
    Core::ILogger* logger = Core::Kernel::Instance()->Logger();
    if (logger)
        logger->Log(Core::ZvmLogDebug, kSourceFile, line, nullptr, format, value);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return double(us.count()) / 1e6;
}

DiffColorBand band(double lower, double upper, int r, int g, int b)
{
    const Objects::Color3 c(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
    return {lower, upper, ZvmDiffAnalysisTool::PackColor(c)};
}

// Built when the library loads.
const std::array<DiffColorBand, 18> kBands = {{
    band(-1.0, -0.9, 178, 79, 74),  band(-0.9, -0.8, 180, 87, 70),  band(-0.8, -0.7, 183, 96, 70),
    band(-0.7, -0.6, 188, 113, 71), band(-0.6, -0.5, 188, 121, 67), band(-0.5, -0.4, 187, 132, 65),
    band(-0.4, -0.3, 187, 146, 66), band(-0.3, -0.2, 188, 156, 59), band(-0.2, -0.0, 194, 175, 66),
    band(0.0, 0.2, 83, 137, 157),   band(0.2, 0.3, 75, 130, 160),   band(0.3, 0.4, 63, 118, 158),
    band(0.4, 0.5, 56, 100, 147),   band(0.5, 0.6, 39, 83, 132),    band(0.6, 0.7, 32, 67, 119),
    band(0.7, 0.8, 29, 60, 112),    band(0.8, 0.9, 28, 49, 97),     band(0.9, 1.0, 26, 33, 72),
}};

bool usableNode(Objects::Group* group, Objects::Node*& node)
{
    node = dynamic_cast<Objects::Node*>(group);
    return node && node->mesh.positionsSize() > 0 && node->mesh.indicesSize() > 2;
}

// The inverse transpose of the matrix's linear part, for normals; the matrix itself when
// it cannot be inverted.
Objects::Matrix4<float> normalMatrix(const Objects::Matrix4<float>& world)
{
    Objects::Matrix4<float> m = world;
    m.M41 = m.M42 = m.M43 = 0.0f;
    if (!m.Invert())
        return world;
    m.Transpose();
    return m;
}

} // namespace

ZvmDiffAnalysisTool::ZvmDiffAnalysisTool(IViewport* viewport, SceneItemType type)
    : ZvmModelBasedTool<IDiffAnalysisTool>(viewport, type, false, false)
{
}

ZvmDiffAnalysisTool::~ZvmDiffAnalysisTool() { EndOperation(); }

std::uint32_t ZvmDiffAnalysisTool::PackColor(const Objects::Color3& c)
{
    const int r = int(c.r * 255.0f), g = int(c.g * 255.0f), b = int(c.b * 255.0f);
    return 0xFF000000u | (std::uint32_t(r & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) | std::uint32_t(b & 0xFF);
}

const std::array<DiffColorBand, 18>& ZvmDiffAnalysisTool::ColorBands() { return kBands; }

std::uint32_t ZvmDiffAnalysisTool::QuerryColorTable(double x) const
{
    if (mLowerBand < x && x < mUpperBand)
        return mInToleranceColour;
    if (std::fabs(x) > mRange || std::isnan(x))
        return mOutRangeColour;
    const double t = (2.0 / mRange) * x;
    if (t < kBands.front().lower)
        return kBands.front().colour;
    if (t > kBands.back().upper)
        return kBands.back().colour;
    for (std::size_t i = 0; i + 1 < kBands.size(); ++i)
        if (kBands[i].lower < t && t < kBands[i].upper)
            return kBands[i].colour;
    return kBands.back().colour;
}

void ZvmDiffAnalysisTool::LeftLowerBound(double value)
{
    if (value == mLowerBand)
        return;
    mLowerBand = value;
    mColorsDirty = true;
}

void ZvmDiffAnalysisTool::RightLowerBound(double value)
{
    if (value == mUpperBand)
        return;
    mUpperBand = value;
    mColorsDirty = true;
}

void ZvmDiffAnalysisTool::Range(double value)
{
    if (value == mRange)
        return;
    if (value > mSearchDistance) {
        mComputed = false;
        mSearchDistance = value + 1e-5;
    }
    mRange = value;
    mColorsDirty = true;
}

void ZvmDiffAnalysisTool::OutRangeColor(const Objects::Color3& colour)
{
    const std::uint32_t packed = PackColor(colour);
    if (packed == mOutRangeColour)
        return;
    mOutRangeColour = packed;
    mColorsDirty = true;
}

Objects::Color3 ZvmDiffAnalysisTool::OutRangeColor() const
{
    return Objects::Color3(float((mOutRangeColour >> 16) & 0xFF) / 255.0f, float((mOutRangeColour >> 8) & 0xFF) / 255.0f,
                           float(mOutRangeColour & 0xFF) / 255.0f);
}

void ZvmDiffAnalysisTool::StartOperation()
{
    mMainModel = mScene ? mScene->getMainModelInternal() : AutoPtr<ZVMRenderNode>();
    if (!mMainModel)
        return;
    const Objects::Box<double> box = mMainModel->BoundingBox();
    const float shortest = float(std::min({box.width(), box.height(), box.depth()}));
    mRange = double(shortest * 0.06f);
    mLowerBand = -0.1 * mRange;
    mUpperBand = 0.1 * mRange;
    mSearchDistance = mRange;
}

void ZvmDiffAnalysisTool::removeDisplay()
{
    if (mDisplay && mScene)
        mScene->removeSceneItem(mDisplay.get(), Models);
    mDisplay.reset();
}

void ZvmDiffAnalysisTool::queueModelFlags(std::uint32_t flags)
{
    if (!mMainModel || !mScene)
        return;
    AutoPtr<KVX::Graphics::ChangePacket> packet(new KVX::Graphics::ChangePacket(mMainModel.get()));
    packet->SetFlags(flags);
    mScene->changeNode(packet.get(), Models);
}

void ZvmDiffAnalysisTool::EndOperation()
{
    removeDisplay();
    // Queued whether or not the hide has been applied yet, so a pending hide is undone too.
    queueModelFlags(KVX::Graphics::CF_Show | KVX::Graphics::CF_Unlock);
    mMainModel.reset();
    mWorking.reset();
    mHierarchy.reset();
    mReferencePath.clear();
    mColorsDirty = true;
    mComputed = false;
}

bool ZvmDiffAnalysisTool::InternalDoOperation()
{
    if (!mScene)
        return false;
    const bool wasComputed = mComputed;
    DoDiff();
    if (!GenerateColor())
        return wasComputed;
    if (!mWorking)
        return false;

    AutoPtr<KVX::Devices::BasicMaterialEffectInstance> material(
        ZvmEffectsUtil::createBasicMaterialEffect(KVX::vec4<float>(0.0f, 0.0f, 0.0f, 1.0f)));
    if (material) {
        material->AmbientColor(KVX::Devices::Vec3(0.1f, 0.1f, 0.1f));
        material->VertexColors(true);
    }
    if (wasComputed) {
        AutoPtr<ZVMRenderNode> shown = Utils::ZvmRenderNodeFromModel(mWorking.get(), material.get());
        if (!shown)
            return false;
        mScene->addSceneItem(shown.get(), Models);
        removeDisplay();
        mDisplay = shown;
    } else {
        removeDisplay();
        mDisplay = Utils::ZvmRenderNodeFromModel(mWorking.get(), material.get());
        if (!mDisplay)
            return false;
        mScene->addSceneItem(mDisplay.get(), Models);
        queueModelFlags(KVX::Graphics::CF_Hide | KVX::Graphics::CF_Lock);
    }
    return true;
}

void ZvmDiffAnalysisTool::DoDiff()
{
    if (mComputed)
        return;
    if (mRange > mSearchDistance)
        mSearchDistance = mRange + 1e-5;

    if (!mHierarchy) {
        const auto start = std::chrono::steady_clock::now();
        // A load of its own: the canvas may be loading the main model meanwhile.
        IO::LoadResult loaded;
        if (!mReferencePath.empty())
            loaded = IO::GetMeshIOService()->LoadMeshSynchronously(mReferencePath);
        std::unique_ptr<Objects::Model> reference = std::move(loaded.model);
        if (!reference)
            return;
        auto hierarchy = std::make_shared<Algorithm::ZvmBVHRawMesh>();
        hierarchy->mLeafSize = 24;
        hierarchy->BuildBVH(reference.get());
        hierarchy->mbNearestHit = true;
        hierarchy->mbOneSided = true;
        // A file without triangles counts as one that could not be loaded.
        if (hierarchy->soup().triangles.empty())
            return;
        mHierarchy = hierarchy;
        logDebug(227, L"Build BVH: %f seconds.", secondsSince(start));
    }

    if (!mWorking) {
        if (!mMainModel)
            return;
        std::shared_ptr<Objects::Model> copy = Utils::ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(mMainModel.get()), false);
        if (!copy || copy->groups.empty())
            return;
        copy->materials.clear();
        // The copy is drawn in model space under the model's own world matrix, so its
        // octree covers the model-space meshes.
        Objects::Box<double> extents;
        for (Objects::Group* group : copy->groups)
            if (auto* node = dynamic_cast<Objects::Node*>(group))
                if (node->mesh.positionsSize() > 0)
                    extents.includeBox(node->mesh.getBoundindBox(true));
        extents.makeCube();
        copy->extents = extents;
        mWorking = copy;
    }
    if (!mHierarchy)
        return;

    const auto start = std::chrono::steady_clock::now();
    // Distances are measured in world space on transformed copies of each vertex; the
    // meshes themselves stay in model space.
    const Objects::Matrix4<float> world = mWorking->worldMatrix;
    const bool moved = !world.IsIdentity();
    const Objects::Matrix4<float> normals = normalMatrix(world);
    const float search = float(mSearchDistance);
    double smallest = kLargest, largest = 0.0;
    KVX::Objects::Threads::SpinMutex extremesLock;
    std::atomic<int> missing{0};
    const Algorithm::ZvmBVHRawMesh& hierarchy = *mHierarchy;

    for (Objects::Group* group : mWorking->groups) {
        Objects::Node* node = nullptr;
        if (!usableNode(group, node))
            continue;
        Objects::RawMesh& mesh = node->mesh;
        const std::size_t count = mesh.positionsSize();
        mesh.resizevertexColors(count);
        if (mesh.normalsSize() != count)
            mesh.calculate_normals();
        if (!mesh.GetCustomAttribute())
            mesh.SetCustomAttribute(new Objects::RawMeshCustomAttribute(count, 0.0f));
        Objects::RawMeshCustomAttribute& distances = *mesh.GetCustomAttribute();
        if (distances.size() != count || mesh.normalsSize() != count)
            continue;
        const Objects::Vector3<float>* positions = mesh.positionsData();
        const Objects::Vector3<float>* vertexNormals = mesh.normalsData();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const tbb::blocked_range<std::size_t>& r) {
            double low = kLargest, high = 0.0;
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                const Objects::Vector3<float>& n0 = vertexNormals[i];
                if (std::isnan(n0.x) || std::isnan(n0.y) || std::isnan(n0.z))
                    continue;
                if (std::fabs(n0.x) <= 1e-5f && std::fabs(n0.y) <= 1e-5f && std::fabs(n0.z) <= 1e-5f)
                    continue;
                const Objects::Vector3<float> p = moved ? world.TransformPoint(positions[i]) : positions[i];
                const Objects::Vector3<float> n = moved ? normals.TransformVector(n0) : n0;
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                if (!(length > 0.0f) || !std::isfinite(length))
                    continue;
                const Eigen::Vector3f origin(p.x, p.y, p.z);
                const Eigen::Vector3f direction(n.x / length, n.y / length, n.z / length);
                const std::pair<int, float> hit = hierarchy.RaycastCheck(origin, direction, search);
                // The hierarchy does not bound the distance itself.
                if (hit.first < 0 || !(std::fabs(hit.second) <= search)) {
                    missing.fetch_add(1, std::memory_order_relaxed);
                    distances[i] = kMissing;
                    continue;
                }
                distances[i] = hit.second;
                const double d = std::fabs(double(hit.second));
                low = std::min(low, d);
                high = std::max(high, d);
            }
            std::lock_guard<KVX::Objects::Threads::SpinMutex> lock(extremesLock);
            smallest = std::min(smallest, low);
            largest = std::max(largest, high);
        });
    }
    mSmallest = smallest;
    mLargest = largest;
    mMissing = missing.load();
    logDebug(311, L"Ray cast finished in: %f seconds.", secondsSince(start));
    logCount(313, L"Total ray cast missing: %d", int(mMissing));
    mComputed = true;
}

bool ZvmDiffAnalysisTool::GenerateColor()
{
    if (!mComputed || !mColorsDirty || !mWorking)
        return false;
    for (Objects::Group* group : mWorking->groups) {
        Objects::Node* node = nullptr;
        if (!usableNode(group, node))
            continue;
        Objects::RawMesh& mesh = node->mesh;
        const Objects::RawMeshCustomAttribute* distances = mesh.GetCustomAttribute();
        const std::size_t count = mesh.positionsSize();
        if (!distances || distances->size() != count)
            continue;
        mesh.resizevertexColors(count);
        unsigned int* colours = mesh.vertexColorsData();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                colours[i] = QuerryColorTable(double((*distances)[i]));
        });
    }
    mColorsDirty = false;
    return true;
}

} // namespace Graphics
} // namespace Zenthor
