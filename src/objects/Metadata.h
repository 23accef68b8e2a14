// Package metadata record of a model: major plane, issues, map-packer state and survey
// points. The model owns it and deletes it; the file service fills and reads it.
#pragma once

#include "objects/Box.h"
#include "objects/Defect.h"
#include "objects/SurveyPoint.h"
#include "objects/Vector.h"
#include "objects/ZvmBasicString.h"

#include <array>
#include <vector>

namespace Zenthor {
namespace Objects {

class Metadata {
public:
    Metadata() = default;
    Metadata(const Metadata& other) = default;
    Metadata& operator=(const Metadata& other) = default;
    virtual ~Metadata() = default;

    // The zero vector means no major plane.
    Vector3<double> majorPlane;
    DefectList defects;
    // At most one bit: 0 none, 1 valid, 2 ignored, 4 invalid, 8 deleted.
    unsigned int issuesState = 0;
    ZvmBasicString<wchar_t> mapPackerMaterialName;
    // min x, min y, max x, max y
    std::array<int, 4> packedBounds{{0, 0, 0, 0}};
    std::array<int, 4> dirtyPackedBounds{{0, 0, 0, 0}};
    // Free rectangles of the packed map as (x, y, width, height).
    Box2iList emptyBoxes;
    std::vector<SurveyPoint> surveyPoints;
};

} // namespace Objects
} // namespace Zenthor
