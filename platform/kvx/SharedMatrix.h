// A reference-counted matrix, handed to world-matrix setters that keep a reference.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Threads.h"
#include "platform/kvx/Types.h"

namespace KVX {
namespace Objects {

class SharedMatrix : public ARefCounted {
    KVX_DECLARE_INTERFACE(SharedMatrix, ARefCounted)
public:
    SharedMatrix() = default;
    explicit SharedMatrix(const mat4<float>& m) : mMatrix(m) {}

    // One process-wide identity matrix (never deleted); callers take references as usual.
    static SharedMatrix* Identity();

    const ADevMatrix& Matrix() const { return mMatrix; }
    // Changing a matrix that others hold changes it for them too; prefer a new SharedMatrix.
    void SetMatrix(const mat4<float>& m);
    // The inverse, computed once per value (identity when singular).
    ADevMatrix Inverse() const;

private:
    ADevMatrix mMatrix;
    mutable Threads::SpinMutex mInverseLock;
    mutable ADevMatrix mInverse;
    mutable bool mInverseValid = false;
};

} // namespace Objects
} // namespace KVX
