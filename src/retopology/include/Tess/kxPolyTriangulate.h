#pragma once
// Ear-clipping triangulation of a planar polygon with holes, 16-bit corner indices.

class kxPolyTriangulate {
public:
    // points: x, y per point (outer ring, then each hole), followed by one two-float slot
    // per hole whose first float holds the index of the hole's first point.
    // triangles: room for pointCount + 2 * holeCount - 2 triples.
    // Returns the number of triangles written, 0 for an outer ring of fewer than three
    // points, -1 when no corner qualifies as an ear or the input cannot be indexed.
    static int compute(bool useNormals, float const* normals, float* points, int outerCount, unsigned int holeCount,
                       unsigned int pointCount, unsigned short* triangles);

    static const unsigned int kMaxPoints = 65536;
};
