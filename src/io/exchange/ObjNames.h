#pragma once
// Material names as an OBJ and its material library carry them.

#include <set>
#include <string>

namespace Zenthor {
namespace IO {

// Hands out the names of one file's materials: a space or a control character would end the
// name early or start another statement, so each becomes '_'; an empty name becomes
// "material_<number>". A name that then equals an earlier one, ignoring case as the OBJ reader
// matches them, gets a further number, so no two materials merge.
class ObjMaterialNames {
public:
    std::string add(const std::string& name, long long number);

private:
    std::set<std::string> taken_; // folded to lower case
};

} // namespace IO
} // namespace Zenthor
