#include "topology/PlyHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Zenthor {
namespace Topology {

namespace {

const struct {
    const char* name;
    const char* alias;
    PlyType type;
    int size;
} kTypes[] = {{"char", "int8", PlyType::Char, 1},      {"uchar", "uint8", PlyType::UChar, 1},
              {"short", "int16", PlyType::Short, 2},   {"ushort", "uint16", PlyType::UShort, 2},
              {"int", "int32", PlyType::Int, 4},       {"uint", "uint32", PlyType::UInt, 4},
              {"float", "float32", PlyType::Float, 4}, {"double", "float64", PlyType::Double, 8}};

// White space as a stream's word extraction knows it.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::vector<std::string> plyWords(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSpace(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !isSpace(line[at])) ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

namespace {

bool decimalCount(const std::string& text, std::uint64_t& value)
{
    if (text.empty()) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = std::uint64_t(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

void addLine(PlyHeader& header, std::size_t offset, const unsigned char* begin, const unsigned char* end)
{
    PlyHeaderLine line;
    line.offset = offset;
    line.raw.assign(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
    line.text = line.raw;
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    line.words = plyWords(line.text);
    if (line.words.empty()) {
        line.kind = PlyLineKind::Empty;
    } else {
        const std::string& keyword = line.words[0];
        const bool first = header.lines.empty();
        line.kind = first && keyword == "ply"  ? PlyLineKind::Ply
                    : keyword == "format"      ? PlyLineKind::Format
                    : keyword == "comment"     ? PlyLineKind::Comment
                    : keyword == "obj_info"    ? PlyLineKind::ObjInfo
                    : keyword == "element"     ? PlyLineKind::Element
                    : keyword == "property"    ? PlyLineKind::Property
                    : keyword == "end_header"  ? PlyLineKind::End
                                               : PlyLineKind::Other;
    }
    const std::vector<std::string>& w = line.words;
    if (line.kind == PlyLineKind::Element) {
        PlyElement element;
        element.name = w.size() > 1 ? w[1] : std::string();
        element.countText = w.size() > 2 ? w[2] : std::string();
        element.countRead = decimalCount(element.countText, element.count);
        element.line = header.lines.size();
        header.elements.push_back(element);
        line.element = int(header.elements.size()) - 1;
    } else if (line.kind == PlyLineKind::Property && !header.elements.empty()) {
        PlyProperty property;
        property.line = header.lines.size();
        if (w.size() > 1 && w[1] == "list") {
            property.list = true;
            property.countType = w.size() > 2 ? plyTypeOf(w[2]) : PlyType::Unknown;
            property.itemType = w.size() > 3 ? plyTypeOf(w[3]) : PlyType::Unknown;
            property.name = w.size() > 4 ? w[4] : std::string();
        } else {
            property.type = w.size() > 1 ? plyTypeOf(w[1]) : PlyType::Unknown;
            property.name = w.size() > 2 ? w[2] : std::string();
        }
        header.elements.back().properties.push_back(property);
        line.element = int(header.elements.size()) - 1;
    }
    header.lines.push_back(std::move(line));
}

} // namespace

std::size_t byteOrderMark(const unsigned char* data, std::size_t size)
{
    return data && size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
}

PlyType plyTypeOf(const std::string& name)
{
    for (const auto& t : kTypes) {
        if (name == t.name || name == t.alias) return t.type;
    }
    return PlyType::Unknown;
}

int plyTypeSize(PlyType type)
{
    for (const auto& t : kTypes) {
        if (t.type == type) return t.size;
    }
    return 0;
}

bool plyTypeSigned(PlyType type)
{
    return type == PlyType::Char || type == PlyType::Short || type == PlyType::Int;
}

bool plyTypeFloat(PlyType type) { return type == PlyType::Float || type == PlyType::Double; }

const char* plyTypeName(PlyType type)
{
    for (const auto& t : kTypes) {
        if (t.type == type) return t.name;
    }
    return "unknown";
}

PlyFormat plyFormatOf(const std::string& name)
{
    if (name == "ascii") return PlyFormat::Ascii;
    if (name == "binary_little_endian") return PlyFormat::BinaryLittleEndian;
    if (name == "binary_big_endian") return PlyFormat::BinaryBigEndian;
    return PlyFormat::Unknown;
}

const PlyElement* PlyHeader::element(const std::string& name) const
{
    for (const PlyElement& e : elements) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

PlyHeader readPlyHeader(const unsigned char* data, std::size_t size, std::size_t limit, PlyHeaderEnd end)
{
    PlyHeader header;
    if (!data) return header;
    header.mark = byteOrderMark(data, size);
    const unsigned char* const start = data + header.mark;
    const unsigned char* const stop = data + size;
    if (end == PlyHeaderEnd::LineStart) {
        static const char kEnd[] = "\nend_header";
        const unsigned char* window = start + std::min(size - header.mark, limit);
        const unsigned char* found = std::search(start, window, kEnd, kEnd + sizeof kEnd - 1);
        if (found == window) return header;
        // The lines before the end, as a stream reads them.
        for (const unsigned char* at = start; at < found;) {
            const void* newline = std::memchr(at, '\n', std::size_t(found - at));
            const unsigned char* lineEnd = newline ? static_cast<const unsigned char*>(newline) : found;
            addLine(header, std::size_t(at - data), at, lineEnd);
            at = newline ? lineEnd + 1 : found;
        }
        header.ended = true;
        header.endLine = std::size_t(found - data) + 1;
        const unsigned char* after = found + sizeof kEnd - 1;
        const unsigned char* lineEnd = static_cast<const unsigned char*>(std::memchr(after, '\n', std::size_t(stop - after)));
        addLine(header, header.endLine, found + 1, lineEnd ? lineEnd : stop);
        if (after < stop && *after == '\r') {
            ++after;
            header.crlfEnd = after < stop && *after == '\n';
        }
        header.body = after < stop && *after == '\n' ? std::size_t(after - data) + 1 : 0;
        return header;
    }
    // A stream reader's lines: every line to the first whose first word is "end_header".
    const unsigned char* const window = start + std::min(size - header.mark, limit);
    for (const unsigned char* at = start; at < window;) {
        const void* newline = std::memchr(at, '\n', std::size_t(stop - at));
        const unsigned char* lineEnd = newline ? static_cast<const unsigned char*>(newline) : stop;
        addLine(header, std::size_t(at - data), at, lineEnd);
        at = newline ? lineEnd + 1 : stop;
        const PlyHeaderLine& line = header.lines.back();
        if (header.lines.size() > 1 && (line.kind == PlyLineKind::End || line.raw.compare(0, 10, "end_header") == 0)) {
            header.ended = true;
            header.endLine = line.offset;
            header.body = std::size_t(at - data);
            break;
        }
    }
    return header;
}

} // namespace Topology
} // namespace Zenthor
