#include "topology/OffRecords.h"
#include "topology/TextScan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Zenthor {
namespace Topology {

using namespace TextScan;

namespace {

// Words of OFF text: white space and comments (from "#" to the end of the line) between them.
class OffText {
public:
    OffText(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    // The next word anywhere after the cursor; false at the end of the text.
    bool word(const char*& b, const char*& e)
    {
        for (;;) {
            m_at = SkipSpace(m_at, m_end);
            if (m_at < m_end && *m_at == '#') {
                m_at = lineEnd(m_at);
                continue;
            }
            break;
        }
        if (m_at == m_end)
            return false;
        b = m_at;
        while (m_at < m_end && !IsSpace(*m_at) && *m_at != '#') ++m_at;
        e = m_at;
        return true;
    }
    // The words of the rest of the current line, at most `capacity` kept; the cursor moves to
    // the next line. Returns how many there are.
    std::size_t restOfLine(const char* (*words)[2], std::size_t capacity)
    {
        const char* stop = lineEnd(m_at);
        const char* hash = static_cast<const char*>(std::memchr(m_at, '#', std::size_t(stop - m_at)));
        const char* last = hash ? hash : stop;
        std::size_t count = 0;
        for (const char* p = SkipSpace(m_at, last); p < last; p = SkipSpace(p, last)) {
            const char* e = SkipWord(p, last);
            if (count < capacity) {
                words[count][0] = p;
                words[count][1] = e;
            }
            ++count;
            p = e;
        }
        m_at = stop < m_end ? stop + 1 : stop;
        return count;
    }
    // Whether a word remains on the current line.
    bool wordOnLine() const
    {
        for (const char* p = m_at; p < m_end && *p != '\n'; ++p) {
            if (*p == '#')
                return false;
            if (!IsSpace(*p))
                return true;
        }
        return false;
    }
    std::size_t left() const { return std::size_t(m_end - m_at); }

private:
    const char* lineEnd(const char* p) const
    {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(m_end - p)));
        return nl ? nl : m_end;
    }

    const char* m_at;
    const char* m_end;
};

enum class Read { Ok, Unread, Beyond };

// A whole word as a float, as a stream reads it: no names ("inf", "nan"), nothing after it.
Read toFloat(const char* b, const char* e, float& out)
{
    bool ok = false;
    const char* after = ParseFloat(b, e, out, ok);
    if (!ok || after != e || std::isalpha(static_cast<unsigned char>(*(*b == '+' || *b == '-' ? b + 1 : b))))
        return Read::Unread;
    return std::isfinite(out) ? Read::Ok : Read::Beyond;
}

// A whole word as an unsigned 32-bit number; `negative` tells a minus sign before digits.
bool toUnsigned(const char* b, const char* e, std::uint32_t& out, bool* negative = nullptr)
{
    const bool minus = b < e && *b == '-';
    if (negative)
        *negative = minus;
    if (b < e && (*b == '+' || *b == '-'))
        ++b;
    if (b == e)
        return false;
    std::uint64_t value = 0;
    for (const char* p = b; p < e; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + std::uint64_t(*p - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    out = std::uint32_t(value);
    return !minus;
}

bool toInt(const char* b, const char* e, int& out)
{
    const char* digits = b < e && *b == '+' ? b + 1 : b;
    const auto result = std::from_chars(digits, e, out);
    return digits < e && result.ec == std::errc() && result.ptr == e && !(digits != b && *digits == '-');
}

bool fail(std::string* failure, const std::string& why)
{
    if (failure)
        *failure = why;
    return false;
}

// Little-endian 32-bit words from the bytes after the head line.
class OffWords {
public:
    OffWords(const char* begin, const char* end) : m_at(begin), m_end(end) {}
    bool next(std::uint32_t& out)
    {
        if (m_end - m_at < 4)
            return false;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(m_at);
        out = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        m_at += 4;
        return true;
    }
    bool next(float& out)
    {
        std::uint32_t bits = 0;
        if (!next(bits))
            return false;
        std::memcpy(&out, &bits, 4);
        return true;
    }
    std::size_t words() const { return std::size_t(m_end - m_at) / 4; }

private:
    const char* m_at;
    const char* m_end;
};

// Binary records as the library's reader takes them for the half-edge read: the three counts,
// per vertex its position, normal, colour (three integers) and texture coordinate as the head
// names them, per face its corner count and corners, and no face colour.
bool walkBinary(const OffHead& head, const char* begin, const char* end, PlyRecordSink& sink, std::string* failure)
{
    OffWords words(begin, end);
    std::uint32_t vertices = 0, faces = 0, edges = 0;
    if (!words.next(vertices) || !words.next(faces) || !words.next(edges))
        return fail(failure, "the OFF counts do not read");
    const std::size_t perVertex = 3 + (head.normals ? 3 : 0) + (head.colours ? 3 : 0) + (head.texcoords ? 2 : 0);
    if (std::uint64_t(vertices) * perVertex > words.words())
        return fail(failure, "the file ends before its " + std::to_string(vertices) + " vertices");
    PlyRecordFields fields;
    fields.normals = head.normals;
    fields.texcoords = head.texcoords;
    fields.colours = head.colours;
    sink.begin(fields, vertices, std::uint32_t(std::min<std::size_t>(faces, (words.words() - vertices * perVertex) / 2 + 1)));
    for (std::uint32_t v = 0; v < vertices; ++v) {
        PlyVertexValues values{};
        values.colour[3] = 255;
        for (float& c : values.point) words.next(c);
        if (head.normals)
            for (float& c : values.normal) words.next(c);
        if (head.colours)
            for (int k = 0; k < 3; ++k) {
                std::uint32_t c = 0;
                words.next(c);
                values.colour[k] = int(c & 0xFF);
            }
        if (head.texcoords)
            for (float& c : values.texcoord) words.next(c);
        sink.vertex(values);
    }
    const std::string shortFaces = "the file ends before its " + std::to_string(faces) + " faces";
    std::vector<std::uint32_t> corners;
    for (std::uint32_t f = 0; f < faces; ++f) {
        std::uint32_t count = 0;
        if (!words.next(count) || count > words.words())
            return fail(failure, shortFaces);
        corners.resize(count);
        for (std::uint32_t& corner : corners) {
            words.next(corner);
            if (corner >= vertices)
                return fail(failure, "a face names a vertex the file does not hold");
        }
        sink.face(corners);
    }
    return true;
}

} // namespace

OffHead readOffHead(const char* data, std::size_t size)
{
    OffHead head;
    if (!data)
        return head;
    const char* end = data + size;
    const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
    const char* lineEnd = nl ? nl : end;
    head.body = nl ? std::size_t(nl - data) + 1 : size;
    // The bytes of the line and its line feed, as a line read of the stream counts them.
    std::size_t remaining = std::size_t(lineEnd - data) + (nl ? 1 : 0);
    const char* p = data;
    auto take = [&](const char* word, std::size_t length) {
        if (remaining < length || std::memcmp(p, word, length) != 0)
            return false;
        p += length;
        remaining -= length;
        return true;
    };
    head.texcoords = remaining > 1 && take("ST", 2);
    head.colours = remaining > 0 && take("C", 1);
    head.normals = remaining > 0 && take("N", 1);
    const bool fourth = remaining > 0 && take("4", 1);
    const bool homogeneous = remaining > 0 && take("n", 1);
    if (remaining < 3 || std::memcmp(p, "OFF", 3) != 0 || fourth || homogeneous)
        return head;
    // One byte after the keyword, then "BINARY".
    remaining = remaining >= 4 ? remaining - 4 : 0;
    head.binary = remaining >= 6 && std::memcmp(p + 4, "BINARY", 6) == 0;
    head.valid = true;
    return head;
}

bool walkOffRecords(const char* data, std::size_t size, PlyRecordSink& sink, std::string* failure)
{
    const OffHead head = readOffHead(data, size);
    if (!head.valid)
        return fail(failure, "the file does not start with an OFF line");
    if (head.binary)
        return walkBinary(head, data + head.body, data + size, sink, failure);
    OffText text(data + head.body, data + size);
    const char *b = nullptr, *e = nullptr;
    std::uint32_t vertices = 0, faces = 0, edges = 0;
    if (!text.word(b, e) || !toUnsigned(b, e, vertices) || !text.word(b, e) || !toUnsigned(b, e, faces))
        return fail(failure, "the OFF counts do not read");
    // The edge count, where the line gives one, is not used.
    if (text.wordOnLine() && (!text.word(b, e) || !toUnsigned(b, e, edges)))
        return fail(failure, "the OFF counts do not read");
    PlyRecordFields fields;
    fields.normals = head.normals;
    fields.texcoords = head.texcoords;
    fields.colours = head.colours;
    // A vertex takes at least six bytes and a face two: counts beyond those are not reserved.
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max() / 3;
    sink.begin(fields, std::uint32_t(std::min<std::size_t>({vertices, text.left() / 6 + 1, most})),
               std::uint32_t(std::min<std::size_t>({faces, text.left() / 2 + 1, most})));
    auto numbers = [&](float* out, int count) -> Read {
        for (int k = 0; k < count; ++k) {
            if (!text.word(b, e))
                return Read::Unread;
            const Read read = toFloat(b, e, out[k]);
            if (read != Read::Ok)
                return read;
        }
        return Read::Ok;
    };
    auto numberFault = [&](Read read) {
        return fail(failure, read == Read::Beyond ? "an OFF number lies beyond single precision"
                                                  : "an OFF number does not read");
    };
    const std::string shortVertices = "the file ends before its " + std::to_string(vertices) + " vertices";
    const char* rest[8][2];
    for (std::uint32_t v = 0; v < vertices; ++v) {
        PlyVertexValues values{};
        values.colour[3] = 255;
        if (text.left() == 0)
            return fail(failure, shortVertices);
        Read read = numbers(values.point, 3);
        if (read == Read::Ok && head.normals)
            read = numbers(values.normal, 3);
        if (read != Read::Ok)
            return text.left() == 0 ? fail(failure, shortVertices) : numberFault(read);
        // The rest of the line: a colour of 1 to 4 words, then the texture coordinate.
        const std::size_t count = text.restOfLine(rest, 8);
        const std::size_t colour = count >= (head.texcoords ? 2u : 0u) ? count - (head.texcoords ? 2u : 0u) : 99;
        std::size_t used = 0;
        if (head.colours && colour >= 1 && colour <= 4) {
            used = colour;
            if (colour >= 3) {
                const bool fractions = std::memchr(rest[0][0], '.', std::size_t(rest[0][1] - rest[0][0])) != nullptr;
                for (std::size_t k = 0; k < colour; ++k) {
                    if (fractions) {
                        float value = 0.0f;
                        if ((read = toFloat(rest[k][0], rest[k][1], value)) != Read::Ok)
                            return numberFault(read);
                        const float scaled = std::max(-2147483648.0f, std::min(value * 255.0f + 0.5f, 2147483520.0f));
                        values.colour[k] = int(scaled);
                    } else if (!toInt(rest[k][0], rest[k][1], values.colour[k])) {
                        return numberFault(Read::Unread);
                    }
                }
            }
        }
        if (head.texcoords) {
            if (count < used + 2)
                return fail(failure, "an OFF vertex line ends before its texture coordinate");
            for (int k = 0; k < 2; ++k)
                if ((read = toFloat(rest[used + k][0], rest[used + k][1], values.texcoord[k])) != Read::Ok)
                    return numberFault(read);
        }
        sink.vertex(values);
    }
    const std::string shortFaces = "the file ends before its " + std::to_string(faces) + " faces";
    std::vector<std::uint32_t> corners;
    for (std::uint32_t f = 0; f < faces; ++f) {
        std::uint32_t count = 0;
        if (!text.word(b, e))
            return fail(failure, shortFaces);
        if (!toUnsigned(b, e, count))
            return fail(failure, "an OFF face's corner count does not read");
        corners.clear();
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t corner = 0;
            bool negative = false;
            if (!text.word(b, e))
                return fail(failure, shortFaces);
            const bool read = toUnsigned(b, e, corner, &negative);
            if (!read && !negative)
                return fail(failure, "an OFF face's corner does not read");
            if (!read || corner >= vertices)
                return fail(failure, "a face names a vertex the file does not hold");
            corners.push_back(corner);
        }
        // A face's colour, the rest of its line, is not kept.
        text.restOfLine(rest, 0);
        sink.face(corners);
    }
    return true;
}

} // namespace Topology
} // namespace Zenthor
