#pragma once
// Writing side of the XML layer: a CxmlDocument or element tree as XML text on a narrow
// (UTF-8) or wide output stream.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "photoscene/CxmlElement.h"

// Output target of the formatter. Numbers given to the formatter's WriteAttribute are
// formatted in the C locale by the formatter itself; these operators are the raw target.
class CdualStream {
public:
  virtual ~CdualStream() = default;
  virtual CdualStream& operator<<(const std::wstring& text) = 0;
  virtual CdualStream& operator<<(int value) = 0;
  virtual CdualStream& operator<<(unsigned int value) = 0;
  virtual CdualStream& operator<<(bool value) = 0;
  virtual CdualStream& operator<<(double value) = 0;
  virtual CdualStream& operator<<(char value) = 0;
  virtual CdualStream& operator<<(wchar_t value) = 0;
  virtual int GetType() const = 0;
  virtual CdualStream& WriteHeaderPart() = 0;
  // ASCII bytes as they stand.
  virtual CdualStream& WriteAscii(const char* text, std::size_t length) = 0;
  // Pushes buffered output to the target stream.
  virtual void Flush() = 0;
};

template <class Stream>
class CdualStreamT;

template <>
class CdualStreamT<std::ostream> : public CdualStream {
public:
  explicit CdualStreamT(std::ostream& stream) : m_stream(stream) { m_buffer.reserve(kBufferSize + 1024); }
  ~CdualStreamT() override { Flush(); }
  CdualStream& operator<<(const std::wstring& text) override;
  CdualStream& operator<<(int value) override;
  CdualStream& operator<<(unsigned int value) override;
  CdualStream& operator<<(bool value) override;
  CdualStream& operator<<(double value) override;
  CdualStream& operator<<(char value) override;
  CdualStream& operator<<(wchar_t value) override;
  int GetType() const override { return 1; }
  CdualStream& WriteHeaderPart() override;
  CdualStream& WriteAscii(const char* text, std::size_t length) override;
  void Flush() override;

private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  void Spill() {
    if (m_buffer.size() >= kBufferSize) Flush();
  }
  std::ostream& m_stream;
  std::string m_buffer;
};

template <>
class CdualStreamT<std::wostream> : public CdualStream {
public:
  explicit CdualStreamT(std::wostream& stream) : m_stream(stream) {}
  CdualStream& operator<<(const std::wstring& text) override;
  CdualStream& operator<<(int value) override;
  CdualStream& operator<<(unsigned int value) override;
  CdualStream& operator<<(bool value) override;
  CdualStream& operator<<(double value) override;
  CdualStream& operator<<(char value) override;
  CdualStream& operator<<(wchar_t value) override;
  int GetType() const override { return 2; }
  CdualStream& WriteHeaderPart() override;
  CdualStream& WriteAscii(const char* text, std::size_t length) override;
  void Flush() override { m_stream.flush(); }

private:
  std::wostream& m_stream;
};

class CxmlFormatter {
public:
  static const wchar_t CHR_TAB;
  static const wchar_t CHR_LOWER;
  static const wchar_t CHR_SLASH;
  static const wchar_t CHR_GREATER;
  static const wchar_t CHR_SPACE;
  static const wchar_t CHR_EQUAL;
  static const wchar_t CHR_MINUS;
  static const wchar_t CHR_QUOTES;
  static const wchar_t CHR_NEWLINE;
  static const std::wstring& STR_STANDALONE();
  static const std::wstring& STR_DOCTYPE();
  static const std::wstring& STR_SYSTEM();
  static const std::wstring& STR_DTD();

  CxmlFormatter(std::ostream& stream, bool indenting);
  CxmlFormatter(std::wostream& stream, bool indenting);
  CxmlFormatter(const CxmlFormatter&) = delete;
  CxmlFormatter& operator=(const CxmlFormatter&) = delete;
  virtual ~CxmlFormatter();

  void WriteDocument(const CxmlDocument& document);
  void WriteElement(const CxmlElement& element);
  // Text as it stands: callers escape it or wrap it in a CDATA section themselves.
  void WriteText(const std::wstring& text);

  void WriteAttribute(const CxmlAttribute& attribute);
  void WriteAttribute(const std::wstring& name, const std::wstring& value);
  void WriteAttribute(const std::wstring& name, const wchar_t* value);
  void WriteAttribute(const std::wstring& name, int value);
  void WriteAttribute(const std::wstring& name, unsigned int value);
  // With rounding r other than 0 the value is first brought to floor(v * r + 0.5) / r; the
  // number is written with the fewest digits that read back as the same double.
  void WriteAttribute(const std::wstring& name, double value, unsigned int rounding = 0);
  void WriteAttribute(const std::wstring& name, bool value);
  // Ids in order; with compression, runs of three or more consecutive ids as "first-last".
  void WriteAttribute(const std::wstring& name, const std::vector<std::uint32_t>& ids, bool compress);

  int GetIndent() const { return m_indent; }
  bool IsIndenting() const { return m_indenting; }

private:
  void WriteElementAt(const CxmlElement& element);
  void WriteTabs();
  void WriteNumberAttribute(const std::wstring& name, const char* text, std::size_t length);
  void ProcessId(std::string& out, std::uint32_t id);
  void FlushIds(std::string& out);

  // Output is buffered while a document or element is written and pushed to the target
  // stream at the end; a call made outside them pushes its own output at once.
  void FlushIfIdle() {
    if (m_busy == 0) m_stream->Flush();
  }

  CdualStream* m_stream;
  int m_busy = 0;
  bool m_indenting;
  int m_indent = 0;
  // Id-list writer state.
  bool m_runPending = false;
  std::uint32_t m_runStart = 0;
  std::uint32_t m_runEnd = 0;
  bool m_first = true;
  bool m_compress = false;
};

// Writes the document through an indenting formatter.
std::wostream& operator<<(std::wostream& stream, const CxmlDocument& document);
