// Half-edge polyhedron used by defect detection and plane detection: every vertex and face
// remembers the octree cell and local index it came from; every face carries a flag byte
// (six mark bits for scratch values of one run, two tag bits that live longer).
#pragma once

#include "objects/OctreeAddress.h"

#include <CGAL/HalfedgeDS_default.h>
#include <CGAL/HalfedgeDS_face_base.h>
#include <CGAL/HalfedgeDS_halfedge_base.h>
#include <CGAL/HalfedgeDS_vertex_base.h>
#include <CGAL/Polyhedron_3.h>
#include <CGAL/Polyhedron_items_3.h>
#include <CGAL/Simple_cartesian.h>

#include <tbb/tbb_allocator.h>

#include <cstdint>
#include <set>
#include <vector>

namespace ReMesh {

// Cell of origin of a vertex or face; index -1 for an element no cell holds yet.
struct CellIndexData {
    const Zenthor::Objects::OctreeNodeAddress* address = nullptr;
    std::int32_t index = -1;
};

struct NoData {};

// Flag byte of a face: bits 0..5 mark, bits 6..7 tag.
struct FaceFlagData {
    std::uint8_t flag = 0;
};

template <class VData, class HData, class FData>
struct PolyhedronFactory {
    template <class Refs, class Traits>
    struct MyVertex : public CGAL::HalfedgeDS_vertex_base<Refs, CGAL::Tag_true, typename Traits::Point_3>, public VData {
        typedef CGAL::HalfedgeDS_vertex_base<Refs, CGAL::Tag_true, typename Traits::Point_3> Base;
        MyVertex() = default;
        explicit MyVertex(const typename Traits::Point_3& p) : Base(p) {}
    };

    template <class Refs>
    struct MyHalfedge : public CGAL::HalfedgeDS_halfedge_base<Refs>, public HData {};

    template <class Refs>
    struct MyFace : public CGAL::HalfedgeDS_face_base<Refs>, public FData, public FaceFlagData {};

    struct PolyhedronItemsWrappers : public CGAL::Polyhedron_items_3 {
        template <class Refs, class Traits>
        struct Vertex_wrapper {
            typedef MyVertex<Refs, Traits> Vertex;
        };
        template <class Refs, class Traits>
        struct Halfedge_wrapper {
            typedef MyHalfedge<Refs> Halfedge;
        };
        template <class Refs, class Traits>
        struct Face_wrapper {
            typedef MyFace<Refs> Face;
        };
    };
};

typedef CGAL::Simple_cartesian<double> Kernel;
typedef PolyhedronFactory<CellIndexData, NoData, CellIndexData>::PolyhedronItemsWrappers PolyhedronItems;
typedef CGAL::Polyhedron_3<Kernel, PolyhedronItems, CGAL::HalfedgeDS_default, tbb::tbb_allocator<int>> Polyhedron;

// Order of element handles by element identity.
struct Less_handle {
    template <class Handle>
    bool operator()(const Handle& a, const Handle& b) const
    {
        return &*a < &*b;
    }
};

typedef Polyhedron::Facet_handle Facet_handle;
typedef Polyhedron::Halfedge_handle Halfedge_handle;
typedef Polyhedron::Vertex_handle Vertex_handle;
typedef std::set<Facet_handle, Less_handle> FaceSet;

// One zone of faces found by a detector.
struct DefectZone {
    FaceSet faces;
};

// Flag byte access. Writers of a mark keep the tag and writers of a tag keep the mark.
inline int GetMark(Facet_handle f) { return f->flag & 0x3F; }
inline bool HasMark(Facet_handle f, int mark) { return (f->flag & 0x3F) == (static_cast<unsigned>(mark) & 0x3F); }
inline void SetMark(Facet_handle f, int mark)
{
    f->flag = static_cast<std::uint8_t>((f->flag & 0xC0) | (static_cast<unsigned>(mark) & 0x3F));
}
inline int GetTag(Facet_handle f) { return f->flag >> 6; }
inline void SetTag(Facet_handle f, int tag)
{
    f->flag = static_cast<std::uint8_t>((f->flag & 0x3F) | ((static_cast<unsigned>(tag) & 0x3) << 6));
}
// Mark update that may run on several threads for the same face.
inline void SetMarkAtomic(Facet_handle f, int mark)
{
    std::uint8_t expected = __atomic_load_n(&f->flag, __ATOMIC_RELAXED);
    for (;;) {
        const std::uint8_t wanted = static_cast<std::uint8_t>((expected & 0xC0) | (static_cast<unsigned>(mark) & 0x3F));
        if (__atomic_compare_exchange_n(&f->flag, &expected, wanted, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
            return;
        }
    }
}
inline void ClearAllMarks(Polyhedron& p)
{
    for (auto f = p.facets_begin(); f != p.facets_end(); ++f) {
        SetMark(f, 0);
    }
}

} // namespace ReMesh
