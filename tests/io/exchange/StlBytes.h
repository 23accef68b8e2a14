// STL files written by hand for the readers' tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ExchangeTest {

struct StlFacet {
    float n[3];
    float v[3][3];
};

// A binary STL: an 80-byte head, the stored count (which may disagree with the facets), then
// each facet with a zero attribute word.
inline std::string StlBinary(const std::vector<StlFacet>& facets, uint32_t stored, const char* head = "binary head") {
    std::string bytes(80, '\0');
    std::memcpy(&bytes[0], head, std::strlen(head));
    bytes.append(reinterpret_cast<const char*>(&stored), 4);
    for (const StlFacet& t : facets) {
        bytes.append(reinterpret_cast<const char*>(t.n), 12);
        bytes.append(reinterpret_cast<const char*>(t.v), 36);
        bytes.append(2, '\0');
    }
    return bytes;
}

// A text STL between the first and the last line.
inline std::string StlText(const std::vector<StlFacet>& facets, const char* first, const char* last) {
    std::string s = std::string(first) + "\n";
    char line[256];
    for (const StlFacet& t : facets) {
        std::snprintf(line, sizeof line, "  facet normal %g %g %g\n    outer loop\n", t.n[0], t.n[1], t.n[2]);
        s += line;
        for (int c = 0; c < 3; ++c) {
            std::snprintf(line, sizeof line, "      vertex %.9g %.9g %.9g\n", t.v[c][0], t.v[c][1], t.v[c][2]);
            s += line;
        }
        s += "    endloop\n  endfacet\n";
    }
    return s + last;
}

}  // namespace ExchangeTest
