#include "graphics/tools/selection/ZvmSmartSelectionTool.h"

#include "algorithm/defects/TorVelSmartSelect.h"
#include "common/Math.h"
#include "core/Kernel.h"
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/KernelBridges.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmModelCache.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/system/ZvmTask.h"
#include "graphics/tools/RegionMaterials.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "objects/Util.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/Image.h"
#include "topology/ImageUtils.h"
#include "topology/MeshRegion.h"
#include "topology/TorVelUtility.h"

#include <boost/thread/exceptions.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZVMRenderNode;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

const double kPi = 3.1415926535897931;
// Single-precision 0.3 as a double: the plane distance limit of the shape test.
const double kPlaneDistance = double(0.3f);

// A face with an image sampled by texture coordinates, clamped into the picture.
Topology::ClrRGB texel(qlx::Image* image, float x, float y)
{
    const int w = image->GetWidth(), h = image->GetHeight();
    int ix = int(x), iy = int(y);
    if (!(x == x))
        ix = 0;
    if (!(y == y))
        iy = 0;
    ix = std::min(std::max(ix, 0), std::max(w - 1, 0));
    iy = std::min(std::max(iy, 0), std::max(h - 1, 0));
    return Topology::ImageUtils::getPixel(image, ix, iy);
}

std::int16_t faceHue(qlx::Image* image, const float uv[3][2])
{
    const float w = float(image->GetWidth()), h = float(image->GetHeight());
    float su[3], sv[3];
    for (int k = 0; k < 3; ++k) {
        su[k] = uv[k][0] * w;
        sv[k] = uv[k][1] * h;
    }
    const float cu = (su[0] + su[1] + su[2]) * 0.33333334f;
    const float cv = (sv[0] + sv[1] + sv[2]) * 0.33333334f;
    Topology::ClrRGB sum(0, 0, 0);
    sum += (texel(image, cu, cv) * 2.0f) / 5.0f;
    for (int k = 0; k < 3; ++k)
        sum += (texel(image, (su[k] + cu) * 0.5f, (sv[k] + cv) * 0.5f) * 1.0f) / 5.0f;
    Topology::ImageUtils::reduceBinSize(sum);
    return Topology::ImageUtils::getHuefromRGB(sum);
}

double dot(const ZvmSmartSelectionTool::Vec3d& a, const ZvmSmartSelectionTool::Vec3d& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

ZvmSmartSelectionTool::Vec3d vec(const double v[3]) { return {{v[0], v[1], v[2]}}; }

} // namespace

ZvmSmartSelectionTool::ZvmSmartSelectionTool(IViewport* viewport, SceneItemType type)
    : ZvmTool_Imp<ISmartSelectionTool>(viewport, type, true, false)
{
    mROIBuilder.reset(new ZvmTorvelROIBuilder(mScene, true));
    SetROI(new ZvmTorvelROI(mScene, true));
    mTorvelROI = dynamic_cast<ZvmTorvelROI*>(GetROI());
    Objects::Color4 preview(1.0f, 1.0f, 0.0f, 0.8f);
    if (TGSController* controller = GetTGSCtrl(nullptr))
        if (IConfigController* config = controller->configController())
            preview = config->SelectionPreviewColor();
    mPreviewEffect = ZvmEffectsUtil::createBasicMaterialEffect(
        KVX::vec4<float>(preview.r, preview.g, preview.b, preview.a), true);
    SetGeomThreshold(4);
    mColorThreshold = 10;
    mBoundaryNThreshold = 360;
    mWrapAroundTool = FacePicker::CreateRegionBrush(viewport, type);
    mPointTool = FacePicker::CreatePicker(viewport, type);
}

ZvmSmartSelectionTool::~ZvmSmartSelectionTool()
{
    // A click or patch task may still read the clusters and the selection set.
    Cancel();
    mModelNode = nullptr;
    mClickTask = nullptr;
    mOperationTask = nullptr;
    mWrapAroundTool.reset();
    mPointTool.reset();
    mHoverSelectionSet.reset();
    mPreviewNode = nullptr;
    mTorvelROI = nullptr;
}

// ---- lifecycle ----

void ZvmSmartSelectionTool::StartOperation()
{
    GenerateClusters();
    if (mTorvelROI) {
        boost::shared_ptr<qlx::GSurface> surface = mTorvelROI->GetMesh();
        if (surface && surface->GetMesh())
            mRegionMesh = *surface->GetMesh();
        else
            mRegionMesh = qlx::VFTriangleMesh();
    }
}

void ZvmSmartSelectionTool::releaseClusters()
{
    mFaceGeometry.clear();
    mClusterOrder.clear();
    mClusters.clear();
    mFaceNodes.clear();
    mFaceHues.clear();
    mCentroids.clear();
    mNormals.clear();
    mNeighbours.clear();
    mSelectedClusters.clear();
    mTextureImages.clear();
}

void ZvmSmartSelectionTool::EndOperation()
{
    Cancel();
    releaseClusters();
    if (mROI)
        mROI->Clear(false);
    if (mTorvelROI)
        mTorvelROI->Clear(false);
    if (mSelectionSet)
        mSelectionSet->Clear();
    if (mHoverSelectionSet)
        mHoverSelectionSet->Clear();
    mPositiveFaces.clear();
    mNegativeFaces.clear();
    mHoverTriangles.clear();
    mInitFace = -1;
    UpdateHoveringNode();
}

void ZvmSmartSelectionTool::SuspendOperation()
{
    mSuspended = true;
    if (mPreviewNode && mScene) {
        AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(mPreviewNode.get()));
        packet->SetFlags(KVX::Graphics::CF_RemoveNode);
        mScene->changeNode(packet.get(), ToolFeedback);
    }
    mPreviewNode = nullptr;
}

ISelector* ZvmSmartSelectionTool::EditSelector()
{
    throw std::runtime_error("The method or operation is not implemented.");
}

// ---- settings ----

void ZvmSmartSelectionTool::SetGeomThreshold(int degrees)
{
    mGeomThreshold = degrees;
    mGeomAngle = double(Quarvel::Dorimund::Common::Math::toRadians(float(degrees)));
}

void ZvmSmartSelectionTool::SetSelectionRadius(float radius)
{
    if (mWrapAroundTool)
        mWrapAroundTool->SetSelectionRadius(radius);
}

void ZvmSmartSelectionTool::SetReference(const Vec3d& normal, int count)
{
    mReferenceNormal = normal;
    mReferenceCount = count;
}

// ---- accessors ----

ZvmSelectionSet* ZvmSmartSelectionTool::SelectionSet() const { return static_cast<ZvmSelectionSet*>(mSelectionSet); }

AutoPtr<ZvmTorvelROI> ZvmSmartSelectionTool::TorvelROI() const { return mTorvelROI; }

ZvmSelectionSet* ZvmSmartSelectionTool::clearedSelectionSet()
{
    if (mSelectionSet)
        mSelectionSet->Clear();
    else
        mSelectionSet = new ZvmSelectionSet(mScene);
    return SelectionSet();
}

AutoPtr<ZVMRenderNode> ZvmSmartSelectionTool::modelNode()
{
    if (!mModelNode && mScene)
        mModelNode = mScene->getMainModelInternal();
    return mModelNode;
}

std::int16_t ZvmSmartSelectionTool::FaceHue(int globalFace)
{
    auto found = mFaceHues.find(globalFace);
    if (found == mFaceHues.end())
        found = mFaceHues.insert(std::make_pair(globalFace, std::int16_t(0))).first;
    return found->second;
}

std::pair<ZvmSmartSelectionTool::CellPtr, int> ZvmSmartSelectionTool::FaceNode(int globalFace) const
{
    auto found = mFaceNodes.find(globalFace);
    if (found == mFaceNodes.end())
        return std::make_pair(CellPtr(), -1);
    return found->second;
}

int ZvmSmartSelectionTool::ClusterPosition(int globalFace) const
{
    const auto found = std::find(mClusterOrder.begin(), mClusterOrder.end(), globalFace);
    return found == mClusterOrder.end() ? globalFace : int(found - mClusterOrder.begin());
}

int ZvmSmartSelectionTool::GlobalFace(ZvmSubRenderNode* cell, int face)
{
    AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(cell, 15);
    if (!mesh)
        return 0;
    const ZvmFaceCentroidIdxMap& map = mesh->FaceCentroidIdxMap();
    const auto found = map.find(face);
    return found == map.end() ? 0 : found->second;
}

bool ZvmSmartSelectionTool::isLeafId(int cluster) const
{
    return cluster >= 0 && std::size_t(cluster) < mClusters.size() && mClusters[std::size_t(cluster)].isLeaf();
}

// ---- picking ----

bool ZvmSmartSelectionTool::HitPoint(float x, float y, Objects::OctreeNodeAddress& address, int& face)
{
    return mPointTool && mPointTool->GetHitPoint(x, y, address, face);
}

bool ZvmSmartSelectionTool::HitPoint(float x, float y)
{
    Objects::OctreeNodeAddress address;
    int face = -1;
    return HitPoint(x, y, address, face);
}

std::uint32_t ZvmSmartSelectionTool::GetInitFace(float x, float y)
{
    Objects::OctreeNodeAddress address;
    int face = -1;
    if (!mPointTool || !HitPoint(x, y, address, face) || !mScene)
        return std::uint32_t(-1);
    AutoPtr<ZvmSubRenderNode> cell = mScene->findNode(address);
    if (!cell || !mTorvelROI || face < 0)
        return std::uint32_t(-1);
    return std::uint32_t(mTorvelROI->GetROIFaceIndex(IZvmROI::NodePtr(cell.get()), unsigned(face)));
}

bool ZvmSmartSelectionTool::SetInitFace(float x, float y)
{
    mInitFace = std::int32_t(GetInitFace(x, y));
    return mInitFace != -1;
}

// ---- previews ----

bool ZvmSmartSelectionTool::Hover(float x, float y)
{
    if (x == mLastHoverX && y == mLastHoverY)
        return true;
    mHoverTriangles.clear();
    mLastHoverX = x;
    mLastHoverY = y;
    const std::uint32_t t = GetInitFace(x, y);
    if (t == std::uint32_t(-1))
        return false;
    // The copy may lack triangles the region gained after StartOperation.
    if (t < mRegionMesh.GetMaxTriangleID() && mRegionMesh.IsTriangle(t) && (mRegionMesh.GetFlagsT(t) & (1u << 18))) {
        std::set<unsigned int> connected;
        Topology::TorVelUtility::GetConnectedSelection(mRegionMesh, t, connected, 18);
        mHoverTriangles.assign(connected.begin(), connected.end());
        mHoverFromRegion = false;
        UpdateHoveringNode();
        return true;
    }
    if (mMode == SmartSelectShapeAndColour && mWrapAroundTool) {
        mHoverTriangles = mWrapAroundTool->GetTrianglesInRegion(x, y, mTorvelROI);
        mHoverFromRegion = true;
    }
    UpdateHoveringNode();
    return false;
}

void ZvmSmartSelectionTool::UpdateHoveringNode()
{
    if (!mScene)
        return;
    if (!mHoverTriangles.empty()) {
        AutoPtr<KVX::Devices::SimpleMesh> mesh;
        if (mHoverFromRegion) {
            boost::shared_ptr<qlx::GSurface> surface = mTorvelROI ? mTorvelROI->GetMesh() : nullptr;
            if (surface && surface->GetMesh())
                mesh = TvUtils::GenerateSimpleMeshForTvTris(*surface->GetMesh(), mHoverTriangles);
        } else {
            mesh = TvUtils::GenerateSimpleMeshForTvTris(mRegionMesh, mHoverTriangles);
        }
        if (mPreviewNode) {
            AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(mPreviewNode.get()));
            packet->SetFlags(KVX::Graphics::CF_NewGeometry | KVX::Graphics::CF_Show);
            packet->NewGeometry(mesh.get());
            mScene->changeNode(packet.get(), ToolFeedback);
        } else {
            mPreviewNode = new KVX::Graphics::GeometryNode;
            mPreviewNode->RenderGeometry(mesh.get());
            mPreviewNode->EffectInst(mPreviewEffect.get());
            mScene->addSceneItem(mPreviewNode.get(), ToolFeedback);
        }
    } else if (mPreviewNode) {
        AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(mPreviewNode.get()));
        packet->SetFlags(KVX::Graphics::CF_Hide);
        mScene->changeNode(packet.get(), ToolFeedback);
    }
}

bool ZvmSmartSelectionTool::HoverCluster(float x, float y)
{
    Objects::OctreeNodeAddress address;
    int face = -1;
    if (!mPointTool || !HitPoint(x, y, address, face) || !mScene)
        return false;
    AutoPtr<ZvmSubRenderNode> cell = mScene->findNode(address);
    if (!cell)
        return false;
    // Without clusters (before a start, after an end) no face has one.
    const int c = GetClusterId(ClusterPosition(GlobalFace(cell.get(), face)));
    if (c == -1 || std::size_t(c) >= mClusters.size())
        return false;
    std::vector<int> clusters;
    GetNeighbouringClusters(c, clusters);
    clusters.push_back(c);
    if (!mHoverSelectionSet)
        mHoverSelectionSet.reset(new ZvmSelectionSet(mScene));
    if (!modelNode())
        return false;
    mHoverSelectionSet->Clear();
    tbb::parallel_for_each(clusters.begin(), clusters.end(), [this](int id) {
        if (id < 0 || std::size_t(id) >= mClusters.size())
            return;
        const Algorithm::Cluster& cluster = mClusters[std::size_t(id)];
        for (int p = std::max(cluster.start, 0); p <= cluster.end && std::size_t(p) < mClusterOrder.size(); ++p) {
            const auto node = FaceNode(mClusterOrder[std::size_t(p)]);
            if (node.first)
                mHoverSelectionSet->AppendNodeFace(node.first.get(), node.second);
        }
    });
    mHoverSelectionSet->Highlight(mHoverColour);
    return true;
}

void ZvmSmartSelectionTool::SelectHighlightedFaces(bool preview)
{
    ZvmSelectionSet* target = clearedSelectionSet();
    if (preview) {
        if (!mHoverSelectionSet)
            mHoverSelectionSet.reset(new ZvmSelectionSet(mScene));
        target = mHoverSelectionSet.get();
    }
    if (mTorvelROI) {
        tbb::parallel_for_each(mHoverTriangles.begin(), mHoverTriangles.end(), [this, target](std::uint32_t t) {
            KVX::Graphics::ARenderNode* cell = nullptr;
            const int face = mTorvelROI->GetNodeFaceIndex(t, cell);
            if (cell && face >= 0)
                target->AppendNodeFace(cell, face);
        });
    }
    if (preview)
        mHoverSelectionSet->Highlight(mHoverColour);
}

// ---- patches and seeds ----

void ZvmSmartSelectionTool::addPatch(float x, float y, bool positive)
{
    if (SelectionInProgress() || !mPointTool || !mScene)
        return;
    Objects::OctreeNodeAddress address;
    int face = -1;
    if (!HitPoint(x, y, address, face))
        return;
    AutoPtr<ZvmSubRenderNode> cell = mScene->findNode(address);
    if (!cell)
        return;
    const int c = GetClusterId(ClusterPosition(GlobalFace(cell.get(), face)));
    if (c == -1 || std::size_t(c) >= mClusters.size())
        return;
    (positive ? mPositiveClusters : mNegativeClusters).insert(c);
    if (mUseColor && std::size_t(c) < mClusters.size() && mClusters[std::size_t(c)].hue != -1)
        (positive ? mPositiveHues : mNegativeHues).insert(mClusters[std::size_t(c)].hue);
}

void ZvmSmartSelectionTool::UpdateInitPatches()
{
    auto facesOf = [this](const ClusterSet& clusters, auto& out) {
        out.clear();
        if (!mTorvelROI)
            return;
        for (int id : clusters) {
            if (id < 0 || std::size_t(id) >= mClusters.size())
                continue;
            const Algorithm::Cluster& cluster = mClusters[std::size_t(id)];
            for (int p = std::max(cluster.start, 0); p <= cluster.end && std::size_t(p) < mClusterOrder.size(); ++p) {
                const auto node = FaceNode(mClusterOrder[std::size_t(p)]);
                if (!node.first)
                    continue;
                const std::int32_t t = mTorvelROI->GetROIFaceIndex(IZvmROI::NodePtr(node.first.get()), unsigned(node.second));
                out.push_back(typename std::decay_t<decltype(out)>::value_type(t));
            }
        }
    };
    facesOf(mNegativeClusters, mNegativeFaces);
    facesOf(mPositiveClusters, mPositiveFaces);
}

void ZvmSmartSelectionTool::AddROINode()
{
    mSeedFaces.clear();
    if (!mSelectionSet || !mTorvelROI)
        return;
    for (const auto& entry : SelectionSet()->Result()) {
        IZvmROI::NodePtr cell(entry.first.get());
        mTorvelROI->AddNode(cell, entry.second.empty(), false);
        for (int face : entry.second) {
            mTorvelROI->SelectFace(cell, face);
            mSeedFaces.push_back(std::uint32_t(mTorvelROI->GetROIFaceIndex(cell, unsigned(face))));
        }
    }
}

// ---- runs ----

void ZvmSmartSelectionTool::CancellationCheck()
{
    if (ZvmTask::CancelRequestedHere())
        throw "Thread cancelled";
}

void ZvmSmartSelectionTool::Click()
{
    StartRun(&ZvmSmartSelectionTool::ClickAndCommit, mClickTask);
}

void ZvmSmartSelectionTool::StartRun(bool (ZvmSmartSelectionTool::*run)(), KVX::Objects::AutoPtr<ZvmTask>& task)
{
    if (SelectionInProgress())
        return;
    ZvmTaskScheduler* scheduler = GetTaskScheduler();
    if (!scheduler)
        return;
    // A refused run forwards nothing.
    auto ran = std::make_shared<std::atomic<bool>>(true);
    task = scheduler->CreateSimpleTaskAndRun([this, ran, run] { *ran = (this->*run)(); },
                                             [this, ran](const ZvmTaskState& state) {
                                                 if (*ran)
                                                     ForwardUpdates(state);
                                             });
}

bool ZvmSmartSelectionTool::ClickAndCommit()
{
    // A run that finds another one running leaves the region and the status alone.
    std::unique_lock<std::mutex> run(mRunMutex, std::try_to_lock);
    if (!run.owns_lock())
        return false;
    bool ok = false;
    try {
        ok = InternalClick();
    } catch (const std::exception& e) {
        const std::wstring text = Objects::Util::ConvertToWchar(std::string(e.what()));
        if (Core::ILogger* logger = Core::Kernel::Instance()->Logger())
            logger->Log(Core::ZvmLogError, "src/graphics/tools/zvmSmartSelector", 349, nullptr, L"%ls", text.c_str());
        ok = false;
    } catch (const boost::thread_interrupted&) {
        mPositiveClusters.clear();
        mNegativeClusters.clear();
        mPositiveHues.clear();
        mNegativeHues.clear();
        mSelectedClusters.clear();
        if (mSelectionSet)
            mSelectionSet->Clear();
        ok = false;
    }
    mStatus = ok ? StatusOk : StatusFailed;
    return true;
}

bool ZvmSmartSelectionTool::InternalClick()
{
    mSelectedClusters.clear();
    mReferenceCount = 0;
    clearedSelectionSet();
    if (mUseColor || mUseGeom)
        RegionGrow(mPositiveClusters, mSelectedClusters);
    CancellationCheck();
    SelectClusters();
    CancellationCheck();
    RefineSelection();
    CancellationCheck();
    AddROINode();
    CancellationCheck();
    UpdateInitPatches();
    mNegativeClusters.clear();
    mPositiveClusters.clear();
    mPositiveHues.clear();
    mNegativeHues.clear();
    return true;
}

void ZvmSmartSelectionTool::DoOperation()
{
    // A patch run while a click run fills the selection would corrupt it.
    StartRun(&ZvmSmartSelectionTool::DoOperationAndCommit, mOperationTask);
}

bool ZvmSmartSelectionTool::DoOperationAndCommit()
{
    std::unique_lock<std::mutex> run(mRunMutex, std::try_to_lock);
    if (!run.owns_lock())
        return false;
    bool ok = false;
    try {
        ok = InternalDoOperation();
    } catch (const std::exception& e) {
        const std::wstring text = Objects::Util::ConvertToWchar(std::string(e.what()));
        if (Core::ILogger* logger = Core::Kernel::Instance()->Logger())
            logger->Log(Core::ZvmLogError, "src/graphics/tools/zvmSmartSelector", 319, nullptr, L"%ls", text.c_str());
        ok = false;
    } catch (const boost::thread_interrupted&) {
        mSeedFaces.clear();
        ok = false;
    }
    mStatus = ok ? StatusOk : StatusFailed;
    mPositiveFaces.clear();
    mNegativeFaces.clear();
    return true;
}

bool ZvmSmartSelectionTool::InternalDoOperation()
{
    if (!mTorvelROI)
        return false;
    AutoPtr<ZVMRenderNode> model = modelNode();
    if (!mScene || !model)
        return false;
    boost::shared_ptr<qlx::GSurface> surface = mTorvelROI->GetMesh();
    if (!surface)
        return false;
    if (mMode == SmartSelectShapeAndColour && !mSeedFaces.empty()) {
        mTorvelROI->UpdateROIMaterial(model);
        const int normal = !mUseGeom ? mBoundaryNThreshold : mGeomThreshold;
        const int edge = (mUseGeom && mDetectPlane) ? mGeomThreshold : mBoundaryNThreshold;
        std::vector<unsigned int> include(mPositiveFaces.begin(), mPositiveFaces.end());
        std::vector<unsigned int> exclude(mNegativeFaces.begin(), mNegativeFaces.end());
        std::unique_ptr<Topology::MeshRegion> region(Algorithm::TorVelSmartSelect::findPatch(
            surface, mSeedFaces, include, exclude, mColorThreshold, normal, edge, 5, 0.5f, 2.0f));
    } else if (mMode == SmartSelectShape && !mSeedFaces.empty()) {
        const int edge = mDetectPlane ? mGeomThreshold : mBoundaryNThreshold;
        std::unique_ptr<Topology::MeshRegion> region(
            Algorithm::TorVelSmartSelect::findPatch(surface, mSeedFaces, mGeomThreshold, edge, 5));
    }
    CancellationCheck();
    if (!mSeedFaces.empty()) {
        ZvmSelectionSet* set = clearedSelectionSet();
        if (mViewport && mViewport->selectionManager())
            mViewport->selectionManager()->Clear();
        tbb::parallel_for_each(mSeedFaces.begin(), mSeedFaces.end(), [this, set](std::uint32_t t) {
            KVX::Graphics::ARenderNode* cell = nullptr;
            const int face = mTorvelROI->GetNodeFaceIndex(t, cell);
            if (cell && face >= 0)
                set->AppendNodeFace(cell, face);
        });
        mSeedFaces.clear();
    }
    mPositiveFaces.clear();
    mNegativeFaces.clear();
    return true;
}

void ZvmSmartSelectionTool::BuildROI()
{
    if (!mROI || !mROIBuilder)
        return;
    AutoPtr<ZVMRenderNode> model = modelNode();
    if (!model)
        return;
    mROIBuilder->Build(model.get(), false);
    SetROI(mROIBuilder->mROI);
    mTorvelROI = dynamic_cast<ZvmTorvelROI*>(GetROI());
}

void ZvmSmartSelectionTool::Cancel()
{
    for (AutoPtr<ZvmTask>* task : {&mClickTask, &mOperationTask})
        if (*task)
            (*task)->CancelAndJoin();
}

bool ZvmSmartSelectionTool::SelectionInProgress()
{
    return (mClickTask && mClickTask->taskState.state == Core::TaskRunning) ||
           (mOperationTask && mOperationTask->taskState.state == Core::TaskRunning);
}

// ---- per-face data and clusters ----

void ZvmSmartSelectionTool::GenerateClusters()
{
    // A second start describes the model afresh, not on top of the first one's records.
    releaseClusters();
    AutoPtr<ZVMRenderNode> model = modelNode();
    mTextured = mScene && model && model->IsTextured();
    GetVertexBuffer();
    std::vector<Algorithm::HierarchicalCluster::Vec> points(mCentroids.size()), normals(mNormals.size());
    for (std::size_t g = 0; g < mCentroids.size(); ++g) {
        points[g] = Algorithm::HierarchicalCluster::Vec(mCentroids[g][0], mCentroids[g][1], mCentroids[g][2]);
        normals[g] = Algorithm::HierarchicalCluster::Vec(mNormals[g][0], mNormals[g][1], mNormals[g][2]);
    }
    Algorithm::HierarchicalCluster clustering(points, normals);
    clustering.mMinSize = 4;
    mClusters.clear();
    clustering.Simplify(mClusters);
    mClusterOrder = clustering.mOrder;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mClusters.size(), 1), [this](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const Algorithm::Cluster& cluster = mClusters[i];
            if (cluster.id == -1 || !cluster.isLeaf())
                continue;
            SetNeighbours(cluster.id);
            if (mTextured)
                SetColor(cluster.id);
        }
    });
}

qlx::Image* ZvmSmartSelectionTool::GetTexImg(KVX::Devices::EffectInstance* effect)
{
    if (!effect || !RegionMaterials::IsBasicMaterial(effect))
        return nullptr;
    const std::wstring tag = RegionMaterials::BaseTextureTag(effect);
    if (tag.empty())
        return nullptr;
    const std::string key = QString::fromStdWString(tag).toStdString();
    auto found = mTextureImages.find(key);
    if (found != mTextureImages.end())
        return found->second.get();
    std::shared_ptr<qlx::Image> image(new qlx::Image);
    if (!Utils::ReadImg(tag, *image, false, 0, 0) || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return nullptr;
    mTextureImages.insert(std::make_pair(key, image));
    return image.get();
}

bool ZvmSmartSelectionTool::GetVertexBuffer()
{
    AutoPtr<ZVMRenderNode> model = modelNode();
    if (!mScene || !model)
        return false;
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    model->GetSubRenderNodes(cells);
    std::atomic<int> counter(0);
    tbb::parallel_for_each(cells.begin(), cells.end(), [this, &counter](const AutoPtr<ZvmSubRenderNode>& cell) {
        if (!cell)
            return;
        AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(cell.get(), 15);
        KVX::Devices::AVertexBuffer* vertices = mesh ? mesh->VertexBuffer() : nullptr;
        KVX::Devices::AIndexBuffer* indices = mesh ? mesh->IndexBuffer() : nullptr;
        const float* words = vertices ? vertices->Data() : nullptr;
        const std::uint32_t vertexCount = words ? vertices->VertexCount() : 0;
        const int faceCount = (indices && vertexCount > 0) ? int(indices->IndexCount() / 3) : 0;
        qlx::Image* image = nullptr;
        int base = 0;
        {
            std::lock_guard<std::mutex> hold(mLock);
            image = mTextured ? GetTexImg(cell->MaterialInst()) : nullptr;
            base = counter.fetch_add(faceCount);
        }
        if (faceCount <= 0)
            return;
        const unsigned stride = vertices->Stride();
        const int uvOffset = KVX::Devices::AttributeOffset(vertices->Format(), KVX::Devices::VF_TexCoord0);
        const bool colour = uvOffset >= 0 && image;
        ZvmFaceCentroidIdxMap map;
        tbb::parallel_for(tbb::blocked_range<int>(0, faceCount, 1), [&](const tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i != r.end(); ++i) {
                const int g = base + i;
                float p[3][3];
                float uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
                int valid = 0;
                float sum[3] = {0, 0, 0};
                bool complete = true;
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t index = indices->Index(std::uint32_t(3 * i + k));
                    if (index >= vertexCount) {
                        complete = false;
                        continue;
                    }
                    const float* v = words + std::size_t(index) * stride;
                    for (int a = 0; a < 3; ++a) {
                        p[k][a] = v[a];
                        sum[a] += v[a];
                    }
                    if (uvOffset >= 0) {
                        uv[k][0] = v[uvOffset];
                        uv[k][1] = v[uvOffset + 1];
                    }
                    ++valid;
                }
                Vec3d centroid, normal{{0.0, 0.0, 0.0}};
                if (complete) {
                    for (int a = 0; a < 3; ++a)
                        centroid[std::size_t(a)] = double((p[0][a] + p[1][a] + p[2][a]) * 0.33333334f);
                    const float e0[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
                    const float e1[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
                    float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
                    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    if (length > 1e-6f) {
                        const float inverse = 1.0f / length;
                        for (int a = 0; a < 3; ++a)
                            normal[std::size_t(a)] = double(n[a] * inverse);
                    }
                } else {
                    // A damaged face stays a degenerate one at its readable corners.
                    const float* first = words;
                    for (int a = 0; a < 3; ++a)
                        centroid[std::size_t(a)] = valid ? double(sum[a] / float(valid)) : double(first[a]);
                }
                mFaceGeometry.insert(std::make_pair(g, std::make_pair(centroid, normal)));
                mFaceNodes.insert(std::make_pair(g, std::make_pair(cell, i)));
                map.insert(std::make_pair(i, g));
                if (colour && complete)
                    mFaceHues.insert(std::make_pair(g, faceHue(image, uv)));
            }
        });
        mesh->FaceCentroidIdxMap(map);
    });
    mTextureImages.clear();
    mCentroids.assign(std::size_t(counter.load()), Vec3d{{0.0, 0.0, 0.0}});
    mNormals.assign(std::size_t(counter.load()), Vec3d{{0.0, 0.0, 0.0}});
    for (const auto& entry : mFaceGeometry) {
        if (entry.first < 0 || std::size_t(entry.first) >= mCentroids.size())
            continue;
        mCentroids[std::size_t(entry.first)] = entry.second.first;
        mNormals[std::size_t(entry.first)] = entry.second.second;
    }
    return true;
}

int ZvmSmartSelectionTool::GetClusterId(int position)
{
    if (mClusters.empty())
        return 0;
    if (mClusters[0].right == -1)
        return -1;
    std::size_t c = 0;
    while (!mClusters[c].isLeaf()) {
        const int right = mClusters[c].right;
        const int left = mClusters[c].left;
        int next = (right >= 0 && std::size_t(right) < mClusters.size() && position >= mClusters[std::size_t(right)].start) ? right : left;
        if (next < 0 || std::size_t(next) >= mClusters.size())
            return -1;
        c = std::size_t(next);
    }
    return int(c);
}

void ZvmSmartSelectionTool::SetNeighbours(int cluster)
{
    if (cluster < 0 || std::size_t(cluster) >= mClusters.size())
        return;
    KVX::Objects::SBox3 enlarged = mClusters[std::size_t(cluster)].box;
    enlarged.Scale(2.0);
    std::set<int> found;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int a = stack.back();
        stack.pop_back();
        if (a < 0 || std::size_t(a) >= mClusters.size())
            continue;
        const Algorithm::Cluster& other = mClusters[std::size_t(a)];
        if (a == cluster || !enlarged.Intersects(other.box))
            continue;
        if (other.isLeaf()) {
            found.insert(a);
        } else {
            if (other.left != -1)
                stack.push_back(other.left);
            if (other.right != -1)
                stack.push_back(other.right);
        }
    }
    mNeighbours[cluster] = found;
}

void ZvmSmartSelectionTool::SetColor(int cluster)
{
    if (cluster < 0 || std::size_t(cluster) >= mClusters.size())
        return;
    Algorithm::Cluster& record = mClusters[std::size_t(cluster)];
    std::map<int, int> histogram;
    for (int p = std::max(record.start, 0); p <= record.end && std::size_t(p) < mClusterOrder.size(); ++p)
        ++histogram[FaceHue(mClusterOrder[std::size_t(p)])];
    int best = -1, bestCount = 0;
    for (const auto& entry : histogram)
        if (entry.second > bestCount) {
            best = entry.first;
            bestCount = entry.second;
        }
    if (best != -1)
        record.hue = std::int16_t(best);
}

void ZvmSmartSelectionTool::GetNeighbouringClusters(int cluster, std::vector<int>& out)
{
    auto found = mNeighbours.find(cluster);
    if (found == mNeighbours.end())
        found = mNeighbours.insert(std::make_pair(cluster, std::set<int>())).first;
    out.assign(found->second.begin(), found->second.end());
}

std::vector<int> ZvmSmartSelectionTool::neighboursOf(int cluster)
{
    std::vector<int> out;
    GetNeighbouringClusters(cluster, out);
    return out;
}

// ---- growth ----

bool ZvmSmartSelectionTool::includeInSelection(int cluster, int candidate, bool isCluster)
{
    return includeInSelection(cluster, candidate, isCluster, mGeomAngle, double(mColorThreshold));
}

bool ZvmSmartSelectionTool::includeInSelection(int cluster, int candidate, bool isCluster, double angleTolerance,
                                               double hueTolerance)
{
    if (cluster < 0 || std::size_t(cluster) >= mClusters.size())
        return false;
    const Algorithm::Cluster& c = mClusters[std::size_t(cluster)];
    int face = -1;
    if (isCluster) {
        if (candidate < 0 || std::size_t(candidate) >= mClusters.size())
            return false;
    } else {
        if (candidate < 0 || std::size_t(candidate) >= mClusterOrder.size())
            return false;
        face = mClusterOrder[std::size_t(candidate)];
        if (face < 0 || std::size_t(face) >= mCentroids.size())
            return false;
    }
    if (mUseGeom) {
        Vec3d r;
        {
            std::lock_guard<std::mutex> hold(mLock);
            r = (mDetectPlane && isCluster) ? mReferenceNormal : vec(c.meanNormal);
        }
        const double d = dot(r, vec(c.mean));
        const Vec3d m = isCluster ? vec(mClusters[std::size_t(candidate)].meanNormal) : mNormals[std::size_t(face)];
        const Vec3d q = isCluster ? vec(mClusters[std::size_t(candidate)].mean) : mCentroids[std::size_t(face)];
        const double x = dot(r, m);
        const double angle = x >= 1.0 ? 0.0 : (x <= -1.0 ? kPi : std::acos(x));
        const double rLength = std::sqrt(dot(r, r));
        // A zero reference normal fails like a degenerate face.
        if (!(rLength > 0.0))
            return false;
        if (!(angleTolerance > std::fabs(angle) && std::fabs(dot(r, q) - d) / rLength < kPlaneDistance))
            return false;
        if (mDetectPlane) {
            std::lock_guard<std::mutex> hold(mLock);
            const double n = double(mReferenceCount);
            for (std::size_t a = 0; a < 3; ++a)
                mReferenceNormal[a] = m[a] / (n + 1.0) + n * mReferenceNormal[a] / (n + 1.0);
            mReferenceCount = mReferenceCount + 1;
        }
    }
    if (mTextured && mUseColor) {
        const int h = isCluster ? mClusters[std::size_t(candidate)].hue : FaceHue(face);
        if (h == -1)
            return false;
        for (int negative : mNegativeHues)
            if (std::abs(h - negative) < 5)
                return false;
        bool matched = false;
        for (int positive : mPositiveHues)
            if (hueTolerance > double(std::abs(h - positive))) {
                matched = true;
                break;
            }
        if (!matched)
            return false;
    }
    return true;
}

void ZvmSmartSelectionTool::PartialSelection(int cluster, int candidate)
{
    if (candidate < 0 || std::size_t(candidate) >= mClusters.size() || !mSelectionSet)
        return;
    const Algorithm::Cluster& a = mClusters[std::size_t(candidate)];
    const int first = std::max(a.start, 0);
    const int last = std::min(a.end, int(mClusterOrder.size()) - 1);
    if (last < first)
        return;
    ZvmSelectionSet* set = SelectionSet();
    tbb::parallel_for(tbb::blocked_range<int>(first, last + 1, 1), [&](const tbb::blocked_range<int>& r) {
        for (int p = r.begin(); p != r.end(); ++p)
            if (includeInSelection(cluster, p, false, mGeomAngle, double(mColorThreshold))) {
                const auto node = FaceNode(mClusterOrder[std::size_t(p)]);
                if (node.first)
                    set->AppendNodeFace(node.first.get(), node.second);
            }
    });
}

void ZvmSmartSelectionTool::RegionGrow(ClusterSet front, ClusterSet& out)
{
    tbb::parallel_for_each(front.begin(), front.end(), [&out](int c) { out.insert(c); });
    ClusterSet boundary;
    mVisited.clear();
    if (!front.empty()) {
        if (mDetectPlane) {
            const int first = *front.begin();
            if (first >= 0 && std::size_t(first) < mClusters.size()) {
                std::lock_guard<std::mutex> hold(mLock);
                mReferenceCount += 1;
                mReferenceNormal = vec(mClusters[std::size_t(first)].meanNormal);
            }
        }
        while (!front.empty()) {
            CancellationCheck();
            ClusterSet next;
            tbb::parallel_for_each(front.begin(), front.end(), [&](int c) {
                {
                    std::lock_guard<std::mutex> hold(mLock);
                    mVisited.insert(c);
                }
                const std::vector<int> neighbours = neighboursOf(c);
                if (neighbours.empty())
                    return;
                std::atomic<int> rejected(0);
                ClusterSet retry;
                tbb::parallel_for_each(neighbours.begin(), neighbours.end(), [&](int a) {
                    bool visited;
                    {
                        std::lock_guard<std::mutex> hold(mLock);
                        visited = mVisited.count(a) > 0;
                    }
                    if (a < 0 || std::size_t(a) >= mClusters.size())
                        return;
                    if (!visited) {
                        if (mClusters[std::size_t(a)].flatness > 0.001) {
                            PartialSelection(c, a);
                        } else if (includeInSelection(c, a, true, mGeomAngle, double(mColorThreshold))) {
                            out.insert(a);
                            next.insert(a);
                        } else {
                            ++rejected;
                            retry.insert(a);
                        }
                    } else if (!out.count(a)) {
                        ++rejected;
                        retry.insert(a);
                    }
                });
                if (rejected.load() / int(neighbours.size()) < 1) {
                    tbb::parallel_for_each(retry.begin(), retry.end(), [&](int a) {
                        if (includeInSelection(c, a, true, 1.5 * mGeomAngle, 1.5 * double(mColorThreshold))) {
                            out.insert(a);
                            next.insert(a);
                        } else {
                            boundary.insert(a);
                        }
                    });
                }
            });
            front.swap(next);
        }
        for (int pass = 0; pass < 5; ++pass) {
            ClusterSet remaining;
            tbb::parallel_for_each(boundary.begin(), boundary.end(), [&](int b) {
                const std::vector<int> neighbours = neighboursOf(b);
                if (neighbours.empty())
                    return;
                std::atomic<int> inside(0);
                tbb::parallel_for_each(neighbours.begin(), neighbours.end(), [&](int a) {
                    if (out.count(a))
                        ++inside;
                });
                if (double(inside.load()) / double(neighbours.size()) > 0.8)
                    out.insert(b);
                else
                    remaining.insert(b);
            });
            boundary.swap(remaining);
        }
    }
    front.clear();
    mVisited.clear();
}

void ZvmSmartSelectionTool::SelectClusters()
{
    ZvmSelectionSet* set = clearedSelectionSet();
    if (!mScene || !modelNode())
        return;
    tbb::parallel_for_each(mSelectedClusters.begin(), mSelectedClusters.end(), [this, set](int id) {
        if (id < 0 || std::size_t(id) >= mClusters.size())
            return;
        const Algorithm::Cluster& cluster = mClusters[std::size_t(id)];
        const int first = std::max(cluster.start, 0);
        const int last = std::min(cluster.end, int(mClusterOrder.size()) - 1);
        if (last < first)
            return;
        tbb::parallel_for(tbb::blocked_range<int>(first, last + 1, 1), [&](const tbb::blocked_range<int>& r) {
            for (int p = r.begin(); p != r.end(); ++p) {
                const auto node = FaceNode(mClusterOrder[std::size_t(p)]);
                if (node.first)
                    set->AppendNodeFace(node.first.get(), node.second);
            }
        });
    });
}

void ZvmSmartSelectionTool::GetBoundaryClusters(ClusterSet& out)
{
    tbb::parallel_for_each(mSelectedClusters.begin(), mSelectedClusters.end(), [&](int c) {
        for (int a : neighboursOf(c))
            if (!mSelectedClusters.count(a)) {
                out.insert(c);
                break;
            }
    });
}

void ZvmSmartSelectionTool::RefineSelection()
{
    ClusterSet boundary;
    GetBoundaryClusters(boundary);
    if (!mSelectionSet)
        return;
    tbb::parallel_for_each(boundary.begin(), boundary.end(), [&](int c) {
        for (int a : neighboursOf(c))
            if (!mSelectedClusters.count(a))
                PartialSelection(c, a);
    });
}

void ZvmSmartSelectionTool::GrowSelection(bool grow)
{
    if (mSelectedClusters.empty())
        return;
    ClusterSet boundary;
    GetBoundaryClusters(boundary);
    if (grow) {
        // Looked up against the selection as it stood before the step.
        const ClusterSet before = mSelectedClusters;
        tbb::parallel_for_each(boundary.begin(), boundary.end(), [&](int c) {
            mSelectedClusters.insert(c);
            const std::vector<int> neighbours = neighboursOf(c);
            std::vector<int> unselected;
            for (int a : neighbours)
                if (!before.count(a))
                    unselected.push_back(a);
            if (!neighbours.empty() && int(unselected.size()) / int(neighbours.size()) <= 0.1)
                for (int a : unselected)
                    mSelectedClusters.insert(a);
        });
    } else {
        ClusterSet kept;
        for (int c : mSelectedClusters)
            if (!boundary.count(c))
                kept.insert(c);
        mSelectedClusters.swap(kept);
    }
    SelectClusters();
}

} // namespace Graphics
} // namespace Zenthor
