#pragma once
// Checks on the names of folders, files and zip entries.
#include <string>

namespace quarvel { namespace platform { namespace pkzdetail {

// A single path segment: not empty, not "." or "..", no slash, backslash, NUL or control character.
bool IsSafeSegment(const std::wstring& segment);

// A zip entry name read from an archive: relative, "/"-separated safe segments
// (a trailing "/" marks a folder entry).
bool IsSafeEntryName(const std::string& utf8Name);

}}}
