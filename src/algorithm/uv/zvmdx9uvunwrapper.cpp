#include "algorithm/uv/zvmdx9uvunwrapper.h"

namespace Zenthor {
namespace Algorithm {

int ZvmUVUnWrapper::GenerateUVMapping(Zenthor::Objects::Model*, unsigned int, Quality) { return 0; }

} // namespace Algorithm
} // namespace Zenthor
