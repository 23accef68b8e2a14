#pragma once

// Small text helpers shared by the OBJ and STL readers: white space, numbers and UTF-8
// checks over raw byte ranges (no terminating NUL needed).

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string>

namespace Zenthor {
namespace Topology {
namespace TextScan {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline const char* SkipSpace(const char* p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
    return p;
}

inline const char* SkipWord(const char* p, const char* end) {
    while (p < end && !IsSpace(*p)) ++p;
    return p;
}

// Reads one float after optional white space; on failure `ok` is false and p is unchanged.
inline const char* ParseFloat(const char* p, const char* end, float& out, bool& ok) {
    const char* q = SkipSpace(p, end);
    if (q < end && *q == '+') ++q;
    auto result = std::from_chars(q, end, out, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Like scanf: beyond float range gives infinity (or a value near zero).
        char buffer[128];
        const size_t length = std::min<size_t>(static_cast<size_t>(result.ptr - q), sizeof buffer - 1);
        std::memcpy(buffer, q, length);
        buffer[length] = '\0';
        char* stop = nullptr;
        out = std::strtof(buffer, &stop);
        ok = true;
        return q + (stop - buffer);
    }
    if (result.ec != std::errc()) {
        ok = false;
        return p;
    }
    ok = true;
    return result.ptr;
}

// Reads up to `count` floats in a row, stopping at the first that does not parse (as
// "%f %f %f" does); returns how many were read. Missing values are left unchanged.
inline int ParseFloats(const char* p, const char* end, float* out, int count) {
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        p = ParseFloat(p, end, out[i], ok);
        if (!ok) return i;
    }
    return count;
}

// Up to `count` numbers in double precision, as ParseFloats reads them; returns how many.
inline int ParseDoubles(const char* p, const char* end, double* out, int count) {
    for (int i = 0; i < count; ++i) {
        const char* q = SkipSpace(p, end);
        if (q < end && *q == '+') ++q;
        auto result = std::from_chars(q, end, out[i], std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            char buffer[128];
            const size_t length = std::min<size_t>(static_cast<size_t>(result.ptr - q), sizeof buffer - 1);
            std::memcpy(buffer, q, length);
            buffer[length] = '\0';
            out[i] = std::strtod(buffer, nullptr);
        } else if (result.ec != std::errc()) {
            return i;
        }
        p = result.ptr;
    }
    return count;
}

// atoi over a range: optional white space and sign, then digits; saturates at the int32 range.
inline int32_t ParseInt(const char* p, const char* end) {
    p = SkipSpace(p, end);
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

// Strict UTF-8 to wide text (code points); false on malformed input.
inline bool Utf8ToWide(const std::string& text, std::wstring& out) {
    out.clear();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        uint32_t c = *p++;
        int extra = 0;
        uint32_t min = 0;
        if (c < 0x80) {
        } else if ((c & 0xE0) == 0xC0) { extra = 1; c &= 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; c &= 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; c &= 0x07; min = 0x10000; }
        else return false;
        if (end - p < extra) return false;
        for (int i = 0; i < extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        p += extra;
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(static_cast<wchar_t>(c));
    }
    return true;
}

// The length of a UTF-8 byte-order mark at the start of [p, end): 3 or 0.
inline size_t ByteOrderMark(const char* p, const char* end) {
    return end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
                   static_cast<unsigned char>(p[2]) == 0xBF
               ? 3
               : 0;
}

inline void Trim(std::string& s, const char* characters) {
    const size_t first = s.find_first_not_of(characters);
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s.erase(s.find_last_not_of(characters) + 1);
    s.erase(0, first);
}

}  // namespace TextScan
}  // namespace Topology
}  // namespace Zenthor
