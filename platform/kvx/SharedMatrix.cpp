#include "platform/kvx/SharedMatrix.h"

namespace KVX {
namespace Objects {

SharedMatrix* SharedMatrix::Identity()
{
    static SharedMatrix* identity = [] {
        SharedMatrix* m = new SharedMatrix;
        m->AddRef();
        return m;
    }();
    return identity;
}

void SharedMatrix::SetMatrix(const mat4<float>& m)
{
    Threads::SpinLock lock(mInverseLock);
    mMatrix = m;
    mInverseValid = false;
}

ADevMatrix SharedMatrix::Inverse() const
{
    Threads::SpinLock lock(mInverseLock);
    if (!mInverseValid) {
        mInverse = ADevMatrix::Invert(mMatrix);
        mInverseValid = true;
    }
    return mInverse;
}

} // namespace Objects
} // namespace KVX
