#pragma once
// Algorithms over the half-edge mesh: an edge swapper with veto callbacks, one swap
// pass over candidate edges, and the triangulation of a simple polygon.
#include <vector>

#include "platform/kxgeom/TopoMesh.h"

namespace kxRTB {

// Callback objects over two arguments.
template <typename A1, typename A2>
class Function2Args {
public:
    virtual ~Function2Args() {}
    virtual void operator()(A1 a1, A2 a2) = 0;
};

template <typename A1, typename A2>
class Function2ArgsGlobal : public Function2Args<A1, A2> {
public:
    typedef void (*Fn)(A1, A2);
    explicit Function2ArgsGlobal(Fn fn) : m_fn(fn) {}
    void operator()(A1 a1, A2 a2) override
    {
        if (m_fn) m_fn(a1, a2);
    }

private:
    Fn m_fn;
};

} // namespace kxRTB

namespace kxGeom {

class BitVector {
public:
    BitVector() = default;
    explicit BitVector(size_t n) : m_bits(n, false) {}
    void resize(size_t n) { m_bits.assign(n, false); }
    size_t size() const { return m_bits.size(); }
    void set(size_t i, bool on = true)
    {
        if (i < m_bits.size()) m_bits[i] = on;
    }
    bool get(size_t i) const { return i < m_bits.size() && m_bits[i]; }

private:
    std::vector<bool> m_bits;
};

// Decides edge by edge whether a swap is allowed: every callback of the veto signal
// sees the edge and may set the flag.
class MeshEdgeSwapper {
public:
    typedef kxRTB::Function2Args<TopoMeshEdge, bool&> Veto;
    ~MeshEdgeSwapper();
    // Takes ownership of the callback.
    void addVeto(Veto* veto) { m_vetoes.push_back(veto); }
    bool vetoed(TopoMeshEdge e) const;

    // Swap only when the two angles opposite the edge add up to more than pi.
    static void minimizeOppositeAngleSum(TopoMeshEdge e, bool& veto);
    // No swap that would turn one of the new triangles over.
    static void preventFoldover(TopoMeshEdge e, bool& veto);
    // No swap of a boundary edge.
    static void preserveBoundary(TopoMeshEdge e, bool& veto);
    // No swap of an edge carrying a feature mark (edge slot 11, non-zero).
    static void preserveFeatures(TopoMeshEdge e, bool& veto);

private:
    std::vector<Veto*> m_vetoes;
};

// One pass over the candidates in order: each swappable, unvetoed edge is swapped.
// Returns the number of swaps.
int meshSwapEdgesOnce(TopoMesh& mesh, const kx::vector<TopoMeshEdge>& candidates, MeshEdgeSwapper& swapper);

// Index triples of a simple polygon (corners in order, in 3D, roughly planar); a
// segment whose bit a * n + b is set in mask never becomes a diagonal. False when
// no triangulation respecting the mask was found (triangles then holds the part done).
bool triangulatePolygon(const kx::vector<kxLinear::Point>& points, kx::vector<int>& triangles, const BitVector* mask,
                        void* progress);

} // namespace kxGeom
