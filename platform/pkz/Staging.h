#pragma once
// What a writer stages beside its target carries the writer's process id, so that the next
// writer into that folder can remove what a process killed while writing left behind.
#include <string>

namespace quarvel { namespace platform { namespace staging {

// "<folder>/<prefix><pid>-XXXXXX": a template for QTemporaryFile, QTemporaryDir or mkstemp.
std::string Pattern(const std::string& folder, const std::string& prefix);

enum class Unnumbered { Keep, RemoveAfterADay };

// Removes the entries "<prefix><pid>-XXXXXX" in `folder` that are this user's, a regular file
// (or, with `folders`, a folder; never a link) and whose process is gone. A live process's
// entries are never touched. Names without a process id (older versions) are removed once
// older than a day only when `unnumbered` says so.
void RemoveStale(const std::string& folder, const std::string& prefix, bool folders, Unnumbered unnumbered);

}}}
