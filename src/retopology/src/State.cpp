#include "retopology/include/State.h"

#include "retopology/include/Parameterization.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "retopology/include/FinalQuadUntangle.h"
#include "retopology/include/FramePermutationType.h"
#include "retopology/include/Progress.h"
#include "retopology/include/RegionInfo.h"
#include "retopology/include/SolverTests.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"
#include "retopology/include/UtilVertexEdgeDataTransfer.h"

namespace Retopo {

bool Mapping::mapLocation(const SurfacePoint&, SurfacePoint&) { return false; }

StageHooks& StageHooks::instance()
{
    static StageHooks hooks;
    return hooks;
}

namespace {
const double kLargestFloat = 3.4028234663852886e38;
}

State::State()
{
    m_modelName[0] = '\0';
}

State::~State()
{
    delete m_pMSC; // also releases its quasi-dual complex
    m_pMSC = nullptr;
    releaseOrigins();
    delete m_pMesh;
    m_pMesh = nullptr;
    delete m_pMSCResult;
    m_pMSCResult = nullptr;
    delete m_pParameterization;
    m_pParameterization = nullptr;
}

void State::releaseOrigins()
{
    if (!m_pMesh) return;
    for (kxGeom::TopoMeshVertex v = m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (v.data(10).kind() != kxGeom::BlindData::Pointer) continue;
        delete static_cast<VertexOriginList*>(getVertexOrigin(v));
        setVertexOrigin(v, nullptr);
    }
}

void State::createTopoMesh()
{
    if (m_pMesh) return;
    const int numInput = m_inputPositions.size();
    // Faces with a corner outside the vertex range are dropped, never read.
    kx::vector<kx::vector<int>> faces;
    int dropped = 0;
    for (const auto& face : m_inputFaces) {
        bool valid = face.size() >= 3;
        for (int c : face) valid = valid && c >= 0 && c < numInput;
        if (valid) faces.push_back(face);
        else ++dropped;
    }
    if (dropped > 0) RetopoLog::logInfo("%d input faces with invalid corners ignored\n", dropped);
    std::vector<int> uses(numInput, 0);
    for (const auto& face : faces)
        for (int c : face) ++uses[c];
    std::vector<int> newIndex(numInput, -1);
    int used = 0;
    for (int i = 0; i < numInput; ++i)
        if (uses[i] > 0) newIndex[i] = used++;
    for (auto& face : faces)
        for (int& c : face) c = newIndex[c];
    // The original positions stay for the origin records.
    kx::vector<kxLinear::Point> positions(used);
    kx::vector<bool> marked(used);
    kx::vector<float> sizeMax(used), sizeMin(used);
    for (int i = 0; i < numInput; ++i) {
        if (newIndex[i] < 0) continue;
        const int k = newIndex[i];
        positions[k] = m_inputPositions[i];
        marked[k] = i < m_inputMarked.size() ? m_inputMarked[i] : false;
        sizeMax[k] = i < m_inputSizeMax.size() ? m_inputSizeMax[i] : 1.0f;
        sizeMin[k] = i < m_inputSizeMin.size() ? m_inputSizeMin[i] : 1.0f;
    }
    m_inputMarked = marked;
    m_inputSizeMax = sizeMax;
    m_inputSizeMin = sizeMin;

    m_pMesh = new kxGeom::TopoMesh();
    std::vector<kxGeom::TopoMeshVertex> vertices(used);
    std::vector<VertexOriginList*> origins(used);
    for (int k = 0; k < used; ++k) {
        vertices[k] = m_pMesh->allocVertex(positions[k]);
        origins[k] = new VertexOriginList();
        setVertexSizeMax(vertices[k], m_inputSizeMax[k]);
        setVertexSizeMin(vertices[k], m_inputSizeMin[k]);
    }
    int smallest = 100, largest = 0;
    for (const auto& face : faces) {
        smallest = std::min(smallest, face.size());
        largest = std::max(largest, face.size());
    }
    const bool allQuads = smallest == 4 && largest == 4;
    const bool allTriangles = smallest == 3 && largest == 3;
    for (int f = 0; f < faces.size(); ++f) {
        const auto& face = faces[f];
        std::vector<kxGeom::TopoMeshVertex> corners;
        for (int c : face) corners.push_back(vertices[c]);
        m_pMesh->allocFace(corners);
        if (face.size() > 16) continue;
        const int n = face.size();
        const float step = static_cast<float>(2 * M_PI / n);
        for (int i = 0; i < n; ++i) {
            VertexOrigin origin;
            origin.face = f;
            if (allQuads) {
                static const double qu[4] = {0, 1, 1, 0}, qv[4] = {0, 0, 1, 1};
                origin.u = qu[i];
                origin.v = qv[i];
            } else if (allTriangles) {
                static const double tu[3] = {0, 1, 0}, tv[3] = {0, 0, 1};
                origin.u = tu[i];
                origin.v = tv[i];
            } else {
                origin.u = std::cos(static_cast<float>(i * step));
                origin.v = std::sin(static_cast<float>(i * step));
            }
            const kxLinear::Point& p = positions[face[i]];
            origin.x = p.x;
            origin.y = p.y;
            origin.z = p.z;
            origin.marked = m_inputMarked[face[i]];
            origins[face[i]]->push_back(origin);
        }
    }
    for (int k = 0; k < used; ++k) setVertexOrigin(vertices[k], origins[k]);
    m_sourcePositions = positions;
    m_sourceFrame = allTriangles ? 3 : allQuads ? 4 : 0;
    m_sourceFaceStarts.assign(1, 0);
    m_sourceCorners.clear();
    for (const auto& face : faces) {
        m_sourceCorners.insert(m_sourceCorners.end(), face.begin(), face.end());
        m_sourceFaceStarts.push_back(m_sourceCorners.size());
    }
    kxGeom::meshTwin(*m_pMesh);
    const kxLinear::Vector size = m_inputBox.asRange3d().size();
    if (m_inputBox.minX <= m_inputBox.maxX) {
        const float m = static_cast<float>(0.8 * std::max({size.x, size.y, size.z}));
        m_characteristicLength = static_cast<float>((size.x + size.y + size.z - m) * 2.0 / 3.0);
    }
    m_inputPositions.clear();
    m_inputFaces.clear();
}

namespace {
// Where an origin's (u, v) lies on its input face of n corners: the weights of the fan triangle
// (0, k, k + 1) from the first corner that holds it best, in the frame createTopoMesh gave the
// corners (frame 3: triangles, 4: quads, 0: polygons on the unit circle). False for a face
// without area in that frame.
bool fanWeights(int n, int frame, double u, double v, int& k, double w[3])
{
    if (n < 3 || (frame == 3 && n != 3) || (frame == 4 && n != 4)) return false;
    auto corner = [n, frame](int i, double& cu, double& cv) {
        if (frame == 3) {
            cu = i == 1 ? 1 : 0;
            cv = i == 2 ? 1 : 0;
        } else if (frame == 4) {
            static const double qu[4] = {0, 1, 1, 0}, qv[4] = {0, 0, 1, 1};
            cu = qu[i];
            cv = qv[i];
        } else {
            const float step = static_cast<float>(2 * M_PI / n);
            cu = std::cos(static_cast<float>(i * step));
            cv = std::sin(static_cast<float>(i * step));
        }
    };
    double best = -1e300;
    bool found = false;
    double u0, v0;
    corner(0, u0, v0);
    for (int j = 1; j + 1 < n; ++j) {
        double u1, v1, u2, v2;
        corner(j, u1, v1);
        corner(j + 1, u2, v2);
        const double d = (u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0);
        if (std::fabs(d) < 1e-12) continue;
        const double b1 = ((u - u0) * (v2 - v0) - (u2 - u0) * (v - v0)) / d;
        const double b2 = ((u1 - u0) * (v - v0) - (u - u0) * (v1 - v0)) / d;
        const double b0 = 1 - b1 - b2;
        const double inside = std::min({b0, b1, b2});
        if (inside > best) {
            best = inside;
            k = j;
            w[0] = b0;
            w[1] = b1;
            w[2] = b2;
            found = true;
        }
    }
    return found;
}
} // namespace

kxLinear::Point State::inputSurfacePoint(const VertexOrigin& o) const
{
    const kxLinear::Point stored(o.x, o.y, o.z);
    if (o.face < 0 || o.face + 1 >= m_sourceFaceStarts.size()) return stored;
    const int first = m_sourceFaceStarts[o.face], n = m_sourceFaceStarts[o.face + 1] - first;
    int k = 0;
    double w[3] = {1, 0, 0};
    if (!fanWeights(n, m_sourceFrame, o.u, o.v, k, w)) return stored;
    const kxLinear::Point& a = m_sourcePositions[m_sourceCorners[first]];
    const kxLinear::Point& b = m_sourcePositions[m_sourceCorners[first + k]];
    const kxLinear::Point& c = m_sourcePositions[m_sourceCorners[first + k + 1]];
    return kxLinear::Point(w[0] * a.x + w[1] * b.x + w[2] * c.x, w[0] * a.y + w[1] * b.y + w[2] * c.y,
                           w[0] * a.z + w[1] * b.z + w[2] * c.z);
}

void State::adoptSmoothedSurface(bool smoothed)
{
    m_smoothingDecided = true;
    m_smoothed = smoothed && m_pMesh;
    if (!m_smoothed) {
        kx::vector<kxLinear::Point>().swap(m_sourcePositions);
        kx::vector<int>().swap(m_sourceFaceStarts);
        kx::vector<int>().swap(m_sourceCorners);
        return;
    }
    for (kxGeom::TopoMeshVertex v = m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (!hasVertexOrigin(v)) continue;
        const kxLinear::Point p = v.point();
        for (VertexOrigin& o : *static_cast<VertexOriginList*>(getVertexOrigin(v))) {
            o.x = p.x;
            o.y = p.y;
            o.z = p.z;
        }
    }
}

void State::restoreInputSurface()
{
    // Vertices a repair made without an origin keep their smoothed place.
    int restored = 0;
    for (kxGeom::TopoMeshVertex v = m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (!hasVertexOrigin(v)) continue;
        VertexOriginList& origins = *static_cast<VertexOriginList*>(getVertexOrigin(v));
        for (VertexOrigin& o : origins) {
            const kxLinear::Point p = inputSurfacePoint(o);
            o.x = p.x;
            o.y = p.y;
            o.z = p.z;
        }
        m_pMesh->setPoint(v, kxLinear::Point(origins[0].x, origins[0].y, origins[0].z));
        ++restored;
    }
    m_smoothed = false;
    RetopoLog::logInfo("%d of %d vertices back on the input surface\n", restored, m_pMesh->numVertices());
}

void State::createMSC()
{
    delete m_pMSC;
    m_pMSC = nullptr;
    if (StageHooks::instance().createComplex) m_pMSC = StageHooks::instance().createComplex(m_pMesh);
}

void State::createMSCResult()
{
    if (!m_pMSC || !m_pMSC->quasiDual() || !StageHooks::instance().createResult) return;
    try {
        QuadLayout* result = StageHooks::instance().createResult(*this, m_pMSC->quasiDual());
        delete m_pMSCResult;
        m_pMSCResult = result;
    } catch (RetopoError* error) {
        if (error == &RetopoError::s_cancelled) throw;
        error->report(); // the previous result, if any, stays current
        delete error;
    }
}

void State::removeValence1Nodes()
{
    if (!m_parameters.bRemoveValence1Nodes || !m_pMSCResult) return;
    while (m_pMSCResult->removeValence1Nodes() != 0) {}
}

void State::removeValence2Nodes()
{
    if (!m_parameters.bRemoveValence2Nodes || !m_pMSCResult) return;
    while (m_pMSCResult->removeValence2Nodes() != 0) {}
}

void State::subdivideMSC()
{
    if (!m_parameters.bSubdivideMSC || !m_pMSCResult || !m_pMSCResult->hasTShapes()) return;
    if (!StageHooks::instance().subdivideResult) return;
    try {
        QuadLayout* copy = StageHooks::instance().subdivideResult(*this, m_pMSCResult);
        if (copy) {
            delete m_pMSCResult;
            m_pMSCResult = copy;
        }
    } catch (RetopoError* error) {
        if (error == &RetopoError::s_cancelled) throw;
        delete error;
    }
}

bool State::createFinalMesh()
{
    m_finalPositions.clear();
    m_finalFaces.clear();
    m_finalMarked.clear();
    if (!m_pMSCResult) {
        RetopoLog::logInfo("No quad result to create the final mesh from\n");
        return false;
    }
    if (m_pMSCResult->statusCode() != 0) {
        RetopoLog::logInfo("The quad result is incomplete (status %d): no final mesh\n", m_pMSCResult->statusCode());
        return false;
    }
    // The smoothed surface the layout was made on judges folds of the corners put back on the input.
    LayoutSurface layout;
    if (m_smoothed) {
        layout = LayoutSurface::of(m_pMesh);
        restoreInputSurface();
    }
    const int nodes = m_pMSCResult->numNodes();
    for (int i = 0; i < nodes; ++i) {
        kxGeom::TopoMeshVertex w = m_pMSCResult->nodeVertex(i);
        m_finalPositions.push_back(w.isNull() ? kxLinear::Point() : w.point());
        m_finalMarked.push_back(m_pMSCResult->nodeMarked(i));
    }
    for (int c = 0; c < m_pMSCResult->numCells(); ++c) {
        kx::vector<int> quad(4);
        for (int j = 0; j < 4; ++j) quad[3 - j] = m_pMSCResult->cellCornerNodeIndex(c, j);
        m_finalFaces.push_back(quad);
    }
    // Corners on noisy surfaces can make a quad concave, and its two triangles then cross
    // the neighbours' ones: such corners move along the surface.
    kx::vector<kxGeom::TopoMeshVertex> anchors;
    for (int i = 0; i < nodes; ++i) anchors.push_back(m_pMSCResult->nodeVertex(i));
    const int concave = untangleFinalQuads(m_finalPositions, anchors, m_finalFaces);
    if (concave > 0) RetopoLog::logInfo("%d concave quads left in the final mesh\n", concave);
    if (!layout.empty()) {
        const int folded = unfoldFinalQuads(m_finalPositions, anchors, m_finalFaces, layout);
        if (folded > 0) RetopoLog::logInfo("%d quads left folded against the smoothed surface\n", folded);
    }
    return true;
}

void State::initializeAttributes()
{
    m_numVertexAttributes = m_numEdgeAttributes = m_numFaceAttributes = 0;
    for (int s = 0; s < 3; ++s) {
        m_numArcs[s] = 0;
        m_arcVertexCounts[s].clear();
        m_arcVertices[s].clear();
        m_arcVertexCoords[s].clear();
    }
    m_regionVertices.clear();
    m_numRegionVertices = 0;
    m_featureEdges.clear();
    m_numFeatureEdges = 0;
    m_problematicVertex = kxLinear::Point(kLargestFloat, kLargestFloat, kLargestFloat);
    m_endVertex = m_problematicVertex;
}

namespace {
struct Counts {
    int vertex, edge, face;
};

Counts attributeCounts(int phase)
{
    switch (phase) {
    case 3: case 55: case 58: return {1, 0, 0};
    case 8: case 13: case 14: return {4, 0, 1};
    case 9: case 25: return {7, 0, 0};
    case 10: case 26: return {7, 0, 1};
    case 11: case 12: case 27: case 28: case 29: return {1, 0, 1};
    case 16: case 17: case 18: case 19: case 21: case 22: case 23: case 24: return {1, 0, 0};
    case 20: return {0, 6, 1};
    case 31: case 32: case 33: return {3, 0, 0};
    case 49: return {3, 0, 1};
    case 57: case 59: case 60: return {3, 0, 0};
    default:
        if (phase >= 34 && phase <= 48) return {3, 0, 3};
        return {0, 0, 0};
    }
}

float oneRingFaceAverage(kxGeom::TopoMeshVertex v, void (*curl)(kxGeom::TopoMeshFace, double&, double&), bool first)
{
    kx::vector<kxGeom::TopoMeshFace> fs;
    kx::vector<kxGeom::TopoMeshEdge> es;
    getOneRingFaces(v, fs, es);
    if (!curl || fs.size() == 0) return 0;
    double sum = 0;
    for (auto& f : fs) {
        double a = 0, b = 0;
        curl(f, a, b);
        sum += std::fabs(first ? a : b);
    }
    return static_cast<float>(sum / fs.size());
}
} // namespace

void State::scanTopoMesh()
{
    if (!m_pMesh) return;
    const int phase = m_phase;
    const int nv = m_pMesh->numVertices();
    m_inputPositions.resize(nv);
    std::map<kxGeom::TopoMeshVertex, int> numbering;
    int i = 0;
    const bool fromOrigin = phase == 55 || phase == 57 || phase == 59 || phase == 60;
    for (kxGeom::TopoMeshVertex v = m_pMesh->firstVertex(); !v.isNull(); v = v.next(), ++i) {
        kxLinear::Point p = v.point();
        if (fromOrigin && hasVertexOrigin(v)) {
            const VertexOrigin& o = (*static_cast<VertexOriginList*>(getVertexOrigin(v)))[0];
            if (m_pSurfaceCallback) {
                SurfacePoint sp;
                sp.faceIndex = o.face;
                sp.u = o.u;
                sp.v = o.v;
                sp.position = kxLinear::Point(o.x, o.y, o.z);
                m_pSurfaceCallback(sp, p.x, p.y, p.z);
            } else {
                p = kxLinear::Point(o.x, o.y, o.z);
            }
        }
        m_inputPositions[i] = p;
        numbering[v] = i;
    }
    m_inputFaces.resize(m_pMesh->numFaces());
    int f = 0;
    for (kxGeom::TopoMeshFace face = m_pMesh->firstFace(); !face.isNull(); face = face.next(), ++f) {
        kx::vector<int>& corners = m_inputFaces[f];
        corners.clear();
        kxGeom::TopoMeshEdge e = face.edge();
        do {
            corners.push_back(numbering[e.origin()]);
            e = e.nextInFace();
        } while (e != face.edge());
    }
    initializeAttributes();
    const Counts counts = attributeCounts(phase);
    m_numVertexAttributes = counts.vertex;
    m_numEdgeAttributes = counts.edge;
    m_numFaceAttributes = counts.face;
    const StageHooks& hooks = StageHooks::instance();

    if (phase == 18 || phase == 19) {
        for (kxGeom::TopoMeshEdge e = m_pMesh->firstEdge(); !e.isNull(); e = e.next()) {
            const double a = (getVertexWaveLengthMin(e.origin()) + getVertexWaveLengthMin(e.dest())) / 2.0;
            const double b = (getVertexWaveLengthMax(e.origin()) + getVertexWaveLengthMax(e.dest())) / 2.0;
            const int type = hooks.localFramePermutationType ? hooks.localFramePermutationType(e, 1) : 0;
            if (type == 1 || type == 3) setEdgeSizes(e, a, b);
            else setEdgeSizes(e, b, a);
        }
    }
    if (counts.vertex != 0) {
        m_vertexAttributes.assign(static_cast<size_t>(counts.vertex) * nv, 0.0f);
        MSC* complex = phase == 49 && m_pMSC ? m_pMSC->quasiDual() : m_pMSC;
        int k = 0;
        for (kxGeom::TopoMeshVertex v = m_pMesh->firstVertex(); !v.isNull(); v = v.next(), ++k) {
            float* out = &m_vertexAttributes[static_cast<size_t>(k) * counts.vertex];
            double d[6];
            getVertexPrincipleDirections(v, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5]);
            const bool feature = IsFeature(v);
            switch (phase) {
            case 3: out[0] = getVertexRelaxationFreedom(v); break;
            case 8: {
                const kxLinear::Vector dir = k < m_featureDirections.size() ? m_featureDirections[k] : kxLinear::Vector();
                out[0] = dir.x; out[1] = dir.y; out[2] = dir.z;
                out[3] = 2 * k + 1 < m_directionBounds.size() ? m_directionBounds[2 * k + 1] : 0.0f;
                break;
            }
            case 9: case 10:
                out[0] = phase == 9 ? (getVertexLocalHoleRadius(v) > 0 ? 1.0f : 0.0f) : getVertexSmoothWeight(v);
                for (int c = 0; c < 6; ++c) out[1 + c] = static_cast<float>(d[c]);
                break;
            case 11: out[0] = getVertexSingularityIndex(v); break;
            case 12: case 28: out[0] = getVertexResidual(v); break;
            case 13: case 14: {
                const float wMax = getVertexWaveLengthMax(v), wMin = getVertexWaveLengthMin(v);
                out[0] = phase == 13 ? std::min(wMin, wMax) : std::max(wMax, wMin);
                for (int c = 0; c < 3; ++c)
                    out[1 + c] = feature ? static_cast<float>(phase == 13 ? d[c] * wMax : d[3 + c] * wMin) : 0.0f;
                break;
            }
            case 16: case 17: out[0] = oneRingFaceAverage(v, hooks.curlMaxMin, phase == 16); break;
            case 18: case 19: case 23: case 24:
                out[0] = oneRingFaceAverage(v, hooks.curlMiuMaxEtaMin, phase == 18 || phase == 23);
                break;
            case 21: case 22: {
                kx::vector<kxGeom::TopoMeshVertex> vs;
                kx::vector<kxGeom::TopoMeshEdge> es;
                getOneRing(v, vs, es);
                double sum = 0;
                for (auto& e : es) {
                    double s1, s2;
                    getEdgeSizes(e, &s1, &s2);
                    sum += phase == 21 ? s2 : s1;
                }
                out[0] = es.size() ? static_cast<float>(sum / es.size()) : 0.0f;
                break;
            }
            case 25: {
                const float wMax = getVertexWaveLengthMax(v), wMin = getVertexWaveLengthMin(v);
                out[0] = wMax;
                for (int c = 0; c < 3; ++c) {
                    out[1 + c] = feature ? static_cast<float>(d[c] * wMax) : 0.0f;
                    out[4 + c] = feature ? static_cast<float>(d[3 + c] * wMin) : 0.0f;
                }
                break;
            }
            case 26:
                out[0] = getVertexSmoothWeight(v);
                for (int c = 0; c < 6; ++c) out[1 + c] = static_cast<float>(d[c]);
                break;
            case 27: out[0] = getVertexScalar(v); break;
            case 29: out[0] = getVertexResidual2(v); break;
            case 55: case 58: out[0] = static_cast<float>(getVertexCellIndex(v)); break;
            case 57: case 59: case 60:
                out[0] = static_cast<float>(getVertexCellIndex(v));
                out[1] = getVertexCellU(v);
                out[2] = getVertexCellV(v);
                break;
            default:
                if (phase >= 31 && phase <= 49) {
                    out[0] = getVertexScalar(v);
                    out[1] = complex ? static_cast<float>(complex->getVertexType(v) * 0.125) : 0.0f;
                    out[2] = static_cast<float>(getVertexIndex(v) + 0.1);
                }
                break;
            }
        }
    }
    if (counts.edge != 0) {
        m_edgeAttributes.resize(m_pMesh->numFaces());
        int fi = 0;
        for (kxGeom::TopoMeshFace face = m_pMesh->firstFace(); !face.isNull(); face = face.next(), ++fi) {
            kx::vector<float>& values = m_edgeAttributes[fi];
            values.assign(static_cast<size_t>(face.numVertices()) * 6, 0.0f);
            kxGeom::TopoMeshEdge e = face.edge();
            int j = 0;
            do {
                double d[6], s1, s2;
                getEdgePrincipleDirections(e, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5]);
                getEdgeSizes(e, &s1, &s2);
                const bool feature = IsFeature(e);
                for (int c = 0; c < 6; ++c) values[j * 6 + c] = static_cast<float>(d[c] * (feature ? (c < 3 ? s1 : s2) : 0.0));
                e = e.nextInFace();
                ++j;
            } while (e != face.edge());
        }
    }
    if (counts.face != 0) {
        if (phase >= 34 && phase <= 49) {
            if (phase <= 48) {
                m_faceAttributes.assign(static_cast<size_t>(m_pMesh->numFaces()) * 3, 0.0f);
                int fi = 0;
                for (kxGeom::TopoMeshFace face = m_pMesh->firstFace(); !face.isNull(); face = face.next(), ++fi) {
                    const kxLinear::Vector g = getFaceGradient(face);
                    m_faceAttributes[fi * 3] = static_cast<float>(g.x);
                    m_faceAttributes[fi * 3 + 1] = static_cast<float>(g.y);
                    m_faceAttributes[fi * 3 + 2] = static_cast<float>(g.z);
                }
            } else {
                m_faceAttributes.assign(m_pMesh->numFaces(), 0.0f);
            }
            if (hooks.scanComplex && m_pMSC) hooks.scanComplex(*this, m_pMSC, phase);
        } else if (phase == 8 || phase == 10 || phase == 13 || phase == 14 || phase == 20 || phase == 26 || phase == 27) {
            RegionInfo* info = RegionInfo::getRegionInfo();
            m_numRegionVertices = info->m_points.size();
            m_problematicVertex = info->m_problematicPoint;
            m_endVertex = info->m_endPoint;
            m_regionVertices = info->m_points;
        }
    }
    for (kxGeom::TopoMeshEdge e = m_pMesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeFeatureMark(e) > 1 || e.twin().isNull()) {
            kx::vector<kxLinear::Point> points;
            points.push_back(e.origin().point());
            points.push_back(e.dest().point());
            points.push_back(kxLinear::Point(0, 0, 0));
            m_featureEdges.push_back(points);
            ++m_numFeatureEdges;
        }
    }
}

void State::scanMSCResult()
{
    initializeAttributes();
    m_numVertexAttributes = 3;
    if (!m_pMSCResult) return;
    const int nodes = m_pMSCResult->numNodes();
    m_inputPositions.resize(nodes);
    m_vertexAttributes.assign(static_cast<size_t>(nodes) * 3, 0.0f);
    for (int i = 0; i < nodes; ++i) {
        kxGeom::TopoMeshVertex w = m_pMSCResult->nodeVertex(i);
        if (w.isNull()) continue;
        m_inputPositions[i] = w.point();
        const int valence = m_pMSCResult->nodeValence(i);
        const bool boundary = w.onBoundary();
        float nodeClass = 0;
        if (valence > 4) nodeClass = 0.5f;
        else if ((valence < 4 && !boundary) || (boundary && (valence == 1 || valence == 3))) nodeClass = 0.625f;
        m_vertexAttributes[i * 3] = getVertexScalar(w);
        m_vertexAttributes[i * 3 + 1] = nodeClass;
        m_vertexAttributes[i * 3 + 2] = static_cast<float>(getVertexIndex(w) + 0.1);
    }
    m_inputFaces.resize(m_pMSCResult->numCells());
    for (int c = 0; c < m_pMSCResult->numCells(); ++c) {
        m_inputFaces[c].resize(4);
        for (int j = 0; j < 4; ++j) m_inputFaces[c][j] = m_pMSCResult->cellCornerNodeIndex(c, 3 - j);
    }
}

bool State::resultUsable() const
{
    return m_parameters.bParameterize && m_pMSCResult && m_pMSCResult->statusCode() == 0;
}

bool State::runHook(StageHooks::Step step, int phase)
{
    if (!step) {
        RetopoLog::logInfo("Phase %d is not available in this build\n", phase);
        return false;
    }
    return step(*this);
}

namespace {
const char* costLine(int phase)
{
    switch (phase) {
    case 1: return "## Feature cutting cost: %f\n";
    case 3: return "## Tessellation cost: %f\n";
    case 4: return "## Triangulate cost: %f\n";
    case 8: return "## Feature direction constraint build cost: %f\n";
    case 9: return "## Principal direction cost: %f\n";
    case 10: return "## Direction field smoothing cost: %f\n";
    case 13: return "## Wave length calculation cost: %f\n";
    case 15: return "## Data population to edge cost: %f\n";
    case 20: return "## Curl energy minimization cost: %f\n";
    case 25: return "## Adaptive tessellation cost: %f\n";
    case 27: return "## Wave solving cost: %f\n";
    case 31: return "## Classify vertices cost: %f\n";
    case 32: return "## Split monkey saddles cost: %f\n";
    case 33: return "## Remove bad saddles cost: %f\n";
    case 34: return "## Trace MSC paths cost: %f\n";
    case 35: return "## Trace boundary paths cost: %f\n";
    case 36: return "## Fix missing paths cost: %f\n";
    case 37: return "## Improve msc quality cost: %f\n";
    case 38: return "## Persistence simplification by wave cost: %f\n";
    case 39: return "## Persistence simplification by merge close criticals cost: %f\n";
    case 40: return "## Persistence simplification by remove concave quads cost: %f\n";
    case 41: return "## Persistence simplification by remove singular critical two 3454 cost: %f\n";
    case 42: return "## Persistence simplification by remove singular critical3445 and 2445 cost: %f\n";
    case 43: return "## Persistence simplification by remove singular critical 3355 or 3345 cost: %f\n";
    case 44: return "## Persistence simplification by remove singular critical 3455 cost: %f\n";
    case 45: return "## Persistence simplification by valence one removal cost: %f\n";
    case 46: return "## Persistence simplification by valence two removal cost: %f\n";
    case 47: return "## Fix boundary cost: %f\n";
    case 48: return "## Calculate MSC topology cost: %f\n";
    case 49: return "## Compute quasi-dual msc cost: %f\n";
    case 50: return "## Create raw MSC result cost: %f\n";
    case 51: return "## Remove valence 1 nodes cost: %f\n";
    case 52: return "## MSC subdivision cost: %f\n";
    case 53: return "## Remove valence 2 nodes cost: %f\n";
    case 54: return "## Calculate edge weights cost: %f\n";
    case 55: return "## Create cell map cost: %f\n";
    case 56: return "## Calculate cell adjacency cost: %f\n";
    case 57: return "## Calculate cell coordinates cost: %f\n";
    case 58: return "## Swap UV locks cost: %f\n";
    case 59: return "## Calculate parameterization cost: %f\n";
    case 60: return "## Refine cell coordinates cost: %f\n";
    case 61: return "## Create final mesh cost: %f\n";
    default: return nullptr;
    }
}
} // namespace

bool State::runStep(int phase)
{
    Timer timer;
    const StageHooks& hooks = StageHooks::instance();
    Parameters& p = m_parameters;
    bool ok = true;
    auto guarded = [this, phase](StageHooks::Step step) {
        // Errors of these stages end the step as failed.
        try {
            return runHook(step, phase);
        } catch (RetopoError* error) {
            if (error == &RetopoError::s_cancelled) throw;
            error->report();
            delete error;
            return false;
        }
    };
    switch (phase) {
    case 1:
        if (m_featureCurves.size() > 0) ok = runHook(hooks.featureCut, phase);
        break;
    case 3:
        if (p.bTessellate) ok = guarded(hooks.tessellate);
        break;
    case 4: ok = runHook(hooks.triangulate, phase); break;
    case 8: {
        const int nv = m_pMesh->numVertices();
        if (m_featureDirections.size() < nv) m_featureDirections.resize(nv);
        if (m_featureWeights.size() < nv) m_featureWeights.resize(nv, 0.0f);
        m_directionBounds.resize(static_cast<size_t>(nv) * 2, 0.1f * inputDiagonal());
        ok = runHook(hooks.featureDirections, phase);
        break;
    }
    case 9: ok = runHook(hooks.principalDirections, phase); break;
    case 10: ok = runHook(hooks.smoothDirections, phase); break;
    case 13: ok = runHook(hooks.waveLengths, phase); break;
    case 15:
        populateDirectionFieldToEdge(m_pMesh, p.nDirectionFieldOrder);
        populateWaveLengthsToEdge(m_pMesh);
        break;
    case 20: ok = runHook(hooks.curlEnergy, phase); break;
    case 25:
        if (p.bAdaptiveTessellation) ok = guarded(hooks.adaptiveTessellation);
        break;
    case 26:
        ok = guarded(hooks.singularities);
        return ok; // no cost line
    case 27: {
        if (p.bWaveOnFeatures) {
            m_vertexFeatureCounts.assign(m_pMesh->numVertices(), -1);
            int id = 0;
            for (kxGeom::TopoMeshVertex v = m_pMesh->firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, id++);
            int k = 0;
            for (kxGeom::TopoMeshVertex v = m_pMesh->firstVertex(); !v.isNull(); v = v.next(), ++k) {
                kx::vector<kxGeom::TopoMeshVertex> vs;
                kx::vector<kxGeom::TopoMeshEdge> es;
                getOneRing(v, vs, es);
                int count = 0;
                for (auto& e : es) count += (getEdgeFeatureMark(e) >= 2 || e.twin().isNull()) ? 1 : 0;
                if (count >= 1) m_vertexFeatureCounts[k] = count;
            }
            if (!runHook(hooks.waveOnFeatures, phase)) return false;
            ok = runHook(hooks.waveInternally, phase);
        } else {
            ok = runHook(hooks.waveSolve, phase);
        }
        if (!ok) return false;
        RetopoLog::logInfo(costLine(phase), timer.Time());
        float checksum = 0;
        for (kxGeom::TopoMeshVertex v = m_pMesh->firstVertex(); !v.isNull(); v = v.next()) checksum += getVertexScalar(v);
        RetopoLog::logInfo("Wave checksum: %f\n", checksum);
        return true;
    }
    case 31:
        createMSC();
        if (!m_pMSC) {
            RetopoLog::logInfo("Phase %d is not available in this build\n", phase);
            return false;
        }
        ok = m_pMSC->classifyVertices();
        break;
    case 50:
        createMSCResult();
        if (!m_pMSCResult && !hooks.createResult) {
            RetopoLog::logInfo("Phase %d is not available in this build\n", phase);
            return false;
        }
        RetopoLog::logInfo(costLine(phase), timer.Time());
        if (m_pMSCResult) RetopoLog::logInfo("Create raw MSC result checksum: %d\n", m_pMSCResult->checksum());
        return true;
    case 51: removeValence1Nodes(); break;
    case 52: subdivideMSC(); break;
    case 53: removeValence2Nodes(); break;
    case 54: case 55: case 56: case 57: case 58: case 59: case 60: {
        bool run = phase == 54 || resultUsable();
        if (phase >= 57) run = run && !m_parameterizationFailed;
        if ((phase == 58 || phase == 59) && (!p.bSecondParameterization || p.bCellMapOptionA || p.bCellMapOptionB)) run = false;
        if (run) {
            if (!hooks.parameterization) {
                RetopoLog::logInfo("Phase %d is not available in this build\n", phase);
                return false;
            }
            const bool result = hooks.parameterization(*this, phase);
            if (phase == 56) m_parameterizationFailed = !result;
            // The final mesh is the layout's; a second solve that fails leaves it without a
            // mapping, as a failed adjacency does, instead of leaving no mesh at all.
            if (phase == 59 && !result) {
                RetopoLog::logInfo("The second parameterization failed: the quad mesh has no mapping\n");
                m_parameterizationFailed = true;
            }
        }
        break;
    }
    case 61: ok = createFinalMesh(); break;
    default:
        if (phase >= 32 && phase <= 49) {
            if (!m_pMSC) return false;
            switch (phase) {
            case 32: ok = m_pMSC->splitMonkeySaddles(); break;
            case 33: ok = m_pMSC->fixSaddles(); break;
            case 34: ok = m_pMSC->findPaths(); break;
            case 35: ok = m_pMSC->traceBoundaryPaths(); break;
            case 36: ok = m_pMSC->fixMissingPaths(); break;
            case 37: ok = m_pMSC->improveMSCQuality(); break;
            case 38: ok = m_pMSC->persistenceSimplification(0, &m_parameters); break;
            case 48: ok = m_pMSC->createMSCTopology(); break;
            case 49: ok = m_pMSC->quasi_Dual_MSC(); break;
            default: ok = m_pMSC->persistenceSimplification(phase - 37, &m_parameters); break; // 39..47: modes 2..10
            }
        }
        break;
    }
    if (const char* line = costLine(phase)) {
        if (ok || phase == 3 || phase == 25) RetopoLog::logInfo(line, timer.Time());
    }
    return ok;
}

bool State::process(int target)
{
    createTopoMesh();
    RegionInfo::getRegionInfo()->reset();
    if (target == 63) return RunSolverSelfChecks();
    bool ok = true;
    bool cancelled = false;
    try {
        while (m_phase < target) {
            const int phase = m_phase + 1;
            m_phase = phase;
            if (Progress::s_instance.setPhase(phase)) {
                cancelled = true;
                m_phase = phase - 1; // the phase did not run: the next call starts with it
                break;
            }
            bool stepOk;
            try {
                stepOk = runStep(phase);
            } catch (RetopoError* error) {
                if (error == &RetopoError::s_cancelled || phase < 31 || phase > 49) {
                    m_phase = phase - 1;
                    throw;
                }
                error->report();
                if (m_islandCount > 1 && !error->vertex().isNull() && m_pMSC) {
                    RetopoLog::logInfo("Remove one single problematic island\n");
                    m_pMSC->removePartialMSC(error->vertex());
                    --m_islandCount;
                    m_phase = phase - 1; // run the same phase again on the reduced complex
                    delete error;
                    continue;
                }
                delete error;
                stepOk = false;
            }
            if (!stepOk) {
                ok = false;
                m_phase = phase - 1; // a failed phase is not counted as done
                break;
            }
        }
    } catch (RetopoError* error) {
        if (error != &RetopoError::s_cancelled) throw;
        ok = false;
        cancelled = true;
    }
    if (m_phase >= 50 && m_phase <= 53 && m_pMSCResult) scanMSCResult();
    else scanTopoMesh();
    return ok && !cancelled;
}

} // namespace Retopo
