// Placement of the camera that frames a defect: the target in front of the defect's faces, the
// eye along their mean normal at a distance that fits the defect's bounding sphere in the home
// camera's vertical field, and the pull-in in front of a surface that hides the target.
#pragma once

#include "objects/Box.h"
#include "objects/Matrix.h"
#include "objects/Vector.h"

namespace Zenthor {
namespace Graphics {
namespace DefectViewFraming {

struct Framing {
    Objects::Vector3<float> centre; // world centre of the box
    float radius = 0;               // bounding-sphere radius of the world box
    Objects::Vector3<float> normal; // unit world normal
    Objects::Vector3<float> target; // centre + radius * normal
    Objects::Vector3<float> eye;    // target + distance * normal
    float distance = 0;
};

// From the selection's model box and mean normal, the model's world matrix (row vectors,
// translation in the fourth row), the home camera's vertical half-angles in degrees and the
// framing factor. False for an empty box, a zero or non-finite normal or no usable field angle.
bool Compute(const Objects::Box<double>& modelBox, const Objects::Vector3<float>& averageNormal,
             const Objects::Matrix4<float>& world, double fovBottomDegrees, double fovTopDegrees, float factor,
             Framing& out);

// A surface hit nearer to the target than the eye brings the eye to 0.9 of that distance.
// True when the framing changed.
bool PullInFrontOf(const Objects::Vector3<float>& hit, Framing& framing);

// The view matrix looking from the eye at the target; an up along the line of sight is
// replaced by the world axis least along it.
Objects::Matrix4<float> ViewMatrix(const Framing& framing, const Objects::Vector3<double>& up);

} // namespace DefectViewFraming
} // namespace Graphics
} // namespace Zenthor
