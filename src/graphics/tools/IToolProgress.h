// A long tool run that tells how far it has come and can be asked to stop.
#pragma once

#include <functional>

namespace Zenthor {
namespace Graphics {

class IToolProgress {
public:
    virtual ~IToolProgress() = default;
    // The fraction done in [0, 1] of the running operation; negative while none is known.
    virtual float ProgressFraction() const = 0;
    // Asks the running operation to stop at its next check; the run then ends as cancelled.
    virtual void RequestCancel() = 0;
    virtual bool CancelRequested() const = 0;
    // Whether a cancel is heard at all; the canvas offers Cancel only then.
    virtual bool Cancellable() const { return true; }
};

// A tool whose run holds its caller's thread tells how far it has come as it goes, to whoever
// shows it meanwhile (no timer of that thread fires until the run ends).
class IToolProgressTeller {
public:
    virtual ~IToolProgressTeller() = default;
    // The listener is called on the run's thread with the fraction done; empty: nobody.
    virtual void TellProgress(std::function<void(float)> listener) = 0;
};

} // namespace Graphics
} // namespace Zenthor
