#include "graphics/tools/Ply.h"

#include "topology/MappedFile.h"
#include "topology/PlyHeader.h"
#include "topology/PlyRecords.h"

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
    closeInput();
    m_ioFailed = false;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Reading

void Ply::closeInput()
{
    m_in.reset();
    m_at = 0;
}

bool Ply::open(const std::string& path)
{
    comments.clear();
    objInfo.clear();
    elements.clear();
    if (m_in) {
        logErr("Ply: can't open file " + inQuotes(path));
        return false;
    }
    std::unique_ptr<Zenthor::Topology::MappedFile> file(new Zenthor::Topology::MappedFile);
    if (!file->open(path)) {
        logErr("Ply: can't open file " + inQuotes(path));
        return false;
    }
    format = UnknownFormat;
    version = 0.0f;
    // The header by the shared rules, with this module's stricter forms: no byte-order mark,
    // elements declared once, list lengths of unsigned types.
    Zenthor::Topology::PlyLayout layout;
    Zenthor::Topology::PlyFault fault;
    const bool read = Zenthor::Topology::readPlyLayout(file->data(), file->size(), Zenthor::Topology::PlyRules::tools(),
                                                       layout, fault);
    // Words past "ply" or "end_header" are passed over; each such line is said as it is met.
    for (std::size_t i = 0; i < layout.garbage.size(); ++i)
        logErr("Ply: skipping garbage in header");
    if (!read) {
        (fault.kind == Zenthor::Topology::PlyFault::UnexpectedElementToken ? logOut : logErr)("Ply: " + fault.text());
        return false;
    }
    format = layout.format == Zenthor::Topology::PlyFormat::Ascii ? ASCII
             : layout.bigEndian()                                  ? BinaryBigEndian
                                                                   : BinaryLittleEndian;
    version = layout.version;
    comments = layout.comments;
    objInfo = layout.objInfo;
    const auto typeOf = [](Zenthor::Topology::PlyType type) { return static_cast<Type>(static_cast<int>(type) - 1); };
    for (const Zenthor::Topology::PlyElement& declared : layout.elements) {
        Element element(declared.name, declared.count);
        for (const Zenthor::Topology::PlyField& field : declared.fields)
            element.properties.push_back(field.list ? Property(field.name, typeOf(field.countType), typeOf(field.type))
                                                    : Property(field.name, typeOf(field.type)));
        elements.push_back(element);
    }
    currentElement = currentProperty = listValuesDone = listValueCount = 0;
    // The body follows the end line's newline.
    m_in = std::move(file);
    m_at = layout.body;
    return true;
}

std::vector<Ply::Element>::const_iterator Ply::find_element(const std::string& name) const
{
    for (auto it = elements.begin(); it != elements.end(); ++it)
        if (it->name == name)
            return it;
    return elements.end();
}

Zenthor::Topology::PlyCursor Ply::cursor(bool binary) const
{
    // Binary values are in the file's byte order, taken as the other order of this machine's
    // whenever the file's format is not the machine's.
    const bool nativeBig = nativeFormat == BinaryBigEndian;
    return Zenthor::Topology::PlyCursor(m_in->data(), m_in->size(), std::size_t(m_at), !binary,
                                        format == nativeFormat ? nativeBig : !nativeBig);
}

bool Ply::skipValue(const Property& p, bool binary)
{
    if (!m_in)
        return false;
    Zenthor::Topology::PlyCursor in = cursor(binary);
    Zenthor::Topology::PlyField field;
    field.list = p.type == List;
    field.type = static_cast<Zenthor::Topology::PlyType>((field.list ? p.valueType : p.type) + 1);
    field.countType = static_cast<Zenthor::Topology::PlyType>(p.countType + 1);
    if (field.type == Zenthor::Topology::PlyType::Unknown)
        return false;
    std::uint64_t n = 0;
    if (field.list) {
        Zenthor::Topology::PlyCursor count = in;
        if (!count.length(field.countType, n))
            return false;
    }
    if (!in.skip(field))
        return false;
    m_at = in.offset();
    listValueCount = listValuesDone = n;
    return true;
}

bool Ply::skipElement(const Element& element, bool binary)
{
    if (!m_in)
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
        const std::uint64_t room = m_in->size() - std::min<std::uint64_t>(m_at, m_in->size());
        if (stride == 0 || e.count > room / stride) {
            const std::uint64_t whole = stride ? room / stride : 0;
            logErr("Ply: error while skipping property " + inQuotes(e.properties.front().name) + " of element " +
                   inQuotes(e.name) + " " + std::to_string(whole + 1));
            return false;
        }
        m_at += e.count * stride;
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
