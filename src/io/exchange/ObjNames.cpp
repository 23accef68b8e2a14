#include "io/exchange/ObjNames.h"

#include <algorithm>
#include <cctype>

namespace Zenthor {
namespace IO {

std::string ObjMaterialNames::add(const std::string& name, long long number)
{
    std::string safe = name.empty() ? "material_" + std::to_string(number) : name;
    std::replace_if(safe.begin(), safe.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); }, '_');
    auto folded = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    std::string unique = safe;
    for (int n = 2; !taken_.insert(folded(unique)).second; ++n)
        unique = safe + "_" + std::to_string(n);
    return unique;
}

} // namespace IO
} // namespace Zenthor
