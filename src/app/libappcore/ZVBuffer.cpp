// The instantiations the application-core library exports.
#include "app/libappcore/ZVBuffer.h"

#include "common/ZVUUID.h"
#include "common/ZVVector.h"

namespace Quarvel {
namespace Dorimund {
namespace Common {

template class ZVBuffer<bool>;
template class ZVBuffer<unsigned int>;
template class ZVBuffer<float>;
template class ZVBuffer<ZVVector2T<float>>;
template class ZVBuffer<ZVVector2T<double>>;
template class ZVBuffer<ZVVector3T<float>>;
template class ZVBuffer<ZVVector3T<double>>;
template class ZVBuffer<ZVVector4T<float>>;
template class ZVBuffer<ZVVector4T<double>>;
template class ZVBuffer<ZVUUID>;

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
