// The three element classes whose content is text of their own format: binary objects
// (base64 in a CDATA section), functions (rows of reals) and lookup tables (8-bit entries).

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "photoscene/CtkmlElements.h"
#include "photoscene/CxmlFormatter.h"
#include "photoscene/CxmlParser.h"
#include "photoscene/CxmlText.h"

namespace {

// A line feed and one tab per indentation level of the formatter.
std::wstring Break(const CxmlFormatter& formatter) {
  std::wstring text(1, L'\n');
  text.append(static_cast<std::size_t>(formatter.GetIndent() > 0 ? formatter.GetIndent() : 0), L'\t');
  return text;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'a' && c <= L'z') return c - L'a' + 26;
  if (c >= L'0' && c <= L'9') return c - L'0' + 52;
  if (c == L'+') return 62;
  if (c == L'/') return 63;
  return -1;
}

// The characters of a real number: "1.25", "-3", "2e-7", "+4.5E+12".
bool IsNumberChar(wchar_t c) {
  return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c == L'.' || c == L'e' || c == L'E';
}

std::wstring Widened(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A lookup table's entry is one byte: a larger value is refused with its place.
void PushEntry(std::vector<unsigned char>& entries, unsigned value) {
  if (value > 255u)
    CxmlTranscoder::NoteFault(L"entry " + std::to_wstring(entries.size()) + L" of <LUT> is out of range (largest 255)");
  else
    entries.push_back(static_cast<unsigned char>(value));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Binary object

bool CtkmlBinaryObject::IsDefault() const { return m_bytes.empty() || m_size == 0; }

bool CtkmlBinaryObject::HasText() const { return !m_bytes.empty(); }

void CtkmlBinaryObject::SetBytes(const unsigned char* data, std::uint32_t count) {
  if (count == 0 || !data) {
    m_size = 0;
    m_padding = 0;
    m_bytes.clear();
    return;
  }
  m_padding = (3 - count % 3) % 3;
  m_bytes.clear();
  m_bytes.reserve(static_cast<std::size_t>(count) + m_padding);
  m_bytes.assign(data, data + count);
  m_bytes.resize(static_cast<std::size_t>(count) + m_padding, 0);
  m_size = count;
}

void CtkmlBinaryObject::WriteText(CxmlFormatter& formatter) const {
  const std::wstring lineBreak = Break(formatter);
  std::wstring text;
  text.reserve(m_bytes.size() * 4 / 3 + m_bytes.size() / 45 * lineBreak.size() + 32);
  text += lineBreak;
  text += L"<![CDATA[";
  const std::size_t groups = m_bytes.size() / 3;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t position = g * 3;
    if (position % 45 == 0) text += lineBreak;
    const unsigned value = (static_cast<unsigned>(m_bytes[position]) << 16) | (static_cast<unsigned>(m_bytes[position + 1]) << 8) |
                           static_cast<unsigned>(m_bytes[position + 2]);
    text.push_back(static_cast<wchar_t>(kBase64[(value >> 18) & 0x3F]));
    text.push_back(static_cast<wchar_t>(kBase64[(value >> 12) & 0x3F]));
    text.push_back(static_cast<wchar_t>(kBase64[(value >> 6) & 0x3F]));
    text.push_back(static_cast<wchar_t>(kBase64[value & 0x3F]));
  }
  text += lineBreak;
  text += L"]]>";
  text += lineBreak;
  formatter.WriteText(text);
}

void CtkmlBinaryObject::ParseText(const std::wstring& text) {
  m_bytes.reserve(m_bytes.size() + text.size() * 3 / 4);
  for (wchar_t c : text) {
    const int v = Base64Value(c);
    if (v < 0) continue;  // blanks, line breaks, '=' and anything else
    const unsigned bits = static_cast<unsigned>(v);
    switch (m_phase) {
      case 0:
        m_carry = static_cast<unsigned char>(bits << 2);
        m_phase = 1;
        break;
      case 1:
        m_bytes.push_back(static_cast<unsigned char>(m_carry | (bits >> 4)));
        m_carry = static_cast<unsigned char>(bits << 4);
        m_phase = 2;
        break;
      case 2:
        m_bytes.push_back(static_cast<unsigned char>(m_carry | (bits >> 2)));
        m_carry = static_cast<unsigned char>(bits << 6);
        m_phase = 3;
        break;
      default:
        m_bytes.push_back(static_cast<unsigned char>(m_carry | bits));
        m_phase = 0;
        break;
    }
  }
}

void CtkmlBinaryObject::EndText() {}

void CtkmlBinaryObject::CopyExtra(const CtkmlBinaryObject& other) {
  m_padding = other.m_padding;
  if (this != &other) m_bytes = other.m_bytes;
  m_phase = other.m_phase;
  m_carry = other.m_carry;
}

// ---------------------------------------------------------------------------------------------
// Function

bool CtkmlFunc::IsDefault() const { return m_dim == 1 && m_rows.empty(); }

bool CtkmlFunc::HasText() const { return !m_rows.empty(); }

std::vector<double> CtkmlFunc::GetValuesAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_rows.size()) throw std::out_of_range("CtkmlFunc::GetValuesAt");
  return m_rows[static_cast<std::size_t>(index)];
}

void CtkmlFunc::WriteText(CxmlFormatter& formatter) const {
  const std::wstring lineBreak = Break(formatter);
  std::wstring text;
  char buffer[400];
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    if (r % 10 == 0) text += lineBreak;
    for (double value : m_rows[r]) {
      // The shortest text that reads back as the same value.
      auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
      if (result.ec != std::errc()) continue;
      for (const char* p = buffer; p != result.ptr; ++p) text.push_back(static_cast<wchar_t>(*p));
      text.push_back(L' ');
    }
  }
  text += lineBreak;
  formatter.WriteText(text);
}

// Numbers are read across pieces of text: a number cut by the end of a piece is finished by
// the next one, and rows are grouped over the whole text. A last row that the numbers do not
// fill is kept as it is, shorter than "dim".
void CtkmlFunc::ParseText(const std::wstring& text) {
  if (m_dim == 0) return;
  auto flushToken = [this] {
    if (m_pendingToken.empty()) return;
    // The whole token is one number, or the document fails with the reason.
    const char* begin = m_pendingToken.data();
    const char* end = begin + m_pendingToken.size();
    if (end - begin > 1 && *begin == '+' && begin[1] != '-') ++begin;
    double value = 0;
    const auto read = std::from_chars(begin, end, value);
    if (read.ec == std::errc::result_out_of_range) {
      CxmlTranscoder::NoteFault(L"value " + Widened(m_pendingToken.substr(0, 40)) + L" of <FUNC> is out of range");
    } else if (read.ec != std::errc() || read.ptr != end) {
      CxmlTranscoder::NoteFault(L"value " + Widened(m_pendingToken.substr(0, 40)) + L" of <FUNC> is not a number");
    }
    m_pendingRow.push_back(read.ec == std::errc() ? value : 0.0);
    m_pendingToken.clear();
    if (m_pendingRow.size() >= m_dim) {
      m_rows.push_back(std::move(m_pendingRow));
      m_pendingRow.clear();
    }
  };
  for (wchar_t c : text) {
    if (IsNumberChar(c)) m_pendingToken.push_back(static_cast<char>(c));
    else flushToken();
  }
}

void CtkmlFunc::EndText() {
  if (!m_pendingToken.empty()) ParseText(L" ");
  if (!m_pendingRow.empty()) {
    m_rows.push_back(std::move(m_pendingRow));
    m_pendingRow.clear();
  }
}

void CtkmlFunc::CopyExtra(const CtkmlFunc& other) {
  if (this != &other) m_rows = other.m_rows;
}

// ---------------------------------------------------------------------------------------------
// Lookup table

bool CtkmlLookupTable::IsDefault() const { return m_channel == 1 && m_entries.empty(); }

bool CtkmlLookupTable::HasText() const { return !m_entries.empty(); }

unsigned char CtkmlLookupTable::GetLUTAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) throw std::out_of_range("CtkmlLookupTable::GetLUTAt");
  return m_entries[static_cast<std::size_t>(index)];
}

void CtkmlLookupTable::WriteText(CxmlFormatter& formatter) const {
  const std::wstring lineBreak = Break(formatter);
  std::wstring text;
  text.reserve(m_entries.size() * 4 + m_entries.size() / 16 * lineBreak.size() + lineBreak.size());
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (i % 16 == 0) text += lineBreak;
    const unsigned value = m_entries[i];
    text.push_back(value >= 100 ? static_cast<wchar_t>(L'0' + value / 100) : L' ');
    text.push_back(value >= 10 ? static_cast<wchar_t>(L'0' + value / 10 % 10) : L' ');
    text.push_back(static_cast<wchar_t>(L'0' + value % 10));
    text.push_back(L' ');
  }
  text += lineBreak;
  formatter.WriteText(text);
}

void CtkmlLookupTable::ParseText(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      // Past 255 the value stays above it (no wrapping) and is refused at its end.
      m_pendingValue = std::min(m_pendingValue * 10u + static_cast<unsigned>(c - L'0'), 256u);
      m_pendingDigits = true;
    } else if (m_pendingDigits) {
      PushEntry(m_entries, m_pendingValue);
      m_pendingDigits = false;
      m_pendingValue = 0;
    }
  }
}

void CtkmlLookupTable::EndText() {
  if (m_pendingDigits) {
    PushEntry(m_entries, m_pendingValue);
    m_pendingDigits = false;
    m_pendingValue = 0;
  }
}

void CtkmlLookupTable::CopyExtra(const CtkmlLookupTable& other) {
  if (this != &other) m_entries = other.m_entries;
}
