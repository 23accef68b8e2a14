#pragma once
// Target wave lengths (face sizes) along the two principal directions of every vertex,
// with their upper bounds.
#include "retopology/include/GeodesicEstimation.h"

namespace Retopo {
struct Parameters;
}

class FaceSizeEstimator {
public:
    FaceSizeEstimator(kxGeom::TopoMesh* mesh, float diagonal);
    bool estimate();
    bool detectWaveLengthBounds();
    bool detectWaveLengthCurveBounds();
    bool calculateWaveLengths();
    bool applyPaintSizes();
    void smoothWaveLengths();

    kxGeom::TopoMesh* m_mesh;
    Retopo::Parameters* m_parameters = nullptr;
    float m_diagonal;
    GeodesicEstimator m_geodesic;
    int m_targetFaceCount = 0;
    float m_uniformity = 0;
    int m_wavesPerCircle = 5;
};

void CalculateWaveLengths(kxGeom::TopoMesh* mesh, float diagonal, Retopo::Parameters* params);

// The faces the vertices' wave lengths ask for on the triangles: each one's area over the product
// of its corners' mean smaller and mean larger length.
double FaceCountOfWaveLengths(kxGeom::TopoMesh* mesh);
