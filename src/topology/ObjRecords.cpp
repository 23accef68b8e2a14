#include "topology/ObjRecords.h"
#include "topology/TextScan.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace Zenthor {
namespace Topology {

using namespace TextScan;

namespace {

// The lines of the text, each without its surrounding white space.
class ObjLines {
public:
    ObjLines(const char* data, std::size_t size) : m_at(data), m_end(data + size) {}
    bool next(const char*& b, const char*& e)
    {
        if (m_at >= m_end)
            return false;
        const char* nl = static_cast<const char*>(std::memchr(m_at, '\n', std::size_t(m_end - m_at)));
        const char* lineEnd = nl ? nl : m_end;
        b = SkipSpace(m_at, lineEnd);
        e = lineEnd;
        while (e > b && IsSpace(e[-1])) --e;
        m_at = nl ? nl + 1 : m_end;
        return true;
    }

private:
    const char* m_at;
    const char* m_end;
};

// The next word of [p, e); false at the end.
bool word(const char*& p, const char* e, const char*& wb, const char*& we)
{
    p = SkipSpace(p, e);
    if (p == e)
        return false;
    wb = p;
    p = SkipWord(p, e);
    we = p;
    return true;
}

bool keywordIs(const char* b, const char* e, const char* keyword)
{
    const std::size_t length = std::strlen(keyword);
    return std::size_t(e - b) == length && std::memcmp(b, keyword, length) == 0;
}

enum class ObjRead { Ok, Unread, Beyond };

// `count` whole numbers after the keyword, as a stream reads them: no names ("inf", "nan").
ObjRead numbers(const char*& p, const char* e, float* out, int count)
{
    for (int k = 0; k < count; ++k) {
        const char *b = nullptr, *we = nullptr;
        if (!word(p, e, b, we))
            return ObjRead::Unread;
        bool ok = false;
        const char* after = ParseFloat(b, we, out[k], ok);
        const char* lead = *b == '+' || *b == '-' ? b + 1 : b;
        if (!ok || after != we || std::isalpha(static_cast<unsigned char>(*lead)))
            return ObjRead::Unread;
        if (!std::isfinite(out[k]))
            return ObjRead::Beyond;
    }
    return ObjRead::Ok;
}

// One index of a corner: a whole signed number.
bool index(const char* b, const char* e, std::int64_t& out)
{
    bool negative = false;
    if (b < e && (*b == '-' || *b == '+'))
        negative = *b++ == '-';
    if (b == e)
        return false;
    std::int64_t value = 0;
    for (; b < e; ++b) {
        if (*b < '0' || *b > '9')
            return false;
        value = value * 10 + (*b - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return false;
    }
    out = negative ? -value : value;
    return true;
}

bool objFail(std::string* failure, const std::string& why)
{
    if (failure)
        *failure = why;
    return false;
}

} // namespace

bool walkObjRecords(const char* data, std::size_t size, ObjRecordSink& sink, std::string* failure)
{
    if (!data)
        return objFail(failure, "the file cannot be read");
    const char *b = nullptr, *e = nullptr, *kb = nullptr, *ke = nullptr;
    std::int64_t positions = 0, texcoords = 0, normals = 0;
    auto fault = [&](ObjRead read, const char* what) {
        return objFail(failure, std::string("an OBJ ") + what +
                                 (read == ObjRead::Beyond ? " lies beyond single precision" : " does not read"));
    };
    // Every record but the faces first: faces may name records written after them.
    ObjLines lines(data, size);
    while (lines.next(b, e)) {
        if (b == e || *b == '#')
            continue;
        const char* p = b;
        word(p, e, kb, ke);
        if (keywordIs(kb, ke, "v")) {
            float point[3], colour[3];
            const ObjRead read = numbers(p, e, point, 3);
            if (read != ObjRead::Ok)
                return fault(read, "position");
            const bool coloured = numbers(p, e, colour, 3) == ObjRead::Ok;
            sink.vertex(point, coloured ? colour : nullptr);
            ++positions;
        } else if (keywordIs(kb, ke, "vt")) {
            float uv[2];
            const ObjRead read = numbers(p, e, uv, 2);
            if (read != ObjRead::Ok)
                return fault(read, "texture coordinate");
            sink.texcoord(uv);
            ++texcoords;
        } else if (keywordIs(kb, ke, "vn")) {
            float normal[3];
            const ObjRead read = numbers(p, e, normal, 3);
            if (read != ObjRead::Ok)
                return fault(read, "normal");
            sink.normal(normal);
            ++normals;
        } else if (keywordIs(kb, ke, "vc")) {
            float rgb[3];
            const ObjRead read = numbers(p, e, rgb, 3);
            if (read != ObjRead::Ok)
                return fault(read, "colour");
            sink.colour(rgb);
        }
    }
    // The faces, with negative indices counted back from the records before each.
    std::int64_t seen[3] = {0, 0, 0};
    const std::int64_t totals[3] = {positions, texcoords, normals};
    std::vector<ObjCorner> corners;
    ObjLines faces(data, size);
    while (faces.next(b, e)) {
        if (b == e || *b == '#')
            continue;
        const char* p = b;
        word(p, e, kb, ke);
        if (keywordIs(kb, ke, "v")) {
            ++seen[0];
        } else if (keywordIs(kb, ke, "vt")) {
            ++seen[1];
        } else if (keywordIs(kb, ke, "vn")) {
            ++seen[2];
        } else if (keywordIs(kb, ke, "f")) {
            corners.clear();
            const char *wb = nullptr, *we = nullptr;
            // A comment may end the line.
            while (word(p, e, wb, we) && *wb != '#') {
                // Up to three parts split by '/'; an empty part names nothing.
                ObjCorner corner;
                std::int64_t parts[3] = {0, 0, 0};
                bool named[3] = {false, false, false};
                int part = 0;
                for (const char* q = wb; part < 3; ++part) {
                    const char* slash = static_cast<const char*>(std::memchr(q, '/', std::size_t(we - q)));
                    const char* partEnd = slash ? slash : we;
                    if (partEnd > q) {
                        if (!index(q, partEnd, parts[part]))
                            return objFail(failure, "an OBJ face corner does not read");
                        named[part] = true;
                    }
                    if (!slash)
                        break;
                    q = slash + 1;
                    if (part == 2)
                        return objFail(failure, "an OBJ face corner does not read");
                }
                if (!named[0])
                    return objFail(failure, "an OBJ face corner does not read");
                std::int64_t resolved[3] = {-1, -1, -1};
                for (int k = 0; k < 3; ++k) {
                    if (!named[k])
                        continue;
                    const std::int64_t value = parts[k] < 0 ? seen[k] + parts[k] : parts[k] - 1;
                    if (value < 0 || value >= totals[k])
                        return objFail(failure, "a face names a record the file does not hold");
                    resolved[k] = value;
                }
                corner.vertex = std::uint32_t(resolved[0]);
                corner.texcoord = resolved[1];
                corner.normal = resolved[2];
                corners.push_back(corner);
            }
            sink.face(corners);
        }
    }
    return true;
}

} // namespace Topology
} // namespace Zenthor
