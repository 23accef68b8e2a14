#include "objects/ZvmBasicString.h"
#include "objects/TypedListImpl.h"

namespace Zenthor {
namespace Objects {

ZVM_DEFINE_LIST(ZvmStringList)
ZVM_DEFINE_LIST(ZvmWStringList)

} // namespace Objects
} // namespace Zenthor
