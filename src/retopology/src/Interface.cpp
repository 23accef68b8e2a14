#include "retopology/include/Interface.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

#include "retopology/include/Progress.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilTime.h"

namespace Retopo {

namespace {
template <typename V>
bool inRange(const V& vector, int i)
{
    return i >= 0 && i < vector.size();
}

float coordinate(const kxLinear::Point& p, int c)
{
    return c >= 0 && c < 3 ? static_cast<float>(p[c]) : 0.0f;
}
} // namespace

Interface::Interface() : m_pState(new State()) {}

Interface::~Interface()
{
    delete m_pState;
    m_pState = nullptr;
}

void Interface::setModelName(const char* name)
{
    std::snprintf(m_pState->m_modelName, sizeof m_pState->m_modelName, "%s", name ? name : "");
}

const char* Interface::ModelName() const { return m_pState->m_modelName; }

void Interface::setProgressCallback(bool (*callback)(float)) { Progress::s_instance.setCallback(callback); }
void Interface::setSurfaceCallback(void (*callback)(SurfacePoint, double&, double&, double&)) { m_pState->m_pSurfaceCallback = callback; }
void Interface::setCancelCustomPositionCallback(void (*callback)()) { m_pState->m_pCancelCustomPositionCallback = callback; }
void Interface::setLogCallback(void (*callback)(const char*)) { RetopoLog::m_pLogCallback = callback; }

void Interface::setNumVertices(int n)
{
    if (n < 0) n = 0;
    try {
        m_pState->m_inputPositions.assign(n, kxLinear::Point());
        m_pState->m_inputMarked.assign(n, false);
        m_pState->m_inputSizeMax.assign(n, 1.0f);
        m_pState->m_inputSizeMin.assign(n, 1.0f);
    } catch (const std::bad_alloc&) { // a count no memory can hold: no input at all
        m_pState->m_inputPositions.clear();
        m_pState->m_inputMarked.clear();
        m_pState->m_inputSizeMax.clear();
        m_pState->m_inputSizeMin.clear();
    }
}

void Interface::setVertexPosition(int i, float x, float y, float z)
{
    if (!inRange(m_pState->m_inputPositions, i)) return;
    m_pState->m_inputPositions[i] = kxLinear::Point(x, y, z);
    m_pState->m_inputBox.extend(x, y, z);
}

void Interface::setVertexMarked(int i, bool marked)
{
    if (inRange(m_pState->m_inputMarked, i)) m_pState->m_inputMarked[i] = marked;
}

void Interface::setVertexSizeMax(int i, float size)
{
    if (inRange(m_pState->m_inputSizeMax, i)) m_pState->m_inputSizeMax[i] = size;
}

void Interface::setVertexSizeMin(int i, float size)
{
    if (inRange(m_pState->m_inputSizeMin, i)) m_pState->m_inputSizeMin[i] = size;
}

void Interface::setNumFaces(int m)
{
    RetopoLog::logInfo("diagonal length = %lf\n", m_pState->m_inputBox.diagonalLength());
    if (m < 0) m = 0;
    try {
        m_pState->m_inputFaces.assign(m, kx::vector<int>());
    } catch (const std::bad_alloc&) {
        m_pState->m_inputFaces.clear();
    }
}

void Interface::setFaceSize(int f, int k)
{
    // A face cannot have more corners than there are vertices to use.
    if (!inRange(m_pState->m_inputFaces, f) || k < 0 || k > std::max(m_pState->m_inputPositions.size(), 3)) return;
    m_pState->m_inputFaces[f].assign(k, -1);
}

void Interface::setFaceCorner(int f, int j, int v)
{
    if (inRange(m_pState->m_inputFaces, f) && inRange(m_pState->m_inputFaces[f], j)) m_pState->m_inputFaces[f][j] = v;
}

void Interface::setTriangleCorners(int f, int a, int b, int c)
{
    if (inRange(m_pState->m_inputFaces, f)) m_pState->m_inputFaces[f] = kx::vector<int>{a, b, c};
}

void Interface::setQuadCorners(int f, int a, int b, int c, int d)
{
    if (inRange(m_pState->m_inputFaces, f)) m_pState->m_inputFaces[f] = kx::vector<int>{a, b, c, d};
}

void Interface::setIslandCount(int count) { m_pState->m_islandCount = count; }

void Interface::setNumFeatureCurves(int c)
{
    if (c <= 0) return;
    m_pState->m_featureCurves.resize(c);
    m_pState->m_featureCurveClosed.resize(c);
    m_pState->m_featureCurveValues.resize(c);
}

void Interface::setFeatureCurveSize(int i, int n, bool closed, int value)
{
    if (!inRange(m_pState->m_featureCurves, i) || n < 0) return;
    m_pState->m_featureCurves[i].resize(n);
    m_pState->m_featureCurveClosed[i] = closed;
    m_pState->m_featureCurveValues[i] = value;
}

namespace {
void storeCurvePoint(State& s, int kind, int i, int k, unsigned face, unsigned subIndex, float u, float v, float x, float y, float z)
{
    if (s.m_curvePointKind != 0 && s.m_curvePointKind != kind) return;
    s.m_curvePointKind = kind;
    if (!inRange(s.m_featureCurves, i) || !inRange(s.m_featureCurves[i], k)) return;
    State::FeatureCurvePoint& p = s.m_featureCurves[i][k];
    p.faceIndex = face;
    p.subIndex = subIndex;
    p.u = u;
    p.v = v;
    p.x = x;
    p.y = y;
    p.z = z;
}
} // namespace

void Interface::setFeatureCurvePointOnTriangle(int i, int k, unsigned face, float u, float v, float x, float y, float z)
{
    storeCurvePoint(*m_pState, 1, i, k, face, 0, u, v, x, y, z);
}

void Interface::setFeatureCurvePointOnQuad(int i, int k, unsigned face, float u, float v, float x, float y, float z)
{
    storeCurvePoint(*m_pState, 2, i, k, face, 0, u, v, x, y, z);
}

void Interface::setFeatureCurvePointOnPolygon(int i, int k, unsigned face, unsigned subIndex, float u, float v, float x, float y, float z)
{
    storeCurvePoint(*m_pState, 3, i, k, face, subIndex, u, v, x, y, z);
}

void Interface::setParameters(const Parameters& parameters)
{
    // Whether the input was smoothed as rough is the run's, not the caller's.
    const bool rough = m_pState->m_parameters.bRoughSurface;
    m_pState->m_parameters = parameters;
    m_pState->m_parameters.bRoughSurface = rough;
    m_pState->m_parameters.FixIllegalParameters();
}

bool Interface::process(int target)
{
    // Progress, solver registry and the phases' scratch state are process-wide.
    static std::mutex s_runLock;
    std::lock_guard<std::mutex> lock(s_runLock);
    return m_pState->process(target);
}

int Interface::currentPhase() const { return m_pState->m_phase; }

bool Interface::final() const { return m_pState->m_phase >= 61; }

int Interface::getNumVertices() const
{
    return final() ? m_pState->m_finalPositions.size() : m_pState->m_inputPositions.size();
}

float Interface::getVertexPositionX(int i) const
{
    const auto& p = final() ? m_pState->m_finalPositions : m_pState->m_inputPositions;
    return inRange(p, i) ? static_cast<float>(p[i].x) : 0.0f;
}

float Interface::getVertexPositionY(int i) const
{
    const auto& p = final() ? m_pState->m_finalPositions : m_pState->m_inputPositions;
    return inRange(p, i) ? static_cast<float>(p[i].y) : 0.0f;
}

float Interface::getVertexPositionZ(int i) const
{
    const auto& p = final() ? m_pState->m_finalPositions : m_pState->m_inputPositions;
    return inRange(p, i) ? static_cast<float>(p[i].z) : 0.0f;
}

bool Interface::getVertexMarked(int i) const
{
    if (!final()) return false;
    return inRange(m_pState->m_finalMarked, i) ? m_pState->m_finalMarked[i] : false;
}

int Interface::getNumFaces() const { return final() ? m_pState->m_finalFaces.size() : m_pState->m_inputFaces.size(); }

int Interface::getFaceSize(int f) const
{
    const auto& faces = final() ? m_pState->m_finalFaces : m_pState->m_inputFaces;
    return inRange(faces, f) ? faces[f].size() : 0;
}

int Interface::getFaceCorner(int f, int j) const
{
    const auto& faces = final() ? m_pState->m_finalFaces : m_pState->m_inputFaces;
    return inRange(faces, f) && inRange(faces[f], j) ? faces[f][j] : 0;
}

int Interface::getNumVertexAttributes() const { return final() ? 0 : m_pState->m_numVertexAttributes; }

float Interface::getVertexAttribute(int v, int a) const
{
    const int count = getNumVertexAttributes();
    if (a < 0 || a >= count || v < 0) return 0.0f;
    const long long index = static_cast<long long>(v) * count + a;
    return index < m_pState->m_vertexAttributes.size() ? m_pState->m_vertexAttributes[index] : 0.0f;
}

int Interface::getNumEdgeAttributes() const { return final() ? 0 : m_pState->m_numEdgeAttributes; }

float Interface::getEdgeAttribute(int f, int j, int a) const
{
    const int count = getNumEdgeAttributes();
    if (a < 0 || a >= count || j < 0 || !inRange(m_pState->m_edgeAttributes, f)) return 0.0f;
    const long long index = static_cast<long long>(j) * count + a;
    return index < m_pState->m_edgeAttributes[f].size() ? m_pState->m_edgeAttributes[f][index] : 0.0f;
}

int Interface::getNumFaceAttributes() const { return final() ? 0 : m_pState->m_numFaceAttributes; }

float Interface::getFaceAttribute(int f, int a) const
{
    const int count = getNumFaceAttributes();
    if (a < 0 || a >= count || f < 0) return 0.0f;
    const long long index = static_cast<long long>(f) * count + a;
    return index < m_pState->m_faceAttributes.size() ? m_pState->m_faceAttributes[index] : 0.0f;
}

int Interface::getNumArcs(int set) const
{
    if (final() || set < 0 || set > 2) return 0;
    return m_pState->m_numArcs[set];
}

int Interface::getNumArcVertices(int set, int arc) const
{
    if (final() || set < 0 || set > 2 || !inRange(m_pState->m_arcVertexCounts[set], arc)) return 0;
    return m_pState->m_arcVertexCounts[set][arc];
}

int Interface::getArcVertex(int set, int arc, int k) const
{
    if (final() || set < 0 || set > 2 || !inRange(m_pState->m_arcVertices[set], arc)) return 0;
    const auto& arcVertices = m_pState->m_arcVertices[set][arc];
    return inRange(arcVertices, k) ? arcVertices[k] : 0;
}

float Interface::getArcVertexCoord(int set, int arc, int k, int c) const
{
    if (final() || set < 0 || set > 2 || !inRange(m_pState->m_arcVertexCoords[set], arc)) return 0.0f;
    const auto& coords = m_pState->m_arcVertexCoords[set][arc];
    return inRange(coords, k) ? coordinate(coords[k], c) : 0.0f;
}

int Interface::getNumRegionVertices() const { return final() ? 0 : m_pState->m_numRegionVertices; }

float Interface::getRegionVertex(int i, int c) const
{
    if (final() || !inRange(m_pState->m_regionVertices, i)) return 0.0f;
    return coordinate(m_pState->m_regionVertices[i], c);
}

float Interface::getProblematicVertex(int c) const { return final() ? 0.0f : coordinate(m_pState->m_problematicVertex, c); }
float Interface::getEndVertex(int c) const { return final() ? 0.0f : coordinate(m_pState->m_endVertex, c); }

int Interface::getNumFeatureEdges() const { return m_pState->m_numFeatureEdges; }

void Interface::getFeatureEdge(int i, float& x0, float& y0, float& z0, float& x1, float& y1, float& z1, float& x2, float& y2,
                               float& z2) const
{
    x0 = y0 = z0 = x1 = y1 = z1 = x2 = y2 = z2 = 0.0f;
    if (!inRange(m_pState->m_featureEdges, i) || m_pState->m_featureEdges[i].size() < 3) return;
    const auto& e = m_pState->m_featureEdges[i];
    x0 = static_cast<float>(e[0].x); y0 = static_cast<float>(e[0].y); z0 = static_cast<float>(e[0].z);
    x1 = static_cast<float>(e[1].x); y1 = static_cast<float>(e[1].y); z1 = static_cast<float>(e[1].z);
    x2 = static_cast<float>(e[2].x); y2 = static_cast<float>(e[2].y); z2 = static_cast<float>(e[2].z);
}

Mapping* Interface::getMapping() const
{
    if (!final() || m_pState->m_parameterizationFailed || !StageHooks::instance().createMapping) return nullptr;
    return StageHooks::instance().createMapping(*m_pState);
}

} // namespace Retopo
