#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace Zenthor {
namespace Topology {

// Writes `path` through `body`, checking every write, then flushes it to the disk. False with
// the cause ("No space left on device") in `failure` when `body`, a write, the flush or the
// close failed. The file takes the mode of `keepModeOf` when that is a file (the one it is to
// replace), else the umask's.
// `error`, when given, receives the errno of the failure (0 when the body itself gave up).
bool WriteCheckedFile(const std::string& path, const std::string& keepModeOf,
                      const std::function<bool(std::ostream&)>& body, std::string& failure, int* error = nullptr);

// Writes a file beside `target` as WriteCheckedFile does and renames it into place only when
// it is complete: a failed write leaves the old file as it was and nothing beside it.
bool ReplaceFileChecked(const std::string& target, const std::function<bool(std::ostream&)>& body,
                        std::string& failure, int* error = nullptr);

} // namespace Topology
} // namespace Zenthor
