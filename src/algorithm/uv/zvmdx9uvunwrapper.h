// Second unwrapper entry of the library's interface; it maps nothing.
#pragma once

#include "objects/Model.h"

namespace Zenthor {
namespace Algorithm {

class ZvmUVUnWrapper {
public:
    enum Quality { Low = 0, Medium = 1, High = 2 };
    // Does nothing and returns 0.
    static int GenerateUVMapping(Zenthor::Objects::Model* model, unsigned int textureSize, Quality quality);
};

} // namespace Algorithm
} // namespace Zenthor
