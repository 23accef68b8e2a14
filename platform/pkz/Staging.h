#pragma once
// What a writer stages beside its target carries the writer's process id, so that the next
// writer into that folder can remove what a process killed while writing left behind.
#include <string>

namespace quarvel { namespace platform { namespace staging {

// The staging entries written beside a target: archives of package saves (files) and the
// converter's folders of exchange files.
extern const char* const kPackageSavePrefix; // ".pkz-save-"
extern const char* const kConverterFolderPrefix; // ".ZVMConverter-"
// The folders a scene file's import unpacks its pictures into, in the temporary folder.
extern const char* const kSceneMediaPrefix; // "wbx-media-"

// "<folder>/<prefix><pid>-XXXXXX": a template for QTemporaryFile, QTemporaryDir or mkstemp.
std::string Pattern(const std::string& folder, const std::string& prefix);

enum class Unnumbered { Keep, RemoveAfterADay };

// Removes the entries "<prefix><pid>-XXXXXX" in `folder` that are this user's, a regular file
// (or, with `folders`, a folder; never a link) and whose process is gone. A live process's
// entries are never touched. Names without a process id (older versions) are removed once
// older than a day only when `unnumbered` says so.
void RemoveStale(const std::string& folder, const std::string& prefix, bool folders, Unnumbered unnumbered);

// Removes every kind of staging entry above that ended processes left in `folder`, whichever
// writer comes next into it.
void RemoveStaleBeside(const std::string& folder);

// Empty when `target` is absent or names a regular file (through links); else what it is
// instead ("a FIFO", "a character device", "a block device", "a socket", "a folder").
std::string NotARegularFile(const std::string& target);

// Renames the finished `staged` file over `target`, only when the target is absent or a
// regular file: a device, FIFO, socket or folder is never replaced. False with the rest of a
// sentence that starts with the target's name in `why` ("is a FIFO, not a regular file",
// "could not be replaced: " and the system's cause).
bool RenameOverRegularFile(const std::string& staged, const std::string& target, std::string& why);

}}}
