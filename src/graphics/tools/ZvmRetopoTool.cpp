#include <OpenMesh/Core/IO/MeshIO.hh>

#include "graphics/tools/ZvmRetopoTool.h"

#include "core/Kernel.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "objects/Util.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Parameters.h"
#include "topology/OpenMeshUtility.h"

#include <OpenMesh/Core/Mesh/PolyMesh_ArrayKernelT.hh>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

namespace Zenthor {
namespace Graphics {

typedef OpenMesh::PolyMesh_ArrayKernelT<OpenMesh::DefaultTraits> QuadMesh;
typedef ZvmOpenMeshROI::Mesh RegionMesh;

namespace {

int clampCount(int n)
{
    return std::max(1, std::min(n, 8000));
}

float clampUniformity(float u)
{
    // NaN counts as the least uniformity.
    if (!(u >= 0.0f))
        return 0.0f;
    return std::min(u, 1.0f);
}

double surfaceArea(const RegionMesh& mesh)
{
    double area = 0;
    for (auto f : mesh.faces()) {
        if (mesh.status(f).deleted())
            continue;
        OpenMesh::Vec3f p[3];
        int k = 0;
        for (auto v : mesh.fv_range(f))
            if (k < 3)
                p[k++] = mesh.point(v);
        if (k == 3)
            area += 0.5 * double(OpenMesh::cross(p[1] - p[0], p[2] - p[0]).norm());
    }
    return area;
}

// Pieces of the mesh joined through shared vertices.
int islandCount(const RegionMesh& mesh)
{
    std::vector<int> parent(mesh.n_vertices());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int v) {
        while (parent[std::size_t(v)] != v)
            v = parent[std::size_t(v)] = parent[std::size_t(parent[std::size_t(v)])];
        return v;
    };
    for (auto f : mesh.faces()) {
        if (mesh.status(f).deleted())
            continue;
        int first = -1;
        for (auto v : mesh.fv_range(f)) {
            if (first < 0)
                first = find(v.idx());
            else
                parent[std::size_t(find(v.idx()))] = first;
        }
    }
    std::set<int> roots;
    for (auto f : mesh.faces())
        if (!mesh.status(f).deleted())
            roots.insert(find(mesh.to_vertex_handle(mesh.halfedge_handle(f)).idx()));
    return int(roots.size());
}

} // namespace

namespace {
// The library's progress callback is process-wide and one run happens at a time: the run
// that set it is the one it reports to.
std::atomic<ZvmRetopoTool::Imp*> gReporting{nullptr};
bool ReportLibraryProgress(float fraction);
} // namespace

class ZvmRetopoTool::Imp {
public:
    Retopo::Interface mInterface;
    std::atomic<float> mProgress{-1.0f};
    std::atomic<bool> mCancel{false};
    int mTargetBaseFaceCount = 3000;
    float mFaceUniformity = 1.0f;
    float mSurfaceArea = 0;
    int mIslandCount = 1;
    float mLastFaceSize = 0;

    void SetSurfaceArea(float area) { mSurfaceArea = area; }
    void TargetBaseFaceCount(int n) { mTargetBaseFaceCount = clampCount(n); }
    void TargetFaceUniformity(float u) { mFaceUniformity = clampUniformity(u); }

    bool ValidateMesh(RegionMesh* mesh)
    {
        if (!mesh)
            return false;
        Topology::OpenMeshUtility::RemoveFacesConnectedToNonManifoldVertices(*mesh, true, 16);
        return !Topology::OpenMeshUtility::HasNonManifoldVertices(*mesh);
    }

    // A new quad mesh for the caller, or null.
    QuadMesh* Retopo(RegionMesh* mesh)
    {
        if (!mesh)
            return nullptr;
        // Without the area the target edge length is 0 and no chords are found; without the
        // island count the library does not retry per island.
        SetSurfaceArea(float(surfaceArea(*mesh)));
        mIslandCount = islandCount(*mesh);
        Retopo::Parameters parameters;
        parameters.fTargetEdgeLength = std::sqrt(mSurfaceArea / float(mTargetBaseFaceCount));
        parameters.fTargetFaceCount = float(mTargetBaseFaceCount);
        parameters.fUniformity = mFaceUniformity;
        mLastFaceSize = parameters.fTargetEdgeLength;
        mInterface.setParameters(parameters);
        mInterface.setIslandCount(mIslandCount);

        // Elements a decimation before this tool marked deleted are left out, the rest numbered
        // densely, so the library sees no empty vertex or face entries.
        std::vector<int> vertexIndex(mesh->n_vertices(), -1);
        int vertexCount = 0;
        for (auto v : mesh->vertices())
            if (!mesh->status(v).deleted())
                vertexIndex[std::size_t(v.idx())] = vertexCount++;
        std::vector<int> faces;
        faces.reserve(mesh->n_faces());
        for (auto f : mesh->faces())
            if (!mesh->status(f).deleted())
                faces.push_back(f.idx());
        mInterface.setNumVertices(vertexCount);
        for (auto v : mesh->vertices()) {
            const int i = vertexIndex[std::size_t(v.idx())];
            if (i < 0)
                continue;
            const auto& p = mesh->point(v);
            mInterface.setVertexPosition(i, p[0], p[1], p[2]);
        }
        mInterface.setNumFaces(int(faces.size()));
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size()),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                  const OpenMesh::FaceHandle f{faces[i]};
                                  int corners[3] = {0, 0, 0}, k = 0;
                                  for (auto v : mesh->fv_range(f))
                                      if (k < 3)
                                          corners[k++] = vertexIndex[std::size_t(v.idx())];
                                  mInterface.setTriangleCorners(int(i), corners[0], corners[1], corners[2]);
                              }
                          });
        struct Reporting {
            Imp& imp;
            explicit Reporting(Imp& i) : imp(i)
            {
                imp.mProgress = 0.0f;
                gReporting = &imp;
                imp.mInterface.setProgressCallback(&ReportLibraryProgress);
            }
            ~Reporting()
            {
                imp.mInterface.setProgressCallback(nullptr);
                gReporting = nullptr;
            }
        };
        try {
            Reporting reporting(*this);
            if (mCancel || !mInterface.process(62))
                return nullptr;
        } catch (...) {
            // A cancel ends the library's run by an exception too; it is no failure to log.
            if (!mCancel)
                if (Core::ILogger* log = Core::Kernel::Instance()->Logger())
                    log->Log(Core::ZvmLogError, "src/graphics/tools/zvmretopotool", 145, nullptr,
                             L"Failed to retopo model!");
            return nullptr;
        }
        if (mCancel)
            return nullptr;

        auto* quads = new QuadMesh;
        quads->request_face_status();
        quads->request_vertex_status();
        const int quadVertexCount = mInterface.getNumVertices();
        std::vector<QuadMesh::VertexHandle> vertices;
        vertices.reserve(std::size_t(std::max(0, quadVertexCount)));
        for (int i = 0; i < quadVertexCount; ++i)
            vertices.push_back(quads->add_vertex(QuadMesh::Point(
                mInterface.getVertexPositionX(i), mInterface.getVertexPositionY(i), mInterface.getVertexPositionZ(i))));
        for (int j = 0; j < mInterface.getNumFaces(); ++j) {
            std::vector<QuadMesh::VertexHandle> face;
            for (int c = 0; c < 4; ++c) {
                const int v = mInterface.getFaceCorner(j, c);
                if (v < 0 || v >= quadVertexCount)
                    break;
                face.push_back(vertices[std::size_t(v)]);
            }
            // A corner outside the vertex table or a repeated corner is no quad to add.
            if (face.size() != 4 || std::set<QuadMesh::VertexHandle>(face.begin(), face.end()).size() != 4)
                continue;
            quads->add_face(face); // refused faces (invalid handle) are left out
        }
        quads->request_face_normals();
        quads->request_vertex_normals();
        quads->update_normals();
        quads->release_face_normals();
        return quads;
    }

    bool ExportQuadMesh(QuadMesh* mesh, const char* name)
    {
        if (!mesh || !name || mCancel)
            return false;
        // The writer's progress note ("[OBJWriter] : write file") is no message for the user.
        const bool logging = omlog().is_enabled();
        omlog().disable();
        const bool written = OpenMesh::IO::write_mesh(*mesh, name, OpenMesh::IO::Options::Default, 6);
        if (logging)
            omlog().enable();
        return written;
    }
};

namespace {
bool ReportLibraryProgress(float fraction)
{
    ZvmRetopoTool::Imp* run = gReporting.load();
    if (!run)
        return false;
    // Forward only: a phase run again after an island was dropped does not take it back.
    float before = run->mProgress.load();
    while (fraction > before && !run->mProgress.compare_exchange_weak(before, fraction)) {
    }
    return run->mCancel.load();
}
} // namespace

ZvmRetopoTool::ZvmRetopoTool(IViewport* viewport, SceneItemType type)
    : ZvmModelBasedTool<IRetopoTool>(viewport, type, false, false), mImp(new Imp)
{
    mROIBuilder.reset(new ZvmOpenMeshROIBuilder(mScene));
}

ZvmRetopoTool::~ZvmRetopoTool() = default;

void ZvmRetopoTool::TargetBaseFaceCount(int count) { mImp->TargetBaseFaceCount(count); }
int ZvmRetopoTool::TargetBaseFaceCount() const { return mImp->mTargetBaseFaceCount; }
void ZvmRetopoTool::TargetFaceUniformity(float uniformity) { mImp->TargetFaceUniformity(uniformity); }
float ZvmRetopoTool::TargetFaceUniformity() const { return mImp->mFaceUniformity; }
float ZvmRetopoTool::LastFaceSize() const { return mImp->mLastFaceSize; }
int ZvmRetopoTool::LastIslandCount() const { return mImp->mIslandCount; }
float ZvmRetopoTool::ProgressFraction() const { return mImp->mProgress; }
void ZvmRetopoTool::RequestCancel() { mImp->mCancel = true; }
bool ZvmRetopoTool::CancelRequested() const { return mImp->mCancel; }

bool ZvmRetopoTool::InternalDoOperation()
{
    mLayoutFailed = false;
    if (!mROI || mOutputFileName.empty() || !mImp)
        return false;
    // A surface that stays non-manifold after the repair cannot be laid out either.
    if (!ValidateMesh()) {
        mLayoutFailed = !mImp->mCancel;
        return false;
    }
    return RetopoAndExport(mOutputFileName);
}

bool ZvmRetopoTool::ValidateMesh()
{
    auto* region = dynamic_cast<ZvmOpenMeshROI*>(mROI.get());
    if (!region || !region->mMesh || !mImp)
        return false;
    // Faces a decimation before this tool deleted do not count.
    std::size_t faces = 0;
    for (auto f : region->mMesh->faces())
        faces += region->mMesh->status(f).deleted() ? 0 : 1;
    if (faces > std::size_t(MaxSupportedFaceCount()))
        return false;
    return mImp->ValidateMesh(region->mMesh);
}

bool ZvmRetopoTool::RetopoAndExport(const std::wstring& name)
{
    auto* region = dynamic_cast<ZvmOpenMeshROI*>(mROI.get());
    if (name.empty() || !mImp || !region)
        return false;
    const std::string narrow = Objects::Util::ConvertToChar(name);
    std::unique_ptr<QuadMesh> quads(mImp->Retopo(region->mMesh));
    if (!quads) {
        mLayoutFailed = !mImp->mCancel;
        return false;
    }
    return mImp->ExportQuadMesh(quads.get(), narrow.c_str());
}

} // namespace Graphics
} // namespace Zenthor
