#pragma once
// Reading side of the XML layer: typed readers of attribute text and the SAX-driven parser
// that turns a file, a memory buffer or standard input into a CxmlElement tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "photoscene/CxmlElement.h"

// Readers of attribute and text values. Text that is not a number gives 0; a number that no
// 32-bit field can hold gives 0 and leaves a fault that fails the document being parsed.
class CxmlTranscoder {
public:
  virtual ~CxmlTranscoder() = default;

  static double GetDouble(const std::wstring& text);
  static int GetInteger(const std::wstring& text);
  static unsigned char GetByte(const std::wstring& text);
  static bool GetBoolean(const std::wstring& text);

  // Tokens of digits, '-' and '.', each read as GetDouble reads.
  void Transcode(const std::wstring& text, std::vector<double>& values);
  // Tokens of digits, each truncated to 8 bits.
  void Transcode(const std::wstring& text, std::vector<unsigned char>& values);
  // Id lists: numbers separated by any non-digit, "a-b" standing for a … b. An id above
  // 4294967295 or a range of more than MAX_RANGE_IDS ids adds nothing and is kept as a fault;
  // so is a range, while a document is parsed, once the ranges of that document (read on
  // this thread, by any transcoder) have added MAX_DOCUMENT_RANGE_IDS ids.
  void Transcode(const std::wstring& text, std::vector<std::uint32_t>& values);

  // Largest number of ids one range may add.
  static const std::uint32_t MAX_RANGE_IDS;
  // Largest number of ids the ranges of one document may add together.
  static const std::uint64_t MAX_DOCUMENT_RANGE_IDS;

  // The first number fault of this thread since the last call, then forgotten; empty when
  // there was none. The parser takes it after each element, so a fault of an element's
  // reader fails the document.
  static std::wstring TakeFault();
  // Keeps the fault unless this thread already holds one: an element's reader refusing a value.
  static void NoteFault(const std::wstring& what);

protected:
  // State of the id-list reader.
  bool m_rangePending = false;
  bool m_haveLast = false;
  std::uint32_t m_rangeStart = 0;
  std::uint32_t m_last = 0;
};

class CxmlParser : public CxmlTranscoder {
public:
  CxmlParser() = default;
  CxmlParser(const CxmlParser&) = delete;
  CxmlParser& operator=(const CxmlParser&) = delete;
  ~CxmlParser() override = default;

  // Each Parse returns true when no error, fatal error or exception was reported.
  bool Parse(CxmlDocument& document);                                        // standard input
  bool Parse(const void* bytes, std::size_t length, CxmlDocument& document); // memory
  bool Parse(const std::wstring& path, CxmlDocument& document);              // file

  // Places a new element (generic, with its attributes); returns the element to keep, which
  // becomes the parent of what is nested inside, or null to drop it.
  virtual CxmlElement* OnElement(CxmlElement* element, CxmlElement* parent);
  virtual void OnWarning(int line, const std::wstring& message);
  virtual void OnError(int line, const std::wstring& message);
  virtual void OnFatalError(int line, const std::wstring& message);
  virtual void OnException(const std::wstring& message);

  CxmlDocument* GetDocument() const { return m_document; }

  // Deepest nesting the reader accepts; deeper elements are dropped and count as an error.
  static const std::size_t MAX_DEPTH;

private:
  friend class CxqsParser;
  enum class Source { StdIn, Memory, File };
  bool Run(Source source, const void* bytes, std::size_t length, const std::wstring& path, CxmlDocument& document);

  CxmlDocument* m_document = nullptr;
};

// Starts the XML library once per process (thread-safe) and ends it at process exit.
class CxqsStarter {
public:
  CxqsStarter() = default;
  ~CxqsStarter();
  void Init();
  bool IsInitialized() const;
  static CxqsStarter& Instance();
};
