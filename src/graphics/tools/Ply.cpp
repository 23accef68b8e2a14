#include "graphics/tools/Ply.h"

#include "topology/MappedFile.h"
#include "topology/PlyHeader.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <type_traits>

namespace ReMesh {

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

void logErr(const std::string& message) { std::cerr << message << std::endl; }
void logOut(const std::string& message) { std::cout << message << std::endl; }

std::string onLine(std::uint64_t line) { return " on line " + std::to_string(line); }

Ply::Format machineFormat()
{
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? Ply::BinaryLittleEndian : Ply::BinaryBigEndian;
}

// Integer conversion: truncated toward zero, then reduced to the type's width.
template <class T> std::int64_t toInteger(T value)
{
    if constexpr (std::is_floating_point<T>::value) {
        if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
            return 0;
        return static_cast<std::int64_t>(value);
    } else {
        return static_cast<std::int64_t>(value);
    }
}

} // namespace

bool Ply::Element::add_property(const Property& p)
{
    if (find_property(p.name) != properties.end()) {
        logErr("Ply: element " + inQuotes(name) + " already a property " + inQuotes(p.name));
        return false;
    }
    properties.push_back(p);
    return true;
}

std::vector<Ply::Property>::const_iterator Ply::Element::find_property(const std::string& n) const
{
    for (auto it = properties.begin(); it != properties.end(); ++it)
        if (it->name == n)
            return it;
    return properties.end();
}

Ply::Ply() : nativeFormat(machineFormat()) {}

Ply::~Ply() { close(); }

// Ply's scalar types are the shared table's, in its order.
static_assert(static_cast<int>(Zenthor::Topology::PlyType::Char) - 1 == Ply::Char &&
                  static_cast<int>(Zenthor::Topology::PlyType::Double) - 1 == Ply::Double,
              "the tools' scalar types follow the shared table");
std::string Ply::type_enum_to_string(int type)
{
    if (type == List)
        return "list";
    if (type >= 0 && type < List)
        return Zenthor::Topology::plyTypeName(static_cast<Zenthor::Topology::PlyType>(type + 1));
    return "unknown";
}

Ply::Type Ply::type_string_to_enum(const std::string& name)
{
    if (name == "list")
        return List;
    const Zenthor::Topology::PlyType type = Zenthor::Topology::plyTypeOf(name);
    return type == Zenthor::Topology::PlyType::Unknown ? Unknown : static_cast<Type>(static_cast<int>(type) - 1);
}

Ply::Format Ply::format_string_to_enum(const std::string& name)
{
    switch (Zenthor::Topology::plyFormatOf(name)) {
    case Zenthor::Topology::PlyFormat::Ascii: return ASCII;
    case Zenthor::Topology::PlyFormat::BinaryBigEndian: return BinaryBigEndian;
    case Zenthor::Topology::PlyFormat::BinaryLittleEndian: return BinaryLittleEndian;
    default: return UnknownFormat;
    }
}

int Ply::type_width(Type type)
{
    return type >= 0 && type < List ? Zenthor::Topology::plyTypeSize(static_cast<Zenthor::Topology::PlyType>(type + 1)) : 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool Ply::open(const std::string& path, const std::vector<Element>& els, Format fmt)
{
    return open(path, els, {}, {}, fmt);
}

bool Ply::open(const std::string& path, const std::vector<Element>& els, const std::vector<std::string>& cmts,
               const std::vector<std::string>& info, Format fmt)
{
    comments.clear();
    objInfo.clear();
    elements.clear();
    if (static_cast<int>(fmt) > UnknownFormat || static_cast<int>(fmt) < 0) {
        logErr("Ply: unknown format");
        return false;
    }
    if (fmt == UnknownFormat)
        fmt = nativeFormat;
    if (els.empty()) {
        logErr("Ply: no element given");
        return false;
    }
    for (const Element& e : els) {
        if (e.properties.empty()) {
            logErr("Ply: element " + inQuotes(e.name) + " has no property");
            return false;
        }
    }
    format = fmt;
    version = 1.0f;
    comments = cmts;
    objInfo = info;
    elements = els;
    currentElement = currentProperty = listValuesDone = listValueCount = 0;
    m_ioFailed = false;
    if (m_out.is_open()) {
        logErr("Ply: can't open file " + inQuotes(path));
        return false;
    }
    m_out.clear();
    m_out.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!m_out.is_open()) {
        m_out.clear();
        logErr("Ply: can't open file " + inQuotes(path));
        return false;
    }
    static const char* const kFormatNames[] = {"ascii", "binary_big_endian", "binary_little_endian"};
    m_out << "ply\n";
    m_out << "format " << kFormatNames[format] << ' ' << static_cast<int>(version) << '.'
          << static_cast<int>(std::lround((version - std::floor(version)) * 10)) % 10 << '\n';
    for (const std::string& c : comments)
        m_out << "comment " << c << '\n';
    for (const std::string& o : objInfo)
        m_out << "obj_info " << o << '\n';
    for (const Element& e : elements) {
        m_out << "element " << e.name << ' ' << e.count << '\n';
        for (const Property& p : e.properties) {
            if (p.type == List)
                m_out << "property list " << type_enum_to_string(p.countType) << ' '
                      << type_enum_to_string(p.valueType) << ' ' << p.name << '\n';
            else
                m_out << "property " << type_enum_to_string(p.type) << ' ' << p.name << '\n';
        }
    }
    m_out << "end_header\n";
    if (!m_out) {
        m_ioFailed = true;
        return false;
    }
    return true;
}

bool Ply::_element_begin(const Element& element)
{
    if (currentElement < elements.size() && elements[currentElement].name == element.name) {
        currentProperty = 0;
        listValuesDone = listValueCount = 0;
        return true;
    }
    ++currentElement;
    if (currentElement >= elements.size()) {
        logOut("Ply: no more element to read/write");
        return false;
    }
    if (elements[currentElement].name != element.name) {
        logOut("Ply: reading/writing wrong element: " + inQuotes(element.name) + " instead of " +
               inQuotes(elements[currentElement].name));
        return false;
    }
    currentProperty = 0;
    listValuesDone = listValueCount = 0;
    return true;
}

bool Ply::_property_begin(const Property& p)
{
    if (currentElement >= elements.size()) {
        logOut("Ply: no more element to read/write");
        return false;
    }
    const std::vector<Property>& props = elements[currentElement].properties;
    for (;;) {
        if (currentProperty >= props.size()) {
            logOut("Ply: reading/writing wrong property: " + inQuotes(p.name) + " instead of " + inQuotes(""));
            return false;
        }
        const Property& expected = props[currentProperty];
        if (expected.name == p.name)
            break;
        if (expected.type != List) {
            logOut("Ply: reading/writing wrong property: " + inQuotes(p.name) + " instead of " + inQuotes(expected.name));
            return false;
        }
        if (!_property_end())
            return false;
    }
    listValuesDone = listValueCount = 0;
    return true;
}

bool Ply::_property_end()
{
    const std::vector<Property>& props = elements[currentElement].properties;
    if (currentProperty < props.size() && props[currentProperty].type == List && listValuesDone < listValueCount) {
        logOut("Ply: reading/writing incomplete " + inQuotes(props[currentProperty].name) + " list property");
        return false;
    }
    ++currentProperty;
    return true;
}

bool Ply::_element_end()
{
    const std::vector<Property>& props = elements[currentElement].properties;
    if (currentProperty < props.size() && props[currentProperty].type == List) {
        if (!_property_end())
            return false;
    }
    if (currentProperty == props.size())
        return true;
    logOut("Ply: reading/writing incomplete " + inQuotes(elements[currentElement].name) + " element");
    return false;
}

bool Ply::writeSeparator()
{
    m_out << ' ';
    if (!m_out) {
        m_ioFailed = true;
        logErr("Ply: I/O error");
        return false;
    }
    return true;
}

template <class T> bool Ply::writeTyped(Type type, T value)
{
    if (format == ASCII) {
        switch (type) {
        case Char: m_out << static_cast<int>(static_cast<std::int8_t>(toInteger(value))); break;
        case UChar: m_out << static_cast<unsigned>(static_cast<std::uint8_t>(toInteger(value))); break;
        case Short: m_out << static_cast<std::int16_t>(toInteger(value)); break;
        case UShort: m_out << static_cast<std::uint16_t>(toInteger(value)); break;
        case Int: m_out << static_cast<std::int32_t>(toInteger(value)); break;
        case UInt: m_out << static_cast<std::uint32_t>(toInteger(value)); break;
        case Float: m_out << static_cast<float>(value); break;
        case Double: m_out << static_cast<double>(value); break;
        default: return false;
        }
    } else {
        unsigned char bytes[8];
        int width = type_width(type);
        switch (type) {
        case Char: { std::int8_t v = static_cast<std::int8_t>(toInteger(value)); std::memcpy(bytes, &v, 1); break; }
        case UChar: { std::uint8_t v = static_cast<std::uint8_t>(toInteger(value)); std::memcpy(bytes, &v, 1); break; }
        case Short: { std::int16_t v = static_cast<std::int16_t>(toInteger(value)); std::memcpy(bytes, &v, 2); break; }
        case UShort: { std::uint16_t v = static_cast<std::uint16_t>(toInteger(value)); std::memcpy(bytes, &v, 2); break; }
        case Int: { std::int32_t v = static_cast<std::int32_t>(toInteger(value)); std::memcpy(bytes, &v, 4); break; }
        case UInt: { std::uint32_t v = static_cast<std::uint32_t>(toInteger(value)); std::memcpy(bytes, &v, 4); break; }
        case Float: { float v = static_cast<float>(value); std::memcpy(bytes, &v, 4); break; }
        case Double: { double v = static_cast<double>(value); std::memcpy(bytes, &v, 8); break; }
        default: return false;
        }
        if (format != nativeFormat) {
            for (int i = 0; i < width / 2; ++i)
                std::swap(bytes[i], bytes[width - 1 - i]);
        }
        m_out.write(reinterpret_cast<const char*>(bytes), width);
    }
    if (!m_out) {
        m_ioFailed = true;
        logErr("Ply: I/O error");
        return false;
    }
    return true;
}

template <class T> bool Ply::writeScalar(const Property& p, T value)
{
    if (!_property_begin(p))
        return false;
    const Property& expected = elements[currentElement].properties[currentProperty];
    if (format == ASCII && currentProperty != 0 && !writeSeparator())
        return false;
    if (!writeTyped(expected.type, value))
        return false;
    return _property_end();
}

template <class T> bool Ply::writeListValue(const Property&, T value)
{
    if (format == ASCII && !writeSeparator())
        return false;
    if (listValuesDone >= listValueCount) {
        logErr("Ply: writing too many list property values");
        return false;
    }
    if (currentElement >= elements.size() || currentProperty >= elements[currentElement].properties.size())
        return false;
    const Property& open = elements[currentElement].properties[currentProperty];
    if (!writeTyped(open.valueType, value))
        return false;
    ++listValuesDone;
    return true;
}

bool Ply::write(const Property& p, int v) { return writeScalar(p, v); }
bool Ply::write(const Property& p, std::int64_t v) { return writeScalar(p, v); }
bool Ply::write(const Property& p, double v) { return writeScalar(p, v); }
bool Ply::write_value(const Property& p, int v) { return writeListValue(p, v); }
bool Ply::write_value(const Property& p, std::int64_t v) { return writeListValue(p, v); }
bool Ply::write_value(const Property& p, double v) { return writeListValue(p, v); }

bool Ply::write_count(const Property& p, std::uint64_t n)
{
    if (!_property_begin(p))
        return false;
    const Property& expected = elements[currentElement].properties[currentProperty];
    if (format == ASCII && currentProperty != 0 && !writeSeparator())
        return false;
    listValueCount = n;
    listValuesDone = 0;
    if (expected.type != List)
        return writeTyped(expected.type, static_cast<std::int64_t>(n));
    return writeTyped(expected.countType, static_cast<std::int64_t>(n));
}

bool Ply::write_end()
{
    if (format == ASCII) {
        m_out << '\n';
        if (!m_out) {
            m_ioFailed = true;
            logErr("Ply: I/O error");
            return false;
        }
    }
    if (currentElement >= elements.size())
        return false;
    return _element_end();
}

bool Ply::close()
{
    bool ok = true;
    if (m_out.is_open()) {
        m_out.flush();
        ok = static_cast<bool>(m_out) && !m_ioFailed;
        m_out.close();
        ok = ok && !m_out.fail();
    }
    m_out.clear();
    if (m_in.is_open())
        m_in.close();
    m_in.clear();
    m_ioFailed = false;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool Ply::failHeader(const std::string& message)
{
    logErr(message);
    m_in.close();
    m_in.clear();
    return false;
}

bool Ply::open(const std::string& path)
{
    comments.clear();
    objInfo.clear();
    elements.clear();
    if (m_in.is_open()) {
        logErr("Ply: can't open file " + inQuotes(path));
        return false;
    }
    m_in.clear();
    m_in.open(path, std::ios::in | std::ios::binary);
    if (!m_in.is_open()) {
        m_in.clear();
        logErr("Ply: can't open file " + inQuotes(path));
        return false;
    }
    format = UnknownFormat;
    version = 0.0f;
    bool formatSeen = false;
    // The header as a stream reads it: every line up to the first whose first word is
    // "end_header". An empty file or one that cannot be mapped has no lines.
    const Zenthor::Topology::MappedFile mapped(path);
    const Zenthor::Topology::PlyHeader header = Zenthor::Topology::readPlyHeader(
        mapped.data(), mapped.size(), mapped.size(), Zenthor::Topology::PlyHeaderEnd::FirstWord);
    if (header.mark != 0)
        return failHeader("Ply: invalid first line in header"); // "ply" does not start the file
    for (std::size_t index = 0; index < header.lines.size(); ++index) {
        const Zenthor::Topology::PlyHeaderLine& headerLine = header.lines[index];
        const std::vector<std::string>& words = headerLine.words;
        const std::uint64_t lineNo = index + 1;
        if (words.empty())
            return failHeader("Ply: can't extract first token on line " + std::to_string(lineNo));
        const std::string& first = words[0];
        if (lineNo == 1) {
            if (first != "ply")
                return failHeader("Ply: invalid first line in header");
            if (words.size() > 1)
                logErr("Ply: skipping garbage in header");
            continue;
        }
        if (first == "format") {
            if (lineNo != 2)
                return failHeader("Ply: unexpected format token" + onLine(lineNo));
            if (words.size() < 2)
                return failHeader("Ply: can't extract format token" + onLine(lineNo));
            const Format f = format_string_to_enum(words[1]);
            if (f == UnknownFormat)
                return failHeader("Ply: unsupported format" + onLine(lineNo));
            if (words.size() < 3)
                return failHeader("Ply: can't extract version token" + onLine(lineNo));
            std::istringstream verStream(words[2]);
            float v = 0.0f;
            std::string rest;
            if (!(verStream >> v) || (verStream >> rest) || v != 1.0f)
                return failHeader("Ply: unsupported version" + onLine(lineNo));
            if (words.size() > 3)
                return failHeader("Ply: unexpected token " + inQuotes(words[3]) + onLine(lineNo));
            format = f;
            version = v;
            formatSeen = true;
        } else if (first == "comment" || first == "obj_info") {
            // The text after the keyword and the one character that follows it.
            const std::string& line = headerLine.raw;
            const std::size_t at = line.find(first) + first.size() + 1;
            const std::string text = at < line.size() ? line.substr(at) : std::string();
            (first == "comment" ? comments : objInfo).push_back(text);
        } else if (first == "element") {
            if (!elements.empty() && elements.back().properties.empty())
                return failHeader("Ply: element " + inQuotes(elements.back().name) + " has no property");
            if (words.size() < 2)
                return failHeader("Ply: can't extract name token" + onLine(lineNo));
            const std::string& name = words[1];
            if (find_element(name) != elements.end())
                return failHeader("Ply: already specified element" + onLine(lineNo));
            const Zenthor::Topology::PlyElement& declared = header.elements[std::size_t(headerLine.element)];
            if (words.size() < 3 || !declared.countRead || declared.countText.size() > 20)
                return failHeader("Ply: can't extract count token" + onLine(lineNo));
            if (words.size() > 3) {
                logOut("Ply: unexpected token " + inQuotes(words[3]) + onLine(lineNo));
                m_in.close();
                m_in.clear();
                return false;
            }
            elements.emplace_back(name, declared.count);
        } else if (first == "property") {
            if (elements.empty())
                return failHeader("Ply: property specified w/o element" + onLine(lineNo));
            if (words.size() < 2)
                return failHeader("Ply: can't extract type token" + onLine(lineNo));
            std::size_t next = 2;
            Property p;
            p.type = type_string_to_enum(words[1]);
            if (p.type == Unknown)
                return failHeader("Ply: unsupported type" + onLine(lineNo));
            if (p.type == List) {
                if (words.size() < 3)
                    return failHeader("Ply: can't extract count type token" + onLine(lineNo));
                p.countType = type_string_to_enum(words[2]);
                if (p.countType == Unknown)
                    return failHeader("Ply: unsupported count type" + onLine(lineNo));
                if (p.countType != UChar && p.countType != UShort && p.countType != UInt)
                    return failHeader("Ply: invalid count type (" + type_enum_to_string(p.countType) + ")" +
                                      onLine(lineNo));
                if (words.size() < 4)
                    return failHeader("Ply: can't extract value type token" + onLine(lineNo));
                p.valueType = type_string_to_enum(words[3]);
                if (p.valueType == List)
                    return failHeader("Ply: invalid value type (list)" + onLine(lineNo));
                if (p.valueType == Unknown)
                    return failHeader("Ply: unsupported value type" + onLine(lineNo));
                next = 4;
            }
            if (words.size() <= next)
                return failHeader("Ply: can't extract name token" + onLine(lineNo));
            p.name = words[next];
            Element& e = elements.back();
            if (e.find_property(p.name) != e.properties.end())
                return failHeader("Ply: element " + inQuotes(e.name) + " already has a property " + inQuotes(p.name) +
                                  onLine(lineNo));
            e.properties.push_back(p);
        } else if (first == "end_header") {
            if (words.size() > 1)
                logErr("Ply: skipping garbage in header");
            if (!formatSeen)
                return failHeader("Ply: unspecified format");
            if (elements.empty())
                return failHeader("Ply: no element found");
            if (elements.back().properties.empty())
                return failHeader("Ply: element " + inQuotes(elements.back().name) + " has no property");
            currentElement = currentProperty = listValuesDone = listValueCount = 0;
            // The body follows the end line's newline.
            m_in.seekg(static_cast<std::streamoff>(header.body));
            return true;
        } else {
            return failHeader("Ply: unsupported token " + inQuotes(first) + onLine(lineNo));
        }
    }
    // The file ended inside the header.
    return failHeader("Ply: missing end_header");
}

std::vector<Ply::Element>::const_iterator Ply::find_element(const std::string& name) const
{
    for (auto it = elements.begin(); it != elements.end(); ++it)
        if (it->name == name)
            return it;
    return elements.end();
}

bool Ply::readASC(Type type, std::uint64_t& value)
{
    value = 0;
    switch (type) {
    case Char: {
        long long v = 0;
        if (!(m_in >> v) || v < -128 || v > 127)
            return false;
        value = static_cast<std::uint64_t>(v);
        return true;
    }
    case UChar: {
        long long v = 0;
        if (!(m_in >> v) || v < 0 || v > 255)
            return false;
        value = static_cast<std::uint64_t>(v);
        return true;
    }
    case Short: case Int: {
        long long v = 0;
        if (!(m_in >> v))
            return false;
        value = static_cast<std::uint64_t>(v);
        return true;
    }
    case UShort: case UInt: {
        long long v = 0;
        if (!(m_in >> v) || v < 0)
            return false;
        value = static_cast<std::uint64_t>(v);
        return true;
    }
    case Float: case Double: {
        double v = 0;
        if (!(m_in >> v))
            return false;
        value = static_cast<std::uint64_t>(toInteger(v));
        return true;
    }
    default:
        return false;
    }
}

bool Ply::readBIN(Type type, std::uint64_t& value)
{
    value = 0;
    const int width = type_width(type);
    if (width == 0)
        return false;
    unsigned char bytes[8] = {};
    if (!m_in.read(reinterpret_cast<char*>(bytes), width))
        return false;
    if (format != nativeFormat)
        for (int i = 0; i < width / 2; ++i)
            std::swap(bytes[i], bytes[width - 1 - i]);
    switch (type) {
    case UChar: { std::uint8_t v; std::memcpy(&v, bytes, 1); value = v; break; }
    case UShort: { std::uint16_t v; std::memcpy(&v, bytes, 2); value = v; break; }
    case UInt: { std::uint32_t v; std::memcpy(&v, bytes, 4); value = v; break; }
    default: std::memcpy(&value, bytes, width); break;
    }
    return true;
}

bool Ply::skipValue(const Property& p, bool binary)
{
    std::uint64_t v = 0;
    if (p.type != List)
        return binary ? readBIN(p.type, v) : readASC(p.type, v);
    std::uint64_t n = 0;
    if (!(binary ? readBIN(p.countType, n) : readASC(p.countType, n)))
        return false;
    if (binary) {
        // Seek only within the file: a count that points past its end is an error.
        const std::streampos here = m_in.tellg();
        m_in.seekg(0, std::ios::end);
        const std::streampos end = m_in.tellg();
        const std::uint64_t room = static_cast<std::uint64_t>(end - here);
        const std::uint64_t width = static_cast<std::uint64_t>(type_width(p.valueType));
        if (width == 0 || n > room / width) {
            m_in.setstate(std::ios::failbit);
            return false;
        }
        m_in.seekg(here + static_cast<std::streamoff>(n * width));
    } else {
        for (std::uint64_t i = 0; i < n; ++i)
            if (!readASC(p.valueType, v))
                return false;
    }
    listValueCount = listValuesDone = n;
    return static_cast<bool>(m_in);
}

bool Ply::skipElement(const Element& element, bool binary)
{
    if (!m_in.is_open())
        return false;
    const auto declared = find_element(element.name);
    if (declared == elements.end())
        return false;
    const Element& e = *declared;
    // An empty element holds no data but still takes its turn in the order.
    if (e.count == 0)
        return _element_begin(e);
    bool anyList = false;
    std::uint64_t stride = 0;
    for (const Property& p : e.properties) {
        anyList = anyList || p.type == List;
        stride += static_cast<std::uint64_t>(type_width(p.type));
    }
    if (binary && !anyList) {
        if (!_element_begin(e))
            return false;
        const std::streampos here = m_in.tellg();
        m_in.seekg(0, std::ios::end);
        const std::uint64_t room = static_cast<std::uint64_t>(m_in.tellg() - here);
        if (here < 0 || stride == 0 || e.count > room / stride) {
            m_in.clear();
            m_in.seekg(here);
            const std::uint64_t whole = stride ? room / stride : 0;
            logErr("Ply: error while skipping property " + inQuotes(e.properties.front().name) + " of element " +
                   inQuotes(e.name) + " " + std::to_string(whole + 1));
            return false;
        }
        m_in.seekg(here + static_cast<std::streamoff>(e.count * stride));
        currentProperty = e.properties.size();
        return true;
    }
    for (std::uint64_t i = 0; i < e.count; ++i) {
        if (!_element_begin(e))
            return false;
        for (const Property& p : e.properties) {
            if (!_property_begin(p))
                return false;
            if (!skipValue(p, binary)) {
                logErr("Ply: error while skipping property " + inQuotes(p.name) + " of element " + inQuotes(e.name) +
                       " " + std::to_string(i + 1));
                return false;
            }
            if (!_property_end())
                return false;
        }
        if (!_element_end())
            return false;
    }
    return true;
}

bool Ply::_skip_ASC(const Element& element) { return skipElement(element, false); }
bool Ply::_skip_BIN(const Element& element) { return skipElement(element, true); }
bool Ply::_skip_ASC(const Property& property) { return skipValue(property, false); }
bool Ply::_skip_BIN(const Property& property) { return skipValue(property, true); }

} // namespace ReMesh
