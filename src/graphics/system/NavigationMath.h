#pragma once

// Camera arithmetic of the camera controller and the navigation tools that needs no viewport:
// each function works on camera records and plain geometry only.

#include "platform/dravik/CameraParameters.h"
#include "platform/kvx/Types.h"

namespace Zenthor {
namespace Graphics {
namespace Navigation {

using Dravik::CameraParameters;
using Dravik::Vector2;
using Dravik::Vector3;

// Aspect ratio of a view; false (aspect unchanged) for a zero or negative size.
bool aspectRatioOf(int width, int height, double& aspect);

// Horizontal half-angles from the vertical one and the aspect ratio; for a perspective camera
// also the orthographic size that shows the same at the target distance.
void completeFrustum(CameraParameters& camera, double aspectRatio);

// Orthographic size shaped like the view: portrait views keep the width, the others the height.
void matchOrthoToViewport(CameraParameters& camera, int viewportWidth, int viewportHeight, double aspectRatio);

// Near and far planes from the view-space depth range of the scene: far = zmax, near the largest of
// zmin - 0.001, 0.001 and far / 1000; far is moved beyond near when the scene lies behind the eye.
// False (values unchanged) for non-finite depths.
bool fitNearFar(float zmin, float zmax, float& zNear, float& zFar);

// The library's comparison, then eyes and targets within a squared distance of 2^-52.
bool camerasEqual(const CameraParameters& a, const CameraParameters& b);

// Depth range [dmin, dmax] of an axis-aligned box along the unit direction, measured from eye.
void boxDepthRange(const Vector3& eye, const Vector3& direction, const Vector3& boxMin, const Vector3& boxMax,
                   double& dmin, double& dmax);

// Distance from the eye to a pivot placed off the model: near clip plus a third of the box's depth
// in front of the eye, or half its smallest side when its centre is not beyond the near plane.
double offModelPivotDistance(const Vector3& eye, const Vector3& viewDirection, const Vector3& boxMin,
                             const Vector3& boxMax, double nearClip);

// Depth at which a pan grabs the scene beside the model: the middle of the box's depth range,
// its near end clamped at the eye.
double panPivotDepth(const Vector3& eye, const Vector3& viewDirection, const Vector3& boxMin, const Vector3& boxMax);

// ---------------------------------------------------------------- orbit

// Point on the unbounded trackball of radius 0.5 for a drag from press to (x, y).
Vector3 mapToSphere(double x, double y, const Vector2& press, int viewportWidth, int viewportHeight);

// View transform of the orbit (rows s, u, f; the target maps to the origin); identity when up is
// along the view.
KVX::Objects::ADevMatrix computeOrbitViewTransform(const KVX::vec3<float>& eye, const KVX::vec3<float>& target,
                                                   const KVX::vec3<float>& up);

// Turns source by -angle about the view-space axis through its pivot into destination (which keeps
// its pivot and other fields); nothing for a zero axis or angle, or a result that is not finite.
void doOrbitTransformations(const CameraParameters& source, CameraParameters& destination, const Vector3& axis,
                            double angle);

// Second orbit axis of a locked unit axis.
Vector3 lockedSecondAxis(const Vector3& unitAxis);

// ---------------------------------------------------------------- pan, corrections

// Slides the frustum window by fractions of the view (perspective only).
void pan2D(CameraParameters& camera, double dx, double dy, double k);

// Removes roll about the world z axis, unless the view is within about 8 degrees of vertical.
void constrainTiltCamera(CameraParameters& camera);

// Cuts a turn of the view direction of more than 30 degrees to about 8.8 degrees.
void constrainAngleCamera(const CameraParameters& current, CameraParameters& proposed);

double shortestEdge(const KVX::vec3<float>& a, const KVX::vec3<float>& b, const KVX::vec3<float>& c);
double triangleRadius(const KVX::vec3<float>& a, const KVX::vec3<float>& b, const KVX::vec3<float>& c);

// Stops a proposed eye a margin (shortest edge x scale + offset) short of the hit point on the
// line from the current eye; true when it moved the eye.
bool stopBeforeSurface(const Vector3& currentEye, Vector3& proposedEye, const Vector3& hit,
                       const KVX::vec3<float>& a, const KVX::vec3<float>& b, const KVX::vec3<float>& c, double scale,
                       double offset);

// ---------------------------------------------------------------- orthographic grid

// Corner-grid spacing (1 or 5 times a power of ten, step flag set for 5) for a square of side D;
// returns the corner line count. A side that is not a positive finite number keeps the spacing.
int updateCornerGridSpacing(double side, double& spacing, bool& stepFlag);

// Centred-grid line count after a '+', '=', '-' or '_' key on a view of the given height.
int centredGridLineCount(int count, int key, int viewportHeight);

} // namespace Navigation
} // namespace Graphics
} // namespace Zenthor
