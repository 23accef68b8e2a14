#include "photoscene/CxmlFormatter.h"

#include <charconv>
#include <cmath>
#include <cwchar>

#include "photoscene/CxmlText.h"

// ---------------------------------------------------------------------------------------------
// Narrow target: UTF-8 bytes, buffered.

CdualStream& CdualStreamT<std::ostream>::operator<<(const std::wstring& text) {
  CxmlText::AppendUtf8(m_buffer, text.data(), text.size());
  Spill();
  return *this;
}

CdualStream& CdualStreamT<std::ostream>::operator<<(int value) {
  char buffer[16];
  auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return WriteAscii(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

CdualStream& CdualStreamT<std::ostream>::operator<<(unsigned int value) {
  char buffer[16];
  auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return WriteAscii(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

CdualStream& CdualStreamT<std::ostream>::operator<<(bool value) { return WriteAscii(value ? "1" : "0", 1); }

CdualStream& CdualStreamT<std::ostream>::operator<<(double value) {
  char buffer[64];
  return WriteAscii(buffer, CxmlText::FormatDouble(buffer, sizeof(buffer), value));
}

CdualStream& CdualStreamT<std::ostream>::operator<<(char value) {
  m_buffer.push_back(value);
  Spill();
  return *this;
}

CdualStream& CdualStreamT<std::ostream>::operator<<(wchar_t value) {
  CxmlText::AppendUtf8(m_buffer, &value, 1);
  Spill();
  return *this;
}

CdualStream& CdualStreamT<std::ostream>::WriteHeaderPart() {
  static const char header[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"";
  return WriteAscii(header, sizeof(header) - 1);
}

CdualStream& CdualStreamT<std::ostream>::WriteAscii(const char* text, std::size_t length) {
  m_buffer.append(text, length);
  Spill();
  return *this;
}

void CdualStreamT<std::ostream>::Flush() {
  if (!m_buffer.empty()) {
    m_stream.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_buffer.clear();
  }
}

// ---------------------------------------------------------------------------------------------
// Wide target: characters as they are.

CdualStream& CdualStreamT<std::wostream>::operator<<(const std::wstring& text) {
  m_stream << text;
  return *this;
}
CdualStream& CdualStreamT<std::wostream>::operator<<(int value) {
  m_stream << value;
  return *this;
}
CdualStream& CdualStreamT<std::wostream>::operator<<(unsigned int value) {
  m_stream << value;
  return *this;
}
CdualStream& CdualStreamT<std::wostream>::operator<<(bool value) {
  m_stream << (value ? L'1' : L'0');
  return *this;
}
CdualStream& CdualStreamT<std::wostream>::operator<<(double value) {
  char buffer[64];
  return WriteAscii(buffer, CxmlText::FormatDouble(buffer, sizeof(buffer), value));
}
CdualStream& CdualStreamT<std::wostream>::operator<<(char value) {
  m_stream << static_cast<wchar_t>(static_cast<unsigned char>(value));
  return *this;
}
CdualStream& CdualStreamT<std::wostream>::operator<<(wchar_t value) {
  m_stream << value;
  return *this;
}
CdualStream& CdualStreamT<std::wostream>::WriteHeaderPart() {
  m_stream << L"<?xml version=\"1.0\" encoding=\"UTF-16\"";
  return *this;
}
CdualStream& CdualStreamT<std::wostream>::WriteAscii(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) m_stream.put(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Formatter

const wchar_t CxmlFormatter::CHR_TAB = L'\t';
const wchar_t CxmlFormatter::CHR_LOWER = L'<';
const wchar_t CxmlFormatter::CHR_SLASH = L'/';
const wchar_t CxmlFormatter::CHR_GREATER = L'>';
const wchar_t CxmlFormatter::CHR_SPACE = L' ';
const wchar_t CxmlFormatter::CHR_EQUAL = L'=';
const wchar_t CxmlFormatter::CHR_MINUS = L'-';
const wchar_t CxmlFormatter::CHR_QUOTES = L'"';
const wchar_t CxmlFormatter::CHR_NEWLINE = L'\n';

const std::wstring& CxmlFormatter::STR_STANDALONE() {
  static const std::wstring text = L" standalone=\"yes\"?>";
  return text;
}
const std::wstring& CxmlFormatter::STR_DOCTYPE() {
  static const std::wstring text = L"?>\n<!DOCTYPE ";
  return text;
}
const std::wstring& CxmlFormatter::STR_SYSTEM() {
  static const std::wstring text = L" SYSTEM \"";
  return text;
}
const std::wstring& CxmlFormatter::STR_DTD() {
  static const std::wstring text = L".dtd\">";
  return text;
}

CxmlFormatter::CxmlFormatter(std::ostream& stream, bool indenting)
    : m_stream(new CdualStreamT<std::ostream>(stream)), m_indenting(indenting) {}

CxmlFormatter::CxmlFormatter(std::wostream& stream, bool indenting)
    : m_stream(new CdualStreamT<std::wostream>(stream)), m_indenting(indenting) {}

CxmlFormatter::~CxmlFormatter() { delete m_stream; }

void CxmlFormatter::WriteDocument(const CxmlDocument& document) {
  ++m_busy;
  m_stream->WriteHeaderPart();
  const CxmlElement* root = document.GetRoot();
  if (root && !document.GetName().empty()) {
    *m_stream << STR_DOCTYPE() << root->GetName() << STR_SYSTEM() << document.GetName() << STR_DTD() << '\n';
  } else {
    *m_stream << STR_STANDALONE() << '\n';
  }
  if (root) WriteElementAt(*root);
  --m_busy;
  m_stream->Flush();
}

void CxmlFormatter::WriteElement(const CxmlElement& element) {
  ++m_busy;
  WriteElementAt(element);
  --m_busy;
  FlushIfIdle();
}

void CxmlFormatter::WriteTabs() {
  for (int i = 0; i < m_indent; ++i) *m_stream << '\t';
}

void CxmlFormatter::WriteElementAt(const CxmlElement& element) {
  if (element.IsDefault()) return;
  WriteTabs();
  *m_stream << '<' << element.GetName();
  element.WriteMembers(*this);
  const unsigned int attributes = element.CountAttributes();
  for (unsigned int i = 0; i < attributes; ++i) WriteAttribute(*element.GetAttribute(i));
  const unsigned int children = element.CountElements();
  if (children == 0) {
    if (element.HasText()) {
      *m_stream << '>';
      element.WriteText(*this);
      *m_stream << '<' << '/' << element.GetName() << '>';
    } else {
      *m_stream << '/' << '>';
    }
    *m_stream << '\n';
    return;
  }
  *m_stream << '>' << '\n';
  if (element.HasText()) {
    element.WriteText(*this);
    *m_stream << '\n';
  }
  if (m_indenting) ++m_indent;
  for (unsigned int i = 0; i < children; ++i) WriteElementAt(*element.GetElement(i));
  if (m_indenting) --m_indent;
  WriteTabs();
  *m_stream << '<' << '/' << element.GetName() << '>' << '\n';
}

void CxmlFormatter::WriteText(const std::wstring& text) {
  *m_stream << text;
  FlushIfIdle();
}

void CxmlFormatter::WriteAttribute(const CxmlAttribute& attribute) { WriteAttribute(attribute.GetName(), attribute.GetValue()); }

void CxmlFormatter::WriteAttribute(const std::wstring& name, const std::wstring& value) {
  std::wstring text;
  text.reserve(name.size() + value.size() + 4);
  text.push_back(L' ');
  text += name;
  text += L"=\"";
  CxmlText::AppendEscapedAttribute(text, value);
  text.push_back(L'"');
  *m_stream << text;
  FlushIfIdle();
}

void CxmlFormatter::WriteAttribute(const std::wstring& name, const wchar_t* value) {
  WriteAttribute(name, std::wstring(value ? value : L""));
}

void CxmlFormatter::WriteNumberAttribute(const std::wstring& name, const char* text, std::size_t length) {
  *m_stream << ' ' << name;
  m_stream->WriteAscii("=\"", 2);
  m_stream->WriteAscii(text, length);
  *m_stream << '"';
  FlushIfIdle();
}

void CxmlFormatter::WriteAttribute(const std::wstring& name, int value) {
  char buffer[16];
  auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
  WriteNumberAttribute(name, buffer, static_cast<std::size_t>(r.ptr - buffer));
}

void CxmlFormatter::WriteAttribute(const std::wstring& name, unsigned int value) {
  char buffer[16];
  auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
  WriteNumberAttribute(name, buffer, static_cast<std::size_t>(r.ptr - buffer));
}

void CxmlFormatter::WriteAttribute(const std::wstring& name, double value, unsigned int rounding) {
  if (rounding != 0 && std::isfinite(value)) {
    const double r = static_cast<double>(rounding);
    const double rounded = std::floor(value * r + 0.5) / r;
    if (std::isfinite(rounded)) value = rounded;
  }
  char buffer[64];
  WriteNumberAttribute(name, buffer, CxmlText::FormatDouble(buffer, sizeof(buffer), value));
}

void CxmlFormatter::WriteAttribute(const std::wstring& name, bool value) { WriteNumberAttribute(name, value ? "1" : "0", 1); }

void CxmlFormatter::ProcessId(std::string& out, std::uint32_t id) {
  if (!m_compress) {
    if (!m_first) out.push_back(' ');
    char buffer[16];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), id);
    out.append(buffer, r.ptr);
    m_first = false;
    return;
  }
  // The pending flag, not a start of 0, marks a run, so id 0 is written like any other.
  if (!m_runPending) {
    m_runPending = true;
    m_runStart = m_runEnd = id;
  } else if (m_runEnd != UINT32_MAX && id == m_runEnd + 1) {
    m_runEnd = id;
  } else {
    FlushIds(out);
    m_runPending = true;
    m_runStart = m_runEnd = id;
  }
}

void CxmlFormatter::FlushIds(std::string& out) {
  if (!m_runPending) return;
  char buffer[16];
  if (!m_first) out.push_back(' ');
  auto r = std::to_chars(buffer, buffer + sizeof(buffer), m_runStart);
  out.append(buffer, r.ptr);
  const std::uint32_t span = m_runEnd - m_runStart;
  if (span >= 1) {
    out.push_back(span >= 2 ? '-' : ' ');
    r = std::to_chars(buffer, buffer + sizeof(buffer), m_runEnd);
    out.append(buffer, r.ptr);
  }
  m_first = false;
  m_runPending = false;
}

void CxmlFormatter::WriteAttribute(const std::wstring& name, const std::vector<std::uint32_t>& ids, bool compress) {
  m_runPending = false;
  m_runStart = m_runEnd = 0;
  m_first = true;
  m_compress = compress;
  std::string text;
  text.reserve(ids.size() * 4);
  for (std::uint32_t id : ids) ProcessId(text, id);
  FlushIds(text);
  WriteNumberAttribute(name, text.data(), text.size());
}

std::wostream& operator<<(std::wostream& stream, const CxmlDocument& document) {
  CxmlFormatter formatter(stream, true);
  formatter.WriteDocument(document);
  return stream;
}
