#include "photoscene/CxmlParser.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/StdInInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include "photoscene/CxmlText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace xercesc;

static_assert(sizeof(XMLCh) == sizeof(char16_t), "XMLCh is a 16-bit code unit");

const std::uint32_t CxmlTranscoder::MAX_RANGE_IDS = 1u << 24;
const std::uint64_t CxmlTranscoder::MAX_DOCUMENT_RANGE_IDS = std::uint64_t(4) << 24;
const std::size_t CxmlParser::MAX_DEPTH = 2048;

// ---------------------------------------------------------------------------------------------
// Typed readers

namespace {
// The first number a reader refused on this thread since the parser last took it.
thread_local std::wstring t_fault;
// Ids the ranges of the document being parsed on this thread may still add; no bound but
// the one of each range while no document is parsed.
thread_local std::uint64_t t_rangeIdsLeft = UINT64_MAX;
}  // namespace

double CxmlTranscoder::GetDouble(const std::wstring& text) { return CxmlText::ParseDouble(text.data(), text.size()); }

int CxmlTranscoder::GetInteger(const std::wstring& text) {
  // Leading white space, an optional sign, then decimal digits; the value keeps its low
  // 32 bits, as the unsigned fields that store it do.
  std::size_t i = 0;
  const std::size_t n = text.size() < 1023 ? text.size() : 1023;
  while (i < n && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\n' || text[i] == L'\r' || text[i] == L'\v' || text[i] == L'\f')) ++i;
  bool negative = false;
  if (i < n && (text[i] == L'-' || text[i] == L'+')) {
    negative = text[i] == L'-';
    ++i;
  }
  const std::size_t start = i;
  std::uint64_t wide = 0;
  while (i < n && text[i] >= L'0' && text[i] <= L'9') {
    if (wide <= UINT32_MAX) wide = wide * 10u + static_cast<std::uint64_t>(text[i] - L'0');
    ++i;
  }
  if (wide > UINT32_MAX) {
    // No field holds it: the number adds nothing and fails the document being read.
    if (t_fault.empty())
      t_fault = L"number " + text.substr(start, std::min<std::size_t>(i - start, 40)) + L" is out of range (largest 4294967295)";
    return 0;
  }
  std::uint32_t value = static_cast<std::uint32_t>(wide);
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

unsigned char CxmlTranscoder::GetByte(const std::wstring& text) { return static_cast<unsigned char>(GetInteger(text) & 0xFF); }

bool CxmlTranscoder::GetBoolean(const std::wstring& text) { return GetInteger(text) != 0; }

void CxmlTranscoder::Transcode(const std::wstring& text, std::vector<double>& values) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && !((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'-' || text[i] == L'.')) ++i;
    if (i >= n) break;
    std::size_t start = i;
    while (i < n && ((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'-' || text[i] == L'.')) ++i;
    values.push_back(CxmlText::ParseDouble(text.data() + start, i - start));
  }
}

void CxmlTranscoder::Transcode(const std::wstring& text, std::vector<unsigned char>& values) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && !(text[i] >= L'0' && text[i] <= L'9')) ++i;
    if (i >= n) break;
    unsigned value = 0;
    while (i < n && text[i] >= L'0' && text[i] <= L'9') {
      value = (value * 10u + static_cast<unsigned>(text[i] - L'0')) & 0xFFu;
      ++i;
    }
    values.push_back(static_cast<unsigned char>(value));
  }
}

void CxmlTranscoder::NoteFault(const std::wstring& what) {
  if (t_fault.empty()) t_fault = what;
}

std::wstring CxmlTranscoder::TakeFault() {
  std::wstring fault;
  fault.swap(t_fault);
  return fault;
}

void CxmlTranscoder::Transcode(const std::wstring& text, std::vector<std::uint32_t>& values) {
  m_rangePending = false;
  m_haveLast = false;
  m_rangeStart = 0;
  m_last = 0;
  const auto fault = [](const std::wstring& what) {
    if (t_fault.empty()) t_fault = what;
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const wchar_t c = text[i];
    if (c >= L'0' && c <= L'9') {
      const std::size_t start = i;
      std::uint64_t wide = 0;
      while (i < n && text[i] >= L'0' && text[i] <= L'9') {
        if (wide <= UINT32_MAX) wide = wide * 10u + static_cast<std::uint64_t>(text[i] - L'0');
        ++i;
      }
      if (wide > UINT32_MAX) {
        fault(L"id " + text.substr(start, std::min<std::size_t>(i - start, 40)) + L" is out of range (largest 4294967295)");
        m_rangePending = false;
        m_haveLast = false;
        continue;
      }
      const std::uint32_t number = static_cast<std::uint32_t>(wide);
      if (m_rangePending) {
        // A range from 0 is expanded too, so id 0 survives a compressed list.
        if (number > m_rangeStart) {
          const std::uint32_t span = number - m_rangeStart;
          if (span <= MAX_RANGE_IDS && span <= t_rangeIdsLeft) {
            t_rangeIdsLeft -= span;
            for (std::uint32_t id = m_rangeStart + 1;; ++id) {
              values.push_back(id);
              if (id == number) break;
            }
          } else if (span <= MAX_RANGE_IDS) {
            // Short ranges repeated would otherwise ask for any amount of memory.
            fault(L"id ranges of the document hold more than " + std::to_wstring(MAX_DOCUMENT_RANGE_IDS) + L" ids");
          } else {
            fault(L"id range " + std::to_wstring(m_rangeStart) + L"-" + std::to_wstring(number) + L" holds more than " +
                  std::to_wstring(MAX_RANGE_IDS) + L" ids");
          }
        }
        m_rangePending = false;
      } else {
        values.push_back(number);
      }
      m_last = number;
      m_haveLast = true;
      continue;
    }
    if (c == L'-' && m_haveLast) {
      m_rangePending = true;
      m_rangeStart = m_last;
    }
    ++i;
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up of the XML library

namespace {
CxqsStarter g_starter;
std::once_flag g_initOnce;
std::atomic<bool> g_initialized{false};
}  // namespace

CxqsStarter& CxqsStarter::Instance() { return g_starter; }

void CxqsStarter::Init() {
  std::call_once(g_initOnce, [] {
    try {
      XMLPlatformUtils::Initialize();
      g_initialized = true;
    } catch (...) {
      g_initialized = false;
    }
  });
}

bool CxqsStarter::IsInitialized() const { return g_initialized; }

CxqsStarter::~CxqsStarter() {
  if (this == &g_starter && g_initialized) {
    XMLPlatformUtils::Terminate();
    g_initialized = false;
  }
}

// ---------------------------------------------------------------------------------------------
// SAX handler

namespace {

// A local file read through stdio: the path is never taken for a URL.
class FileStream : public BinInputStream {
public:
  explicit FileStream(std::FILE* file) : m_file(file) {}
  ~FileStream() override { std::fclose(m_file); }
  XMLFilePos curPos() const override { return m_position; }
  XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
    std::size_t got = std::fread(toFill, 1, maxToRead, m_file);
    m_position += got;
    return got;
  }
  const XMLCh* getContentType() const override { return nullptr; }

private:
  std::FILE* m_file;
  XMLFilePos m_position = 0;
};

class FileSource : public InputSource {
public:
  FileSource(std::FILE* file, const XMLCh* systemId) : m_file(file) { setSystemId(systemId); }
  ~FileSource() override {
    if (m_file) std::fclose(m_file);
  }
  BinInputStream* makeStream() const override {
    std::FILE* file = m_file;
    m_file = nullptr;
    if (!file) return nullptr;
    return new FileStream(file);
  }

private:
  mutable std::FILE* m_file;
};

std::wstring FromXml(const XMLCh* text) { return CxmlText::FromUtf16(reinterpret_cast<const char16_t*>(text)); }

std::wstring CleanMessage(const XMLCh* text) {
  std::wstring message = FromXml(text);
  const std::wstring marker = L"Message:";
  std::size_t at = message.find(marker);
  if (at != std::wstring::npos) message.erase(0, at + marker.size());
  return message;
}

}  // namespace

class CxqsParser : public HandlerBase {
public:
  explicit CxqsParser(CxmlParser& owner) : m_owner(owner) {}

  void startElement(const XMLCh* const name, AttributeList& attributes) override {
    CxmlElement* parent = m_stack.empty() ? nullptr : m_stack.back();
    if (m_stack.size() >= CxmlParser::MAX_DEPTH) {
      if (!m_depthReported) {
        m_depthReported = true;
        ++m_errors;
        m_owner.OnError(0, L"elements nested too deeply");
      }
      m_stack.push_back(nullptr);
      return;
    }
    // The generic element and its attributes are recycled from one start tag to the next
    // whenever OnElement replaced them by an element of its own.
    std::unique_ptr<CxmlElement> element = std::move(m_scratch);
    if (element) {
      Widen(element->m_name, name);
    } else {
      element = std::make_unique<CxmlElement>(std::wstring());
      Widen(element->m_name, name);
    }
    const XMLSize_t count = attributes.getLength();
    for (XMLSize_t i = 0; i < count; ++i) {
      std::unique_ptr<CxmlAttribute> attribute;
      if (!m_spare.empty()) {
        attribute = std::move(m_spare.back());
        m_spare.pop_back();
      } else {
        attribute = std::make_unique<CxmlAttribute>(std::wstring(), std::wstring());
      }
      Widen(attribute->m_name, attributes.getName(i));
      Widen(attribute->m_value, attributes.getValue(i));
      element->AdoptAttribute(std::move(attribute));
    }
    CxmlElement* generic = element.release();
    CxmlElement* kept = m_owner.OnElement(generic, parent);
    ReportFault();
    if (kept != generic) {
      generic->MoveAttributesTo(m_spare);
      if (generic->CountElements() == 0 && generic->GetTextString().empty()) {
        m_scratch.reset(generic);
      } else {
        delete generic;
      }
    }
    m_stack.push_back(kept);
  }

  void endElement(const XMLCh* const) override {
    if (m_stack.empty()) return;
    CxmlElement* top = m_stack.back();
    m_stack.pop_back();
    if (top) top->EndText();
    ReportFault();
  }

  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    if (m_stack.empty() || !m_stack.back()) return;
    CxmlText::AssignFromUtf16(m_text, reinterpret_cast<const char16_t*>(chars), length);
    m_stack.back()->ParseText(m_text);
    ReportFault();
  }

  // A number a reader refused while the element was read makes the document fail.
  void ReportFault() {
    const std::wstring fault = m_owner.TakeFault();
    if (fault.empty()) return;
    ++m_errors;
    m_owner.OnError(0, fault);
  }

  void warning(const SAXParseException& e) override { m_owner.OnWarning(static_cast<int>(e.getLineNumber()), CleanMessage(e.getMessage())); }
  void error(const SAXParseException& e) override {
    ++m_errors;
    m_owner.OnError(static_cast<int>(e.getLineNumber()), CleanMessage(e.getMessage()));
  }
  void fatalError(const SAXParseException& e) override {
    ++m_errors;
    m_owner.OnFatalError(static_cast<int>(e.getLineNumber()), CleanMessage(e.getMessage()));
  }
  void exception(const std::wstring& message) {
    ++m_errors;
    m_owner.OnException(message);
  }

  // External entities and DTDs are never fetched: every one resolves to empty input.
  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
    static const XMLByte nothing[1] = {0};
    return new MemBufInputSource(nothing, 0, "empty", false);
  }

  void Reset() {
    m_stack.clear();
    m_errors = 0;
  }
  int Errors() const { return m_errors; }

private:
  // Terminated UTF-16 text into out in one pass, widening straight into the string's own
  // storage while the end is sought (recycled strings mostly already have the right length);
  // text with a surrogate is converted again by the pairing reader.
  static void Widen(std::wstring& out, const XMLCh* text) {
    if (!text) {
      out.clear();
      return;
    }
    const char16_t* source = reinterpret_cast<const char16_t*>(text);
    std::size_t n = 0;
    std::size_t size = out.size();
    unsigned surrogate = 0;
    for (;;) {
      wchar_t* target = out.data();
      while (n < size && source[n]) {
        const char16_t c = source[n];
        surrogate |= (c & 0xF800u) == 0xD800u;
        target[n++] = static_cast<wchar_t>(c);
      }
      if (n < size || !source[n]) break;
      out.resize(size * 2 + 16);
      size = out.size();
    }
    if (n != size) out.resize(n);
    if (surrogate) CxmlText::AssignFromUtf16(out, source, n);
  }

  CxmlParser& m_owner;
  std::unique_ptr<CxmlElement> m_scratch;
  std::vector<std::unique_ptr<CxmlAttribute>> m_spare;
  std::vector<CxmlElement*> m_stack;
  std::wstring m_text;
  int m_errors = 0;
  bool m_depthReported = false;
};

// ---------------------------------------------------------------------------------------------
// Parser

bool CxmlParser::Parse(CxmlDocument& document) { return Run(Source::StdIn, nullptr, 0, std::wstring(), document); }

bool CxmlParser::Parse(const void* bytes, std::size_t length, CxmlDocument& document) {
  return Run(Source::Memory, bytes, length, std::wstring(), document);
}

bool CxmlParser::Parse(const std::wstring& path, CxmlDocument& document) { return Run(Source::File, nullptr, 0, path, document); }

bool CxmlParser::Run(Source source, const void* bytes, std::size_t length, const std::wstring& path, CxmlDocument& document) {
  CxqsParser handler(*this);
  m_document = &document;
  CxqsStarter::Instance().Init();
  if (!CxqsStarter::Instance().IsInitialized()) {
    handler.exception(L"the XML library could not be initialised");
    return false;
  }
  handler.Reset();
  TakeFault();
  // Each document has its own allowance of ids from ranges, a nested parse as well.
  struct RangeAllowance {
    std::uint64_t outer = t_rangeIdsLeft;
    RangeAllowance() { t_rangeIdsLeft = MAX_DOCUMENT_RANGE_IDS; }
    ~RangeAllowance() { t_rangeIdsLeft = outer; }
  } allowance;
  std::FILE* file = nullptr;
  if (source == Source::File) {
    const std::string narrow = CxmlText::ToUtf8(path);
    // Opened without waiting (a named pipe would wait for a writer), read only as a regular file.
    int fd = narrow.empty() ? -1 : ::open(narrow.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(fd);
      handler.exception(L"'" + path + L"' is not a regular file");
      return false;
    }
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 || !(file = ::fdopen(fd, "rb"))) ::close(fd);
    }
    if (!file) {
      handler.exception(L"unable to open file '" + path + L"'");
      return false;
    }
  }
  try {
    SAXParser parser;
    SecurityManager security;
    security.setEntityExpansionLimit(10000);
    parser.setValidationScheme(SAXParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setSecurityManager(&security);
    parser.setDocumentHandler(&handler);
    parser.setErrorHandler(&handler);
    parser.setEntityResolver(&handler);
    try {
      if (source == Source::StdIn) {
        StdInInputSource input;
        parser.parse(input);
      } else if (source == Source::Memory) {
        static const XMLByte nothing[1] = {0};
        const XMLByte* data = bytes ? static_cast<const XMLByte*>(bytes) : nothing;
        MemBufInputSource input(data, bytes ? length : 0, "CxqsParser", false);
        parser.parse(input);
      } else {
        const std::u16string id = CxmlText::ToUtf16(path);
        FileSource input(file, reinterpret_cast<const XMLCh*>(id.c_str()));
        file = nullptr;
        parser.parse(input);
      }
    } catch (const OutOfMemoryException&) {
      handler.exception(L"out of memory");
    } catch (const XMLException& e) {
      handler.exception(FromXml(e.getMessage()));
    } catch (const SAXParseException& e) {
      handler.exception(CleanMessage(e.getMessage()));
    } catch (const SAXException& e) {
      handler.exception(FromXml(e.getMessage()));
    } catch (const std::bad_alloc&) {
      handler.exception(L"out of memory");
    } catch (const std::exception& e) {
      handler.exception(CxmlText::FromUtf8(e.what()));
    }
  } catch (...) {
    handler.exception(L"unexpected failure while parsing");
  }
  if (file) std::fclose(file);
  return handler.Errors() < 1;
}

CxmlElement* CxmlParser::OnElement(CxmlElement* element, CxmlElement* parent) {
  if (parent) {
    parent->AttachElement(element);
    return element;
  }
  if (m_document && m_document->AttachRoot(element)) return element;
  return nullptr;
}

void CxmlParser::OnWarning(int, const std::wstring&) {}
void CxmlParser::OnError(int, const std::wstring&) {}
void CxmlParser::OnFatalError(int, const std::wstring&) {}
void CxmlParser::OnException(const std::wstring&) {}
