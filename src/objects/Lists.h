// The list classes whose element types are the basic geometry values.
#pragma once

#include "objects/Matrix.h"
#include "objects/Plane3.h"
#include "objects/ShotParameters.h"
#include "objects/TypedList.h"
#include "objects/Vector.h"

namespace Zenthor {
namespace Objects {

ZVM_DECLARE_LIST(PointfList, Vector3<float>);
ZVM_DECLARE_LIST(Point2fList, Vector2<float>);
ZVM_DECLARE_LIST(Plane3fList, Plane3<float>);
ZVM_DECLARE_LIST(Plane3dList, Plane3<double>);
ZVM_DECLARE_LIST(Matrix4fList, Matrix4<float>);
ZVM_DECLARE_LIST(ShotParametersList, ShotParameters);
ZVM_DECLARE_LIST(DefectIdList, unsigned int);

} // namespace Objects
} // namespace Zenthor
