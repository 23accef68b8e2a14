#include "topology/PlyRecords.h"

#include "topology/ReadProgress.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Zenthor {
namespace Topology {

namespace {

bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

locale_t cLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Longest text value, in bytes.
const std::size_t kLongestWord = 126;

// The range of an integer type.
void rangeOf(PlyType type, long long& low, long long& high)
{
    switch (type) {
    case PlyType::Char: low = -128; high = 127; break;
    case PlyType::UChar: low = 0; high = 255; break;
    case PlyType::Short: low = -32768; high = 32767; break;
    case PlyType::UShort: low = 0; high = 65535; break;
    case PlyType::Int: low = -2147483648LL; high = 2147483647LL; break;
    default: low = 0; high = 4294967295LL; break;
    }
}

// A whole number in text: a sign and at most 19 digits.
bool wholeNumber(const std::string& word, long long& value)
{
    std::size_t at = word.empty() || (word[0] != '-' && word[0] != '+') ? 0 : 1;
    if (at == word.size() || word.size() - at > 19) return false;
    long long v = 0;
    for (std::size_t i = at; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        v = v * 10 + (word[i] - '0');
    }
    value = word[0] == '-' ? -v : v;
    return true;
}

// A plain decimal number in text, finite in double precision.
bool decimalNumber(const std::string& word)
{
    if (word.empty() || word.find_first_not_of("+-.0123456789eE") != std::string::npos) return false;
    char* end = nullptr;
    const double value = ::strtod_l(word.c_str(), &end, cLocale());
    return end != word.c_str() && *end == '\0' && std::isfinite(value);
}

} // namespace

PlyCursor::PlyCursor(const unsigned char* data, std::size_t size, std::size_t at, const PlyLayout& layout)
    : PlyCursor(data, size, at, !layout.binary(), layout.bigEndian())
{
}

PlyCursor::PlyCursor(const unsigned char* data, std::size_t size, std::size_t at, bool text, bool bigEndian)
    : m_data(data), m_size(size), m_at(std::min(at, size)), m_text(text), m_bigEndian(bigEndian)
{
}

bool PlyCursor::fail(PlyFault::Kind kind)
{
    m_fault.kind = kind;
    m_fault.token = m_word;
    return false;
}

bool PlyCursor::nextWord()
{
    while (m_at < m_size && isSpace(m_data[m_at])) ++m_at;
    const std::size_t start = m_at;
    while (m_at < m_size && !isSpace(m_data[m_at])) {
        if (m_at - start == kLongestWord) return fail(PlyFault::TooLong);
        ++m_at;
    }
    m_word.assign(reinterpret_cast<const char*>(m_data) + start, m_at - start);
    return !m_word.empty() || fail(PlyFault::EndsEarly);
}

bool PlyCursor::value(PlyType type, double& value)
{
    if (!m_text) {
        const std::size_t bytes = std::size_t(plyTypeSize(type));
        if (left() < bytes) return fail(PlyFault::EndsEarly);
        value = plyLoadValue(m_data + m_at, type, m_bigEndian);
        m_at += bytes;
        return true;
    }
    if (!nextWord()) return false;
    if (plyTypeFloat(type)) {
        if (!decimalNumber(m_word)) return fail(PlyFault::NotANumber);
        value = type == PlyType::Float ? double(::strtof_l(m_word.c_str(), nullptr, cLocale()))
                                       : ::strtod_l(m_word.c_str(), nullptr, cLocale());
        return true;
    }
    long long number = 0, low = 0, high = 0;
    rangeOf(type, low, high);
    if (!wholeNumber(m_word, number) || number < low || number > high) return fail(PlyFault::NotANumber);
    value = double(number);
    return true;
}

bool PlyCursor::length(PlyType type, std::uint64_t& count)
{
    if (!m_text) {
        const int bytes = plyTypeSize(type);
        if (left() < std::size_t(bytes)) return fail(PlyFault::EndsEarly);
        const std::uint64_t bits = plyLoadBits(m_data + m_at, bytes, m_bigEndian);
        m_at += std::size_t(bytes);
        if (plyTypeSigned(type) && (bits >> (bytes * 8 - 1)) != 0) return fail(PlyFault::NegativeLength);
        count = bits;
        return true;
    }
    if (!nextWord()) return false;
    long long number = 0, low = 0, high = 0;
    rangeOf(type, low, high);
    if (!wholeNumber(m_word, number) || number < 0 || number > high) return fail(PlyFault::NotACount);
    count = std::uint64_t(number);
    return true;
}

bool PlyCursor::skipBytes(std::size_t bytes)
{
    if (left() < bytes) return fail(PlyFault::EndsEarly);
    m_at += bytes;
    return true;
}

bool PlyCursor::skip(const PlyField& field)
{
    double value = 0;
    if (!field.list) return this->value(field.type, value);
    std::uint64_t count = 0;
    if (!length(field.countType, count)) return false;
    if (!m_text) {
        if (count > left() / std::size_t(field.size())) return fail(PlyFault::EndsEarly);
        m_at += std::size_t(count) * std::size_t(field.size());
        return true;
    }
    for (std::uint64_t k = 0; k < count; ++k) {
        if (!this->value(field.type, value)) return false;
    }
    return true;
}

namespace {

// 255 times a float colour, truncated; a product out of the range of int (or not a number)
// gives the lowest int, as the processor's conversion does.
int colourOf(float value)
{
    const float scaled = value * 255.0f;
    return scaled >= -2147483648.0f && scaled < 2147483648.0f ? static_cast<int>(scaled)
                                                              : std::numeric_limits<int>::min();
}

// A vertex value where its role puts it.
void takeVertexValue(const PlyField& field, double value, PlyVertexValues& v)
{
    const PlyRole role = field.role;
    if (role >= PlyRole::X && role <= PlyRole::V) {
        if (role <= PlyRole::Z) v.point[int(role) - int(PlyRole::X)] = value;
        else if (role <= PlyRole::NZ) v.normal[int(role) - int(PlyRole::NX)] = value;
        else v.texcoord[int(role) - int(PlyRole::U)] = value;
    } else if (role >= PlyRole::Red && role <= PlyRole::Alpha) {
        v.colour[int(role) - int(PlyRole::Red)] =
            plyTypeFloat(field.type) ? colourOf(float(value)) : int(std::uint32_t(std::int64_t(value)));
    }
}

const PlyVertexValues kNoVertexValues = {{0, 0, 0}, {0, 0, 0}, {0, 0}, {0, 0, 0, 255}};

// The bytes of the smallest binary record of an element: its scalars and list lengths.
std::size_t smallestRecord(const PlyElement& element)
{
    std::size_t bytes = 0;
    for (const PlyField& field : element.fields) bytes += std::size_t(plyTypeSize(field.list ? field.countType : field.type));
    return bytes;
}

class RecordWalk {
public:
    RecordWalk(const unsigned char* data, std::size_t size, const PlyLayout& layout, PlyRecordSink& sink, ReadProgress* progress)
        : m_data(data), m_size(size), m_layout(layout), m_sink(sink), m_progress(progress),
          m_in(data, size, layout.body, layout)
    {
    }

    bool walk(PlyFault& fault, std::size_t* end)
    {
        Advance(m_progress, m_layout.body);
        for (const PlyElement& element : m_layout.elements) {
            const std::size_t before = m_in.offset();
            if (!this->element(element)) {
                fault = m_fault ? m_fault : m_in.fault();
                return false;
            }
            Advance(m_progress, m_in.offset() - before);
        }
        if (end) *end = m_in.offset();
        return true;
    }

private:
    bool fail(PlyFault::Kind kind)
    {
        m_fault.kind = kind;
        return false;
    }

    bool element(const PlyElement& element)
    {
        const bool text = m_in.text();
        // Each text value takes two bytes at least, a word and a space.
        const std::size_t smallest = text ? std::max<std::size_t>(element.fields.size(), 1) * 2 : smallestRecord(element);
        if (smallest != 0 && element.count > m_in.left() / smallest + (text ? 1 : 0)) return fail(PlyFault::EndsEarly);
        const std::size_t fixed = element.recordSize();
        if (!text && fixed != 0 && (element.use != PlyElement::Use::Vertices || !m_sink.takesVertices()))
            return m_in.skipBytes(std::size_t(element.count) * fixed);
        if (!text && fixed != 0 && element.use == PlyElement::Use::Vertices && element.count <= m_in.left() / fixed
            && m_sink.vertices(m_data + m_in.offset(), element.count, element, m_layout.bigEndian()))
            return m_in.skipBytes(std::size_t(element.count) * fixed);
        PlyTriangleRecord triangle;
        if (!text && element.use == PlyElement::Use::Faces && plyTriangleRecord(m_layout, element, triangle)
            && element.count <= m_in.left() / triangle.size()
            && m_sink.triangles(m_data + m_in.offset(), element.count, triangle))
            return m_in.skipBytes(std::size_t(element.count) * triangle.size());
        for (std::uint64_t item = 0; item < element.count; ++item) {
            if (!record(element)) return false;
        }
        return true;
    }

    bool record(const PlyElement& element)
    {
        PlyVertexValues v = kNoVertexValues;
        bool corners = false, textured = false;
        for (const PlyField& field : element.fields) {
            if (!field.list) {
                double value = 0;
                if (!m_in.value(field.type, value)) return false;
                if (element.use == PlyElement::Use::Vertices && !vertexValue(field, value, v)) return false;
                continue;
            }
            std::uint64_t count = 0;
            if (!m_in.length(field.countType, count)) return false;
            // Every item takes a byte at least (two in text): a count the rest cannot hold ends early.
            if (count > m_in.left() / (m_in.text() ? 2 : std::size_t(field.size())) + (m_in.text() ? 1 : 0))
                return fail(PlyFault::EndsEarly);
            if (field.emptyList && (count != 0 || (!m_in.text() && plyTypeSize(field.countType) != field.size())))
                return fail(PlyFault::ListHoldsValues);
            if (field.role == PlyRole::Corners) {
                m_corners.resize(std::size_t(count));
                for (std::int64_t& corner : m_corners) {
                    double value = 0;
                    if (!m_in.value(field.type, value)) return false;
                    corner = std::int64_t(value);
                }
                corners = true;
            } else if (field.role == PlyRole::CornerTexcoords) {
                m_texcoords.resize(std::size_t(count));
                for (float& uv : m_texcoords) {
                    double value = 0;
                    if (!m_in.value(field.type, value)) return false;
                    uv = float(value);
                }
                textured = true;
            } else {
                double value = 0;
                for (std::uint64_t k = 0; k < count; ++k) {
                    if (!m_in.value(field.type, value)) return false;
                }
            }
        }
        if (element.use == PlyElement::Use::Vertices) m_sink.vertex(v);
        if (element.use == PlyElement::Use::Faces && corners) m_sink.face(m_corners, textured ? &m_texcoords : nullptr);
        return true;
    }

    bool vertexValue(const PlyField& field, double value, PlyVertexValues& v)
    {
        // A text value beyond single precision is refused; a binary one is judged once read.
        if (m_in.text() && field.role >= PlyRole::X && field.role <= PlyRole::V
            && std::isinf(field.type == PlyType::Float ? value : double(float(value))))
            return fail(PlyFault::BeyondSinglePrecision);
        takeVertexValue(field, value, v);
        return true;
    }

    const unsigned char* m_data;
    std::size_t m_size;
    const PlyLayout& m_layout;
    PlyRecordSink& m_sink;
    ReadProgress* m_progress;
    PlyCursor m_in;
    PlyFault m_fault;
    std::vector<std::int64_t> m_corners;
    std::vector<float> m_texcoords;
};

} // namespace

void plyVertexRecord(const unsigned char* record, const PlyElement& element, bool bigEndian, PlyVertexValues& v)
{
    v = kNoVertexValues;
    for (const PlyField& field : element.fields) {
        takeVertexValue(field, plyLoadValue(record, field.type, bigEndian), v);
        record += field.size();
    }
}

bool walkPlyRecords(const unsigned char* data, std::size_t size, const PlyLayout& layout, PlyRecordSink& sink,
                    PlyFault& fault, std::size_t* end, ReadProgress* progress)
{
    fault = PlyFault();
    return RecordWalk(data, size, layout, sink, progress).walk(fault, end);
}

std::uint64_t plyTrailingFaces(const unsigned char* data, std::size_t size, std::size_t at, const PlyLayout& layout)
{
    if (layout.faceElement < 0 || std::size_t(layout.faceElement) + 1 != layout.elements.size()) return 0;
    const PlyElement& element = layout.elements.back();
    PlyCursor in(data, size, at, layout);
    std::uint64_t faces = 0;
    // Text ends where only white space is left.
    const auto atEnd = [&]() {
        std::size_t p = in.offset();
        while (in.text() && p < size && isSpace(data[p])) ++p;
        return p >= size;
    };
    while (!atEnd()) {
        bool face = false;
        for (const PlyField& field : element.fields) {
            double value = 0;
            if (!field.list) {
                if (!in.value(field.type, value)) return faces;
                continue;
            }
            std::uint64_t count = 0;
            if (!in.length(field.countType, count)) return faces;
            if (count > in.left() / (in.text() ? 2 : std::size_t(field.size())) + (in.text() ? 1 : 0)) return faces;
            if (field.role == PlyRole::Corners ? count < 3 : field.emptyList && count != 0) return faces;
            for (std::uint64_t k = 0; k < count; ++k) {
                if (!in.value(field.type, value)) return faces;
                if (field.role == PlyRole::Corners && (value < 0 || value >= double(layout.vertices))) return faces;
            }
            face = face || field.role == PlyRole::Corners;
        }
        if (!face) return faces;
        ++faces;
    }
    return faces;
}

bool plyTriangleRecord(const PlyLayout& layout, const PlyElement& element, PlyTriangleRecord& record)
{
    if (element.fields.size() != 1 || element.fields[0].role != PlyRole::Corners || plyTypeFloat(element.fields[0].type))
        return false;
    const PlyField& corners = element.fields[0];
    record.countSize = plyTypeSize(corners.countType);
    record.countSigned = plyTypeSigned(corners.countType);
    record.indexSize = corners.size();
    record.indexSigned = plyTypeSigned(corners.type);
    record.bigEndian = layout.bigEndian();
    return true;
}

} // namespace Topology
} // namespace Zenthor
