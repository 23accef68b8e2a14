// The raw quad layout: built from the quasi-dual complex, cleaned of valence-1 and
// valence-2 nodes, and subdivided when a side is shared in one direction.
#include "retopology/include/ProcessMSC.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/RegionInfo.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"

using kxGeom::TopoMeshVertex;

namespace Retopo {

namespace {

void renumberVertices(kxGeom::TopoMesh* mesh)
{
    int id = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, id++);
}

bool firstOriginMarked(TopoMeshVertex v)
{
    if (!hasVertexOrigin(v)) return false;
    const VertexOriginList* list = static_cast<const VertexOriginList*>(getVertexOrigin(v));
    return !list->empty() && (*list)[0].marked;
}

// The arc runs between a and b in either direction.
bool joins(MSCArc* arc, TopoMeshVertex a, TopoMeshVertex b)
{
    const kx::vector<TopoMeshVertex>& vs = arc->vertices();
    if (vs.empty()) return false;
    return (vs.front() == a && vs.back() == b) || (vs.front() == b && vs.back() == a);
}

void recordArcEnds(MSCArc* arc)
{
    RegionInfo* info = RegionInfo::getRegionInfo();
    if (arc->vertices().empty()) return;
    info->m_problematicPoint = arc->vertices().front().point();
    info->m_endPoint = arc->vertices().back().point();
}

void eraseFirst(kx::vector<int>& list, int value)
{
    for (int k = 0; k < list.size(); ++k)
        if (list[k] == value) {
            list.erase(list.begin() + k);
            return;
        }
}

// Union-find root with path halving.
int rootOf(kx::vector<int>& parent, int i)
{
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Connected runs of boundary edges; vertex IDs must be 0 ... numVertices-1.
int boundaryLoops(kxGeom::TopoMesh* mesh)
{
    kx::vector<int> parent(mesh->numVertices());
    for (int i = 0; i < parent.size(); ++i) parent[i] = i;
    kx::vector<bool> onBoundary(mesh->numVertices(), false);
    for (kxGeom::TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (!e.twin().isNull()) continue;
        const int a = getVertexID(e.origin()), b = getVertexID(e.dest());
        if (a < 0 || b < 0 || a >= parent.size() || b >= parent.size()) continue;
        onBoundary[a] = onBoundary[b] = true;
        parent[rootOf(parent, a)] = rootOf(parent, b);
    }
    int loops = 0;
    for (int i = 0; i < parent.size(); ++i) loops += onBoundary[i] && rootOf(parent, i) == i;
    return loops;
}

int cornerOf(const MSCResult::Cell& c, int node)
{
    for (int j = 0; j < 4; ++j)
        if (c.corners[j] == node) return j;
    return -1;
}

} // namespace

MSCResult::MSCResult(State* owner, MSCImp* complex) : state(owner), status(1)
{
    kxGeom::TopoMesh* mesh = owner->m_pMesh;
    renumberVertices(mesh);
    std::map<MSCNode*, int> nodeIndex;
    nodes.resize(complex->nodes().size());
    int k = 0;
    for (MSCNode* n : complex->nodes()) {
        nodes[k].vertex = n->vertex();
        nodes[k].marked = firstOriginMarked(n->vertex());
        nodeIndex[n] = k++;
    }
    vertexCells.assign(mesh->numVertices(), 0);
    cells.resize(complex->cells().size());
    for (int i = 0; i < complex->cells().size(); ++i) {
        MSCCell* mc = complex->cells()[i];
        if (mc->nodes().size() != 4 || mc->arcs.size() != 4) {
            status = 2;
            return;
        }
        Cell& cell = cells[i];
        for (int j = 0; j < 4; ++j) {
            auto it = nodeIndex.find(mc->nodes()[j]);
            if (it == nodeIndex.end()) {
                owner->m_parameterizationFailed = true;
                throw RETOPO_ERROR()->logInfo("Incorrect MSC, reference to a non existing node");
            }
            cell.corners[j] = it->second;
        }
        auto claim = [&](TopoMeshVertex v) {
            const int id = getVertexID(v);
            if (id >= 0 && id < vertexCells.size()) vertexCells[id] = i;
        };
        for (TopoMeshVertex v : mc->vertices) claim(v);
        for (MSCArc* a : mc->arcs)
            for (TopoMeshVertex v : a->vertices()) claim(v);
        for (int c = 0; c < 4; ++c) {
            const int f = (c + 3) % 4;
            MSCArc* arc = mc->arcs[c];
            const TopoMeshVertex vf = nodes[cell.corners[f]].vertex, vk = nodes[cell.corners[c]].vertex;
            if (!arc || !joins(arc, vf, vk)) {
                if (arc) recordArcEnds(arc);
                throw RETOPO_ERROR()->logInfo("## Quasi-Dual MSC topo structure error!");
            }
            cell.sideArcs[f] = arc;
            if (!joins(arc, mc->nodes()[f]->vertex(), mc->nodes()[c]->vertex())) {
                recordArcEnds(arc);
                throw RETOPO_ERROR()->logInfo("## Quasi-Dual MSC topo structure error!");
            }
            const kx::vector<TopoMeshVertex>& path = arc->vertices();
            if (path.front() == vf && path.back() == vk) cell.sides[f] = path;
            else cell.sides[f].assign(path.rbegin(), path.rend());
        }
    }
    // The sides only one cell holds form loops; more of them than the mesh has boundary loops
    // leave a hole in the quad mesh.
    const int holes = openLoops() - boundaryLoops(mesh);
    if (holes > 0) {
        status = 3;
        RetopoLog::logInfo("The quad cells leave %d holes in the surface: no quad mesh\n", holes);
        return;
    }
    calculateValences();
    status = 0;
}

MSCResult::MSCResult(MSCResult* source) : state(source->state), status(1)
{
    if (source->status != 0) {
        status = source->status;
        return;
    }
    kxGeom::TopoMesh* mesh = state->m_pMesh;
    renumberVertices(mesh);
    const int sourceCells = source->numCells();
    cells.resize(static_cast<size_t>(sourceCells) * 4);
    nodeVertexFlags.assign(mesh->numVertices(), false);
    vertexCells.assign(mesh->numVertices(), 0);
    auto flagIndex = [&](TopoMeshVertex v) {
        const int id = getVertexID(v);
        return id >= 0 && id < nodeVertexFlags.size() ? id : -1;
    };
    for (const Cell& c : source->cells)
        for (int j = 0; j < 4; ++j) {
            const int id = flagIndex(source->nodes[c.corners[j]].vertex);
            if (id >= 0) nodeVertexFlags[id] = true;
        }
    for (int i = 0; i < sourceCells; ++i) {
        const Cell& src = source->cells[i];
        Cell* quads = &cells[static_cast<size_t>(i) * 4];
        for (int c = 0; c < 4; ++c) quads[c].corners[c] = vertexNodeIndex(source->nodes[src.corners[c]].vertex);
        TopoMeshVertex mid[4];
        for (int c = 0; c < 4; ++c) {
            mid[c] = splitPath(src.sides[c], quads[c].sides[c], quads[(c + 1) % 4].sides[c], src.sideArcs[c]);
            quads[c].sideArcs[c] = src.sideArcs[c];
            quads[(c + 1) % 4].sideArcs[c] = src.sideArcs[c];
        }
        for (int c = 0; c < 4; ++c)
            if (mid[c].isNull()) {
                status = 4;
                throw RETOPO_ERROR()->logInfo("Too low resolution");
            }
        for (int c = 0; c < 4; ++c) {
            const int n = vertexNodeIndex(mid[c]);
            quads[c].corners[(c + 1) % 4] = n;
            quads[(c + 1) % 4].corners[c] = n;
        }
    }
    // Each vertex goes to the quarter of its source cell nearest to it; the vertex whose
    // corner distances spread least becomes the cell's centre.
    kx::vector<float> bestSpread(sourceCells, FLT_MAX);
    kx::vector<TopoMeshVertex> centre(sourceCells);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int id = getVertexID(v);
        if (id < 0 || id >= source->vertexCells.size()) continue;
        const int m = source->vertexCells[id];
        if (m < 0 || m >= sourceCells) continue;
        float d[4];
        for (int c = 0; c < 4; ++c) {
            const kxLinear::Vector diff = v.point() - source->nodes[source->cells[m].corners[c]].vertex.point();
            d[c] = static_cast<float>(diff.length());
        }
        float lo = d[0], hi = d[0];
        for (int c = 1; c < 4; ++c) {
            lo = std::min(lo, d[c]);
            hi = std::max(hi, d[c]);
        }
        const float spread = std::fabs(lo - hi);
        if (spread < bestSpread[m] && !nodeVertexFlags[id]) {
            bestSpread[m] = spread;
            centre[m] = v;
        }
        const int q = d[3] == lo ? 3 : d[2] == lo ? 2 : d[1] == lo ? 1 : 0;
        if (id < vertexCells.size()) vertexCells[id] = 4 * m + q;
    }
    for (int i = 0; i < sourceCells; ++i) {
        if (centre[i].isNull()) {
            status = 4;
            throw RETOPO_ERROR()->logInfo("Too low resolution");
        }
        const int n = vertexNodeIndex(centre[i]);
        cells[4 * i].corners[2] = n;
        cells[4 * i + 1].corners[3] = n;
        cells[4 * i + 2].corners[0] = n;
        cells[4 * i + 3].corners[1] = n;
    }
    calculateValences();
    status = 0;
}

int MSCResult::openLoops() const
{
    std::set<std::pair<int, int>> directed;
    for (const Cell& c : cells)
        for (int j = 0; j < 4; ++j) directed.insert({c.corners[j], c.corners[(j + 1) % 4]});
    kx::vector<int> parent(nodes.size());
    for (int i = 0; i < parent.size(); ++i) parent[i] = i;
    kx::vector<bool> open(nodes.size(), false);
    for (const auto& e : directed) {
        if (directed.count({e.second, e.first})) continue;
        if (e.first < 0 || e.second < 0 || e.first >= parent.size() || e.second >= parent.size()) continue;
        open[e.first] = open[e.second] = true;
        parent[rootOf(parent, e.first)] = rootOf(parent, e.second);
    }
    int loops = 0;
    for (int i = 0; i < parent.size(); ++i) loops += open[i] && rootOf(parent, i) == i;
    return loops;
}

TopoMeshVertex MSCResult::cellCorner(int cell, int corner) const { return nodes[cells[cell].corners[corner]].vertex; }

int MSCResult::cellCornerValence(int cell, int corner) const { return nodes[cells[cell].corners[corner]].valence; }

int MSCResult::cellIndex(TopoMeshVertex v) const
{
    const int id = getVertexID(v);
    return id >= 0 && id < vertexCells.size() ? vertexCells[id] : 0;
}

int MSCResult::checksum() const
{
    uint32_t sum = 0;
    for (const Cell& c : cells) {
        for (int j = 0; j < 4; ++j) sum += static_cast<uint32_t>(c.corners[j]);
        for (int s = 0; s < 4; ++s)
            for (TopoMeshVertex v : c.sides[s]) sum += static_cast<uint32_t>(getVertexID(v));
    }
    for (const Node& n : nodes) sum += static_cast<uint32_t>((n.vertex.isNull() ? 0 : getVertexID(n.vertex)) + n.valence);
    for (int c : vertexCells) sum += static_cast<uint32_t>(c);
    return static_cast<int32_t>(sum);
}

void MSCResult::calculateValences()
{
    nodeUsages.assign(nodes.size(), kx::vector<int>());
    for (Node& n : nodes) n.valence = 0;
    for (int c = 0; c < cells.size(); ++c)
        for (int j = 0; j < 4; ++j) {
            const int n = cells[c].corners[j];
            if (n < 0 || n >= nodes.size()) continue;
            ++nodes[n].valence;
            nodeUsages[n].push_back(c);
        }
}

int MSCResult::vertexNodeIndex(TopoMeshVertex v)
{
    auto it = vertexNodeIndices.find(v);
    if (it != vertexNodeIndices.end()) return it->second;
    Node n;
    n.vertex = v;
    nodes.push_back(n);
    const int index = static_cast<int>(nodes.size()) - 1;
    vertexNodeIndices[v] = index;
    return index;
}

TopoMeshVertex MSCResult::splitPath(const kx::vector<TopoMeshVertex>& path, kx::vector<TopoMeshVertex>& firstHalf,
                                    kx::vector<TopoMeshVertex>& secondHalf, MSCArc* arc)
{
    TopoMeshVertex split;
    auto known = arc ? arcSplits.find(arc) : arcSplits.end();
    if (known != arcSplits.end()) {
        split = known->second;
    } else {
        const int n = static_cast<int>(path.size());
        if (n > 0) {
            const int mid = (n - 1) / 2;
            for (int d = 0; d < n && split.isNull(); ++d) {
                const int tries[2] = {mid + d, mid - d};
                for (int t = 0; t < (d == 0 ? 1 : 2) && split.isNull(); ++t) {
                    const int k = tries[t];
                    if (k < 0 || k >= n) continue;
                    const int id = getVertexID(path[k]);
                    const bool flagged = id >= 0 && id < nodeVertexFlags.size() && nodeVertexFlags[id];
                    if (!flagged) split = path[k];
                }
            }
        }
        if (arc) arcSplits[arc] = split;
    }
    if (split.isNull()) return split;
    const int id = getVertexID(split);
    if (id >= 0 && id < nodeVertexFlags.size()) nodeVertexFlags[id] = true;
    int at = -1;
    for (int k = 0; k < path.size(); ++k)
        if (path[k] == split) {
            at = k;
            break;
        }
    if (at < 0) return split; // the other cell's path does not hold it
    firstHalf.assign(path.begin(), path.begin() + at + 1);
    secondHalf.assign(path.begin() + at, path.end());
    return split;
}

int MSCResult::removeValence1Nodes()
{
    int removed = 0;
    for (int i = 0; i < numNodes();) {
        if (nodes[i].valence != 1 || nodeUsages[i].empty()) {
            ++i;
            continue;
        }
        const int c = nodeUsages[i][0];
        const int j = cornerOf(cells[c], i);
        const int a = cells[c].corners[(j + 1) % 4];
        if (j < 0 || a < 0 || cells[c].corners[(j + 3) % 4] != a) {
            ++i;
            continue;
        }
        int target = -1;
        for (int u : nodeUsages[a])
            if (u != c) {
                target = u;
                break;
            }
        if (target < 0) { // the neighbour has no other cell to take the vertices
            ++i;
            continue;
        }
        removeNode(i);
        removeCell(c, target);
        ++removed;
    }
    return removed;
}

int MSCResult::removeValence2Nodes()
{
    int removed = 0;
    for (int i = 0; i < numNodes();) {
        if (nodes[i].valence != 2 || nodeUsages[i].size() != 2) {
            ++i;
            continue;
        }
        const int d = nodeUsages[i][0], c = nodeUsages[i][1];
        const int b = cornerOf(cells[d], i), a = cornerOf(cells[c], i);
        if (d == c || a < 0 || b < 0) {
            ++i;
            continue;
        }
        Cell& cd = cells[d];
        const Cell& cc = cells[c];
        if (cd.corners[(b + 1) % 4] != cc.corners[(a + 3) % 4] || cd.corners[(b + 3) % 4] != cc.corners[(a + 1) % 4]) {
            ++i;
            continue;
        }
        const int P = cd.corners[(b + 2) % 4], Y = cd.corners[(b + 3) % 4];
        const int Q = cc.corners[(a + 2) % 4], X = cd.corners[(b + 1) % 4];
        Cell merged;
        merged.corners[0] = P;
        merged.corners[1] = Y;
        merged.corners[2] = Q;
        merged.corners[3] = X;
        const int fromD[2] = {(b + 2) % 4, (b + 1) % 4}, fromC[2] = {(a + 1) % 4, (a + 2) % 4};
        merged.sides[0] = cd.sides[fromD[0]];
        merged.sideArcs[0] = cd.sideArcs[fromD[0]];
        merged.sides[1] = cc.sides[fromC[0]];
        merged.sideArcs[1] = cc.sideArcs[fromC[0]];
        merged.sides[2] = cc.sides[fromC[1]];
        merged.sideArcs[2] = cc.sideArcs[fromC[1]];
        merged.sides[3] = cd.sides[fromD[1]];
        merged.sideArcs[3] = cd.sideArcs[fromD[1]];
        cells[d] = merged;
        ++nodes[Q].valence;
        nodeUsages[Q].push_back(d);
        removeNode(i);
        removeCell(c, d);
        ++removed;
    }
    return removed;
}

bool MSCResult::hasTShapes() const
{
    for (int ci = 0; ci < cells.size(); ++ci)
        for (int j = 0; j < 4; ++j) {
            const int n = cells[ci].corners[j], m = cells[ci].corners[(j + 1) % 4];
            if (n < 0 || n >= nodeUsages.size()) continue;
            for (int o : nodeUsages[n]) {
                if (o == ci) continue;
                for (int l = 0; l < 4; ++l)
                    if (cells[o].corners[l] == n && cells[o].corners[(l + 1) % 4] == m) return true;
            }
        }
    return false;
}

void MSCResult::removeCell(int cell, int target)
{
    for (int j = 0; j < 4; ++j) {
        const int n = cells[cell].corners[j];
        if (n < 0 || n >= nodes.size()) continue;
        eraseFirst(nodeUsages[n], cell);
        --nodes[n].valence;
    }
    const int last = static_cast<int>(cells.size()) - 1;
    if (cell == last) {
        for (int& v : vertexCells)
            if (v == cell) v = target;
        cells.pop_back();
        return;
    }
    cells[cell] = cells[last];
    cells.pop_back();
    for (int j = 0; j < 4; ++j) {
        const int n = cells[cell].corners[j];
        if (n < 0 || n >= nodes.size()) continue;
        for (int& u : nodeUsages[n])
            if (u == last) u = cell;
    }
    for (int& v : vertexCells) {
        if (v == cell) v = target;
        if (v == last) v = cell;
    }
}

void MSCResult::removeNode(int node)
{
    const int last = static_cast<int>(nodes.size()) - 1;
    nodes[node] = nodes[last];
    nodeUsages[node] = nodeUsages[last];
    nodes.pop_back();
    nodeUsages.pop_back();
    for (Cell& c : cells)
        for (int j = 0; j < 4; ++j) {
            if (c.corners[j] == node) c.corners[j] = -1;
            else if (c.corners[j] == last) c.corners[j] = node;
        }
}

namespace {
QuadLayout* createResult(State& state, MSC* quasiDual) { return new MSCResult(&state, static_cast<MSCImp*>(quasiDual)); }

QuadLayout* subdivideResult(State&, QuadLayout* result) { return new MSCResult(static_cast<MSCResult*>(result)); }

struct Registration {
    Registration() { registerLayoutStages(); }
};
const Registration s_registration;
} // namespace

void registerLayoutStages()
{
    StageHooks& hooks = StageHooks::instance();
    hooks.createResult = createResult;
    hooks.subdivideResult = subdivideResult;
}

} // namespace Retopo
