#include "objects/Lists.h"
#include "objects/CameraInfo.h"
#include "objects/TypedListImpl.h"

namespace Zenthor {
namespace Objects {

ZVM_DEFINE_LIST(PointfList)
ZVM_DEFINE_LIST(Point2fList)
ZVM_DEFINE_LIST(Plane3fList)
ZVM_DEFINE_LIST(Plane3dList)
ZVM_DEFINE_LIST(Matrix4fList)
ZVM_DEFINE_LIST(ShotParametersList)
ZVM_DEFINE_LIST(CameraInfoList)
ZVM_DEFINE_LIST(DefectIdList)

} // namespace Objects
} // namespace Zenthor
