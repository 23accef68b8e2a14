#include "photoscene/CxmlText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace CxmlText {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsXmlChar(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::wstring FromUtf16(const char16_t* text, std::size_t length) {
  std::wstring out;
  if (!text) return out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

void AssignFromUtf16(std::wstring& out, const char16_t* text, std::size_t length) {
  // Reused strings mostly get text of the length they already hold: resize only on a change,
  // then widen in one pass and fall back to pairing surrogates only when there is one.
  if (out.size() != length) out.resize(length);
  if (length == 0) return;
  wchar_t* target = &out[0];
  unsigned surrogate = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    surrogate |= (c & 0xF800u) == 0xD800u;
    target[i] = static_cast<wchar_t>(c);
  }
  if (!surrogate) return;
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
        ++i;
      } else {
        c = kReplacement;
      }
    }
    target[n++] = static_cast<wchar_t>(c);
  }
  out.resize(n);
}

std::wstring FromUtf16(const char16_t* text) {
  if (!text) return std::wstring();
  std::size_t length = 0;
  while (text[length]) ++length;
  return FromUtf16(text, length);
}

std::u16string ToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    char32_t c = static_cast<char32_t>(w);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

void AppendUtf8(std::string& out, const wchar_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if (c < 0x80) {
      if (c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D) out.push_back(static_cast<char>(c));
      continue;
    }
    if (!IsXmlChar(c)) {
      if (c == 0xFFFE || c == 0xFFFF) continue;
      c = kReplacement;
    }
    AppendCodePoint(out, c);
  }
}

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(out, text.data(), text.size());
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((b & 0xE0) == 0xC0) { extra = 1; c = b & 0x1F; minimum = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; minimum = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; c = b & 0x07; minimum = 0x10000; }
    else { out.push_back(static_cast<wchar_t>(kReplacement)); ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += extra + 1;
  }
  return out;
}

void AppendEscapedAttribute(std::wstring& out, const std::wstring& value) {
  for (wchar_t c : value) {
    switch (c) {
      case L'"': out += L"&quot;"; break;
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'\t': out += L"&#9;"; break;
      case L'\n': out += L"&#10;"; break;
      case L'\r': out += L"&#13;"; break;
      default: out.push_back(c); break;
    }
  }
}

void AppendEscapedText(std::wstring& out, const std::wstring& value) {
  const std::size_t n = value.size();
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t c = value[i];
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'\r': out += L"&#13;"; break;
      case L'>':
        if (i >= 2 && value[i - 1] == L']' && value[i - 2] == L']') out += L"&gt;";
        else out.push_back(c);
        break;
      default: out.push_back(c); break;
    }
  }
}

std::size_t FormatDouble(char* buffer, std::size_t size, double value) {
  if (std::isnan(value)) {
    std::memcpy(buffer, "nan", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value < 0) { std::memcpy(buffer, "-inf", 4); return 4; }
    std::memcpy(buffer, "inf", 3);
    return 3;
  }
  auto result = std::to_chars(buffer, buffer + size, value);
  return static_cast<std::size_t>(result.ptr - buffer);
}

namespace {

// Plain decimals ("-12.345", up to 19 digits in all) whose digits fit in 53 bits and whose
// fraction has at most 22 digits: the digits and the power of ten are then both exact
// doubles, so one division gives the correctly rounded value, the same one strtod gives.
// False for anything else, which the general reader then takes.
template <class Ch>
bool ParsePlainDecimal(const Ch* p, const Ch* end, double& value) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p < end && *p == Ch('-');
  if (negative) ++p;
  std::uint64_t digits = 0;
  int count = 0;
  const Ch* start = p;
  while (p < end && *p >= Ch('0') && *p <= Ch('9')) {
    digits = digits * 10u + static_cast<std::uint64_t>(*p - Ch('0'));
    ++p;
    ++count;
  }
  if (p == start) return false;
  int fraction = 0;
  if (p < end && *p == Ch('.')) {
    ++p;
    while (p < end && *p >= Ch('0') && *p <= Ch('9')) {
      digits = digits * 10u + static_cast<std::uint64_t>(*p - Ch('0'));
      ++p;
      ++count;
      ++fraction;
    }
  }
  if (p != end || count > 19 || fraction > 22 || digits > (std::uint64_t(1) << 53)) return false;
  const double magnitude = static_cast<double>(digits) / kPowers[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

// strtod semantics in the C locale, fast for plain decimal numbers.
double ParseNarrow(const char* begin, const char* end) {
  const char* p = begin;
  if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-' && *(p + 1) != '+') ++p;
  double value = 0.0;
  auto result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc() && !(result.ptr < end && (*result.ptr == 'x' || *result.ptr == 'X'))) return value;
  if (result.ec == std::errc::invalid_argument && p < end && *p != '.' && *p != '-' && *p != 'i' && *p != 'I' && *p != 'n' && *p != 'N') {
    return 0.0;  // cannot start a number
  }
  std::string copy(begin, end);
  return strtod_l(copy.c_str(), nullptr, CLocale());
}

}  // namespace

namespace {

// The general readers, kept out of line so the plain-decimal path carries no buffers.
__attribute__((noinline)) double ParseNarrowGeneral(const char* begin, const char* end) {
  // strtod needs a terminated string; numbers are short, so copy a bounded prefix.
  char local[128];
  std::string heap;
  std::size_t n = static_cast<std::size_t>(end - begin);
  const char* source;
  if (n < sizeof(local)) {
    std::memcpy(local, begin, n);
    local[n] = '\0';
    source = local;
  } else {
    heap.assign(begin, n);
    source = heap.c_str();
  }
  return ParseNarrow(source, source + n);
}

__attribute__((noinline)) double ParseWideGeneral(const wchar_t* text, std::size_t length) {
  char local[128];
  std::string heap;
  // Only ASCII characters can belong to a number; stop at the first other one.
  std::size_t n = 0;
  while (n < length && text[n] > 0 && text[n] < 0x80) ++n;
  char* target;
  if (n < sizeof(local)) {
    target = local;
  } else {
    heap.resize(n + 1);
    target = &heap[0];
  }
  for (std::size_t k = 0; k < n; ++k) target[k] = static_cast<char>(text[k]);
  target[n] = '\0';
  return ParseNarrow(target, target + n);
}

template <class Ch>
inline bool IsSpace(Ch c) {
  return c == Ch(' ') || c == Ch('\t') || c == Ch('\n') || c == Ch('\r') || c == Ch('\v') || c == Ch('\f');
}

}  // namespace

double ParseDouble(const char* text, std::size_t length) {
  const char* begin = text;
  const char* end = text + length;
  while (begin < end && IsSpace(*begin)) ++begin;
  double plain;
  if (ParsePlainDecimal(begin, end, plain)) return plain;
  return ParseNarrowGeneral(begin, end);
}

double ParseDouble(const wchar_t* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && IsSpace(text[i])) ++i;
  double plain;
  if (ParsePlainDecimal(text + i, text + length, plain)) return plain;
  return ParseWideGeneral(text + i, length - i);
}

}  // namespace CxmlText
