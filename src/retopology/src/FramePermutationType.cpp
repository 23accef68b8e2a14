#include "retopology/include/FramePermutationType.h"

int GetFramePermutationType(kxLinear::Vector a, kxLinear::Vector b, kxLinear::Vector c, kxLinear::Normal& out)
{
    const kxLinear::Vector candidates[4] = {b, c, -b, -c};
    int best = 0;
    float bestDot = -1;
    for (int k = 0; k < 4; ++k) {
        const float d = static_cast<float>(a * candidates[k]);
        if (d > bestDot) {
            bestDot = d;
            best = k;
        }
    }
    if (static_cast<double>(bestDot) <= 1e-6) best = 0;
    out = kxLinear::Normal(candidates[best]);
    return best;
}
