#include "topology/OpenMeshUtility.h"

#include "topology/MeshPages.h"
#include "topology/ZvmDecimater.h"

#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/Observer.hh>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Zenthor {
namespace Topology {

namespace {

typedef OpenMeshUtility::Mesh Mesh;

#ifdef MW_TEST_AIDS
// Set by tests, written by the runs on their callers' threads, the hook read there too.
struct PartAids {
    std::mutex lock;
    OpenMeshUtility::PartRun last;
    void (*started)(void*) = nullptr;
    void* startedData = nullptr;
};
PartAids& partAids()
{
    static PartAids aids;
    return aids;
}

void recordPartRun(const OpenMeshUtility::PartRun& run)
{
    std::lock_guard<std::mutex> guard(partAids().lock);
    partAids().last = run;
}
#endif

// Locks the free vertices on the mesh's border and returns them, so that their locks can be lifted.
std::vector<unsigned char> lockBorder(Mesh& mesh)
{
    const std::size_t n = mesh.n_vertices();
    std::vector<unsigned char> lockedHere(n, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const Mesh::VertexHandle vh = mesh.vertex_handle(unsigned(i));
            OpenMesh::Attributes::StatusInfo& status = mesh.status(vh);
            if (status.deleted() || status.locked()) {
                continue;
            }
            const Mesh::HalfedgeHandle heh = mesh.halfedge_handle(vh);
            if (!heh.is_valid() || !mesh.face_handle(heh).is_valid()) {
                status.set_locked(true);
                lockedHere[i] = 1;
            }
        }
    });
    return lockedHere;
}

void unlock(Mesh& mesh, const std::vector<unsigned char>& lockedHere)
{
    for (std::size_t i = 0; i < lockedHere.size(); ++i) {
        if (lockedHere[i]) {
            mesh.status(mesh.vertex_handle(unsigned(i))).set_locked(false);
        }
    }
}

std::size_t liveFaces(const Mesh& mesh)
{
    std::size_t faceCount = 0;
    for (auto it = mesh.faces_sbegin(); it != mesh.faces_end(); ++it) {
        ++faceCount;
    }
    return faceCount;
}

unsigned int targetOf(float ratio, std::size_t faceCount)
{
    const float clamped = std::isnan(ratio) ? 0.0f : std::max(ratio, 0.0f);
    const float factor = clamped < 1.0f ? 1.0f - clamped : 0.0f;
    // The nearest count: a ratio made from a wanted count (1 - wanted / faces) comes back a hair
    // below it in single precision, and cut off it would be one face short.
    // Any share above 0 still removes a face.
    const auto nearest = static_cast<std::size_t>(std::floor(double(factor) * double(faceCount) + 0.5));
    const std::size_t target = clamped > 0.0f && faceCount > 0 ? std::min(nearest, faceCount - 1) : nearest;
    return static_cast<unsigned int>(target);
}

// Notes each collapse the decimater makes; allows every collapse.
template <class MeshT>
class ModCollapseLogT : public OpenMesh::Decimater::ModBaseT<MeshT> {
public:
    DECIMATING_MODULE(ModCollapseLogT, MeshT, CollapseLog);
    explicit ModCollapseLogT(MeshT& mesh) : OpenMesh::Decimater::ModBaseT<MeshT>(mesh, true) {}
    float collapse_priority(const CollapseInfo&) override { return float(this->LEGAL_COLLAPSE); }
    void postprocess_collapse(const CollapseInfo& info) override { collapses.emplace_back(info.v0.idx(), info.v1.idx()); }
    std::vector<std::pair<int, int>> collapses; // removed vertex, kept vertex
};

// One stage of a decimation with its span of the progress and the work its collapse tests are
// expected to do (faces looked at); the parts of a run in parts share one stage.
struct WorkStage {
    OpenMeshUtility::DecimationProgress* progress = nullptr;
    float from = 0, to = 1;
    double expected = 1;
    std::atomic<std::size_t> looked{0};

    void add(std::size_t faces)
    {
        if (!progress)
            return;
        const std::size_t now = looked += faces;
        // An estimate: the stage's end is its own to tell.
        const double share = std::min(0.99, double(now) / expected);
        progress->advance(float(from + (to - from) * share));
    }
};

// The normal-flipping test, counting the faces it looks at (those around the vertex a collapse
// would move) toward its stage's work.
class CountingNormalFlipping : public OpenMesh::Decimater::ModNormalFlippingT<Mesh> {
public:
    typedef OpenMesh::Decimater::ModNormalFlippingT<Mesh> Base;
    typedef OpenMesh::Decimater::ModHandleT<CountingNormalFlipping> Handle;
    explicit CountingNormalFlipping(Mesh& mesh) : Base(mesh) {}
    ~CountingNormalFlipping() override { flush(); }
    float collapse_priority(const CollapseInfo& info) override
    {
        mLooked += Base::mesh().valence(info.v0);
        if (mLooked >= kFlush)
            flush();
        return Base::collapse_priority(info);
    }
    void setStage(WorkStage* stage) { mStage = stage; }
    void flush()
    {
        if (mStage && mLooked)
            mStage->add(mLooked);
        mLooked = 0;
    }

private:
    static const std::size_t kFlush = 1 << 14;
    WorkStage* mStage = nullptr;
    std::size_t mLooked = 0;
};

// The faces the normal test of a decimation of `collapses` collapses is expected to look at:
// every free vertex is ranked at the start (its valence squared), each collapse ranks the
// removed vertex's neighbours again (about 200), and a vertex of many neighbours is ranked
// again as each of them goes (the sum of the squares of its falling valence).
double expectedLooks(const Mesh& mesh, double collapses, const std::vector<char>* skip = nullptr)
{
    double sum = 200.0 * collapses;
    for (const Mesh::VertexHandle v : mesh.vertices()) {
        if (mesh.status(v).locked() || (skip && (*skip)[std::size_t(v.idx())]))
            continue;
        const double d = double(mesh.valence(v));
        sum += d * d;
        if (d > 6)
            sum += (d * d * d - 216.0) / 3.0;
    }
    return std::max(sum, 1.0);
}

// Adds two removed faces for every collapse to a decimation's progress.
class ProgressObserver : public OpenMesh::Decimater::Observer {
public:
    static const std::size_t kStep = 64;
    explicit ProgressObserver(OpenMeshUtility::DecimationProgress& progress) : Observer(kStep), mProgress(progress) {}
    void notify(std::size_t) override { mProgress.removed += 2 * kStep; }

private:
    OpenMeshUtility::DecimationProgress& mProgress;
};

// The quadric decimation of DecimateMesh, to an absolute target; the number of collapses, or
// -1 when the decimater cannot be set up. Collapses are noted in log when given.
long decimateTo(Mesh& mesh, unsigned int target, std::vector<std::pair<int, int>>* log,
                OpenMeshUtility::DecimationProgress* progress = nullptr, WorkStage* stage = nullptr)
{
    // The normal-flipping check needs face normals; made here, as that module would make them.
    if (!mesh.has_face_normals()) {
        mesh.request_face_normals();
        mesh.update_face_normals();
    }
    ZvmDecimater decimater(mesh);
    ZvmQuadricModule::Handle quadric;
    CountingNormalFlipping::Handle normalFlipping;
    typename ModCollapseLogT<Mesh>::Handle collapseLog;
    if (!decimater.add(quadric) || !decimater.add(normalFlipping) || (log && !decimater.add(collapseLog)) ||
        !decimater.initialize()) {
        return -1;
    }
    decimater.module(normalFlipping).setStage(stage);
    BackByHugePages(mesh);
    std::unique_ptr<ProgressObserver> observer(progress ? new ProgressObserver(*progress) : nullptr);
    if (observer)
        decimater.set_observer(observer.get());
    const long collapses = long(decimater.decimate_to_faces(0, target));
    decimater.set_observer(nullptr);
    decimater.module(normalFlipping).flush();
    if (progress)
        progress->removed += 2 * (std::size_t(collapses) % ProgressObserver::kStep); // the last, partial step
    if (log) {
        *log = std::move(decimater.module(collapseLog).collapses);
    }
    return collapses;
}

} // namespace

bool OpenMeshUtility::DecimateMesh(Mesh* mesh, float ratio, bool garbageCollect, DecimationProgress* progress)
{
    if (!mesh) {
        return false;
    }
    mesh->request_vertex_status();
    mesh->request_edge_status();
    mesh->request_face_status();
    mesh->delete_isolated_vertices();
    if (garbageCollect) {
        mesh->garbage_collection(true, true, true);
    }

    const std::size_t faceCount = liveFaces(*mesh);
    // Lock the border so that its vertices survive in place; remember which locks are ours.
    const std::vector<unsigned char> lockedHere = lockBorder(*mesh);
    const unsigned int target = targetOf(ratio, faceCount);
    if (target == 0) {
        unlock(*mesh, lockedHere);
        return false;
    }
    if (progress)
        progress->toRemove = faceCount - std::min<std::size_t>(target, faceCount);
    WorkStage whole;
    whole.progress = progress;
    if (progress) {
        progress->advance(0.0f);
        whole.expected = expectedLooks(*mesh, 0.5 * double(faceCount - std::min<std::size_t>(target, faceCount)));
    }
    const long collapses = decimateTo(*mesh, target, nullptr, progress, &whole);
    unlock(*mesh, lockedHere);
    if (progress)
        progress->advance(1.0f);
    if (collapses < 0) {
        return false;
    }
    if (garbageCollect) {
        mesh->garbage_collection(true, true, true);
    }
    return collapses != 0;
}

#ifdef MW_TEST_AIDS
OpenMeshUtility::PartRun OpenMeshUtility::LastPartRun()
{
    std::lock_guard<std::mutex> guard(partAids().lock);
    return partAids().last;
}

void OpenMeshUtility::SetPartStartedHook(void (*hook)(void*), void* data)
{
    std::lock_guard<std::mutex> guard(partAids().lock);
    partAids().started = hook;
    partAids().startedData = data;
}
#endif

bool OpenMeshUtility::DecimateMeshInParts(Mesh* mesh, float ratio, bool garbageCollect, const std::vector<int>& partOfFace,
                                          DecimationProgress* progress)
{
    if (!mesh) {
        return false;
    }
    mesh->request_vertex_status();
    mesh->request_edge_status();
    mesh->request_face_status();
    // The faces of each part; labels are read against the face handles as they are.
    std::map<int, std::vector<Mesh::FaceHandle>> byLabel;
    if (partOfFace.size() == mesh->n_faces()) {
        for (const Mesh::FaceHandle f : mesh->faces()) { // skips deleted faces
            byLabel[partOfFace[std::size_t(f.idx())]].push_back(f);
        }
    }
    if (byLabel.size() < 2) {
#ifdef MW_TEST_AIDS
        recordPartRun(PartRun{});
#endif
        return DecimateMesh(mesh, ratio, garbageCollect, progress);
    }
    mesh->delete_isolated_vertices();
    const std::size_t faceCount = liveFaces(*mesh);
    const unsigned int target = targetOf(ratio, faceCount);
    if (target == 0) {
        return false;
    }
    if (progress)
        progress->toRemove = faceCount - std::min<std::size_t>(target, faceCount);
    const float keep = float(target) / float(faceCount);

    std::vector<std::vector<Mesh::FaceHandle>> parts;
    parts.reserve(byLabel.size());
    for (auto& entry : byLabel) {
        parts.push_back(std::move(entry.second));
    }
    std::vector<std::vector<std::pair<int, int>>> logs(parts.size());

    // The parts' share of the progress and the last pass's, by the work of their collapse tests:
    // the parts run at once on the processors, the last pass alone; the seams' bands (a part's
    // border and the ring inside it) are left to the last pass.
    WorkStage partsStage, lastStage;
    float partsEnd = 1.0f;
    if (progress) {
        progress->advance(0.0f);
        std::vector<char> seam(mesh->n_vertices(), 0);
        for (const Mesh::VertexHandle v : mesh->vertices()) {
            int label = -1;
            for (auto f = mesh->cvf_iter(v); f.is_valid() && !seam[std::size_t(v.idx())]; ++f) {
                const int l = partOfFace[std::size_t(f->idx())];
                seam[std::size_t(v.idx())] = label >= 0 && l != label;
                label = l;
            }
            if (mesh->is_boundary(v))
                seam[std::size_t(v.idx())] = 1;
        }
        std::vector<char> band = seam;
        for (const Mesh::VertexHandle v : mesh->vertices())
            if (seam[std::size_t(v.idx())])
                for (auto n = mesh->cvv_iter(v); n.is_valid(); ++n)
                    band[std::size_t(n->idx())] = 1;
        double bandFaces = 0;
        for (const Mesh::FaceHandle f : mesh->faces())
            for (auto v = mesh->cfv_iter(f); v.is_valid(); ++v)
                if (band[std::size_t(v->idx())]) {
                    ++bandFaces;
                    break;
                }
        const double removedShare = 1.0 - double(keep);
        const double partsWork = expectedLooks(*mesh, 0.5 * (double(faceCount) - bandFaces) * removedShare, &band);
        // The last pass ranks what the parts leave (about half as many vertices as faces) and
        // removes the bands' share; the bands' vertices of many neighbours are ranked again there.
        const double leftFaces = double(keep) * (double(faceCount) - bandFaces) + bandFaces;
        double lastWork = 36.0 * 0.5 * leftFaces + 200.0 * 0.5 * bandFaces * removedShare;
        for (const Mesh::VertexHandle v : mesh->vertices()) {
            const double d = double(mesh->valence(v));
            if (band[std::size_t(v.idx())] && d > 6)
                lastWork += (d * d * d - 216.0) / 3.0;
        }
        const double threads = double(std::max<std::size_t>(
            1, std::min<std::size_t>(parts.size(), std::size_t(std::max(1, tbb::this_task_arena::max_concurrency())))));
        const double partsTime = partsWork / threads;
        partsEnd = float(partsTime / (partsTime + lastWork));
        partsStage.progress = progress;
        partsStage.to = partsEnd;
        partsStage.expected = std::max(partsWork, 1.0);
    }
#ifdef MW_TEST_AIDS
    std::atomic<std::size_t> running{0}, mostAtOnce{0};
    std::mutex threadsLock;
    std::set<std::thread::id> threads;
    void (*partStarted)(void*) = nullptr;
    void* partStartedData = nullptr;
    {
        std::lock_guard<std::mutex> guard(partAids().lock);
        partStarted = partAids().started;
        partStartedData = partAids().startedData;
    }
#endif
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parts.size(), 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
#ifdef MW_TEST_AIDS
            const std::size_t now = ++running;
            for (std::size_t most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
            }
            {
                std::lock_guard<std::mutex> guard(threadsLock);
                threads.insert(std::this_thread::get_id());
            }
            if (partStarted) {
                partStarted(partStartedData);
            }
#endif
            // The part as a mesh of its own; its vertices keep their locks and features.
            Mesh part;
            part.request_vertex_status();
            part.request_edge_status();
            part.request_face_status();
            std::unordered_map<int, Mesh::VertexHandle> local;
            std::vector<int> global;
            bool whole = true;
            for (const Mesh::FaceHandle f : parts[k]) {
                std::vector<Mesh::VertexHandle> corners;
                for (auto v = mesh->cfv_iter(f); v.is_valid(); ++v) {
                    auto it = local.find(v->idx());
                    if (it == local.end()) {
                        const Mesh::VertexHandle added = part.add_vertex(mesh->point(*v));
                        part.status(added).set_locked(mesh->status(*v).locked());
                        part.status(added).set_feature(mesh->status(*v).feature());
                        it = local.emplace(v->idx(), added).first;
                        global.push_back(v->idx());
                    }
                    corners.push_back(it->second);
                }
                if (!part.add_face(corners).is_valid()) {
                    whole = false; // a part the half-edge mesh cannot hold as it is stays as it is
                    break;
                }
            }
            if (whole) {
                // The seam (the part's border) and the ring inside it stay, so that no collapse
                // of this part touches a vertex or an edge that another part sees.
                std::vector<Mesh::VertexHandle> band;
                for (const Mesh::VertexHandle v : part.vertices()) {
                    if (part.is_boundary(v)) {
                        band.push_back(v);
                        for (auto n = part.cvv_iter(v); n.is_valid(); ++n) {
                            band.push_back(*n);
                        }
                    }
                }
                std::size_t bandFaces = 0;
                for (const Mesh::VertexHandle v : band) {
                    part.status(v).set_locked(true);
                }
                for (const Mesh::FaceHandle f : part.faces()) {
                    for (auto v = part.cfv_iter(f); v.is_valid(); ++v) {
                        if (part.status(*v).locked()) {
                            ++bandFaces;
                            break;
                        }
                    }
                }
                // The band's share of the target is left to the last pass over the whole.
                const std::size_t partFaces = parts[k].size();
                const unsigned int partTarget =
                    unsigned(std::ceil(keep * float(partFaces - std::min(bandFaces, partFaces)))) + unsigned(bandFaces);
                part.request_face_normals();
                part.update_face_normals();
                std::vector<std::pair<int, int>> collapses;
                if (partTarget < partFaces && decimateTo(part, partTarget, &collapses, progress, &partsStage) > 0) {
                    for (auto& c : collapses) {
                        c = {global[std::size_t(c.first)], global[std::size_t(c.second)]};
                    }
                    logs[k] = std::move(collapses);
                }
            }
#ifdef MW_TEST_AIDS
            --running;
#endif
        }
    });

    // The parts' collapses on the mesh itself: each removes a vertex inside its part, whose faces
    // are all of that part, so the parts' orders hold together.
    std::size_t made = 0;
    for (const auto& log : logs) {
        for (const auto& c : log) {
            const Mesh::HalfedgeHandle h = mesh->find_halfedge(mesh->vertex_handle(unsigned(c.first)),
                                                               mesh->vertex_handle(unsigned(c.second)));
            if (!h.is_valid() || !mesh->is_collapse_ok(h)) {
                break; // not expected; the rest of this part stays as it is
            }
            mesh->collapse(h);
            ++made;
        }
    }
#ifdef MW_TEST_AIDS
    PartRun run;
    run.parts = parts.size();
    run.mostAtOnce = mostAtOnce.load();
    run.threads = threads.size();
    recordPartRun(run);
#endif

    // The last pass over the whole: the seams' bands down to the target.
    mesh->garbage_collection(true, true, true);
    if (mesh->has_face_normals()) {
        mesh->update_face_normals();
    }
    const std::vector<unsigned char> lockedHere = lockBorder(*mesh);
    long last = 0;
    const std::size_t left = liveFaces(*mesh);
    if (progress) {
        progress->advance(partsEnd);
        lastStage.progress = progress;
        lastStage.from = std::max(partsEnd, progress->done.load());
        lastStage.expected = expectedLooks(*mesh, 0.5 * double(left - std::min<std::size_t>(left, target)));
    }
#ifdef MW_TEST_AIDS
    {
        std::lock_guard<std::mutex> guard(partAids().lock);
        partAids().last.lastPassFrom = lastStage.from;
    }
#endif
    if (left > target) {
        last = decimateTo(*mesh, target, nullptr, progress, &lastStage);
    }
    unlock(*mesh, lockedHere);
    if (progress)
        progress->advance(1.0f);
    if (garbageCollect) {
        mesh->garbage_collection(true, true, true);
    }
    return made != 0 || last > 0;
}

} // namespace Topology
} // namespace Zenthor
