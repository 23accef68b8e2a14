// The generic XML layer: text normalisation, typed readers, the SAX reader's placement and
// failure rules, safety against external entities, and the writer's escaping and numbers.

#include <filesystem>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <locale>
#include <thread>
#include <atomic>
#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <cstring>
#include <locale.h>
#include <random>

#include "PhotoSceneTestUtil.h"
#include "tests/PipeWatch.h"
#include "photoscene/CxmlText.h"

using namespace pstest;

namespace {

struct RecordingParser : CxmlParser {
  std::vector<std::wstring> errors;
  std::wstring dropTag;
  void OnError(int, const std::wstring& m) override { errors.push_back(m); }
  void OnFatalError(int, const std::wstring& m) override { errors.push_back(m); }
  void OnException(const std::wstring& m) override { errors.push_back(m); }
  CxmlElement* OnElement(CxmlElement* element, CxmlElement* parent) override {
    if (!dropTag.empty() && element->GetName() == dropTag) return nullptr;
    return CxmlParser::OnElement(element, parent);
  }
};

template <typename Parser>
struct RecordingParserOf : Parser {
  std::vector<std::wstring> errors;
  void OnError(int, const std::wstring& m) override { errors.push_back(m); }
  void OnFatalError(int, const std::wstring& m) override { errors.push_back(m); }
  void OnException(const std::wstring& m) override { errors.push_back(m); }
};

}  // namespace

TEST(XmlReading, TextIsNormalisedPieceByPiece) {
  struct Case { std::wstring in, out; } cases[] = {
      {L"a  b\n\tc", L"a b c"},
      {L"  x  ", L"x "},
      {std::wstring(85, L'q') + L" z", std::wstring(85, L'q') + L"\nz"},
      {std::wstring(20, L'q') + L" z", std::wstring(20, L'q') + L" z"},
      {L"a\rb", L"a\rb"},
  };
  for (const auto& c : cases) {
    CxmlElement e(L"T");
    e.ParseText(c.in);
    EXPECT_EQ(e.GetTextString(), c.out);
  }
}

TEST(XmlReading, TypedReaders) {
  EXPECT_EQ(CxmlTranscoder::GetDouble(L"  2.5e1xyz"), 25.0);
  EXPECT_EQ(CxmlTranscoder::GetDouble(L"abc"), 0.0);
  EXPECT_EQ(CxmlTranscoder::GetDouble(L""), 0.0);
  EXPECT_EQ(CxmlTranscoder::GetInteger(L"0x1F"), 0);
  EXPECT_EQ(CxmlTranscoder::GetInteger(L"12.7"), 12);
  EXPECT_EQ(CxmlTranscoder::GetInteger(L" -5"), -5);
  EXPECT_EQ(static_cast<std::uint32_t>(CxmlTranscoder::GetInteger(L"4294967295")), 4294967295u);
  EXPECT_EQ(CxmlTranscoder::TakeFault(), L"");
  // Beyond 32 bits nothing wraps: 0, and a fault for the parser.
  EXPECT_EQ(CxmlTranscoder::GetInteger(L"4294967296"), 0);
  EXPECT_EQ(CxmlTranscoder::TakeFault(), L"number 4294967296 is out of range (largest 4294967295)");
  EXPECT_EQ(CxmlTranscoder::GetInteger(L"-99999999999"), 0);
  EXPECT_NE(CxmlTranscoder::TakeFault(), L"");
  EXPECT_EQ(CxmlTranscoder::GetByte(L"256"), 0);
  EXPECT_EQ(CxmlTranscoder::GetByte(L"-1"), 255);
  EXPECT_EQ(CxmlTranscoder::GetByte(L"300"), 44);
  EXPECT_FALSE(CxmlTranscoder::GetBoolean(L"true"));
  EXPECT_FALSE(CxmlTranscoder::GetBoolean(L"yes"));
  EXPECT_TRUE(CxmlTranscoder::GetBoolean(L"2"));
  EXPECT_TRUE(CxmlTranscoder::GetBoolean(L"-3"));
}

// Plain decimals take a short path; every value must still equal what strtod reads in the
// C locale, at the edges of that path (digit count, fraction length, 53-bit mantissa) too.
TEST(XmlReading, DecimalsReadAsStrtodReadsThem) {
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::vector<std::string> cases = {"0", "-0", "1.", "0.1", "-0.123456789", "1234.567891", "49.980000000000004",
                                    "9007199254740992", "9007199254740993", "0.9007199254740993",
                                    "1234567890123456789", "12345678901234567890", "0.0000000000000000000001",
                                    "0.00000000000000000000001", "007.50", "179.87654321", ".5", "-", "1.5 ", "1e3"};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string digits = std::to_string(random() % 10000000000000000000ull);
    digits.resize(1 + random() % digits.size());
    const std::size_t point = random() % (digits.size() + 1);
    std::string text = (random() & 1 ? "-" : "") + digits.substr(0, point) + (point < digits.size() ? "." : "") + digits.substr(point);
    if (text.empty() || text == "-" || text.back() == '-') continue;
    cases.push_back(text);
  }
  for (const std::string& text : cases) {
    const double expected = strtod_l(text.c_str(), nullptr, c);
    const std::wstring wide(text.begin(), text.end());
    const double fromWide = CxmlTranscoder::GetDouble(wide);
    const double fromNarrow = CxmlText::ParseDouble(text.data(), text.size());
    ASSERT_EQ(std::memcmp(&fromWide, &expected, sizeof expected), 0) << text;
    ASSERT_EQ(std::memcmp(&fromNarrow, &expected, sizeof expected), 0) << text;
  }
  freelocale(c);
}

// A string reused for text of other lengths and with surrogate pairs holds exactly the new text.
TEST(XmlReading, ReusedStringsTakeEachNewText) {
  std::wstring out = L"previous longer text";
  const std::u16string inputs[] = {u"ab", u"abcdefghijklmnopqrstuvwxyz", u"", u"x\U0001F600y", u"\xD800z", u"q"};
  const std::wstring expected[] = {L"ab", L"abcdefghijklmnopqrstuvwxyz", L"", std::wstring(L"x") + static_cast<wchar_t>(0x1F600) + L"y",
                                   std::wstring(1, static_cast<wchar_t>(0xFFFD)) + L"z", L"q"};
  for (std::size_t i = 0; i < 6; ++i) {
    CxmlText::AssignFromUtf16(out, inputs[i].data(), inputs[i].size());
    EXPECT_EQ(out, expected[i]) << i;
  }
}

TEST(XmlReading, ListReaders) {
  CxmlTranscoder t;
  struct IdCase { std::wstring in; std::vector<std::uint32_t> out; } idCases[] = {
      {L"1 3-6 9", {1, 3, 4, 5, 6, 9}},
      {L"2,5", {2, 5}},
      {L"6-3", {6}},
      {L"-4", {4}},
      {L"0-3", {0, 1, 2, 3}},  // a range from 0 is expanded, so id 0 survives compression
      {L"1 - 3", {1, 2, 3}},
      {L"", {}},
      {L"4294967295", {4294967295u}},
  };
  for (const auto& c : idCases) {
    std::vector<std::uint32_t> ids;
    t.Transcode(c.in, ids);
    EXPECT_EQ(ids, c.out) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(CxmlTranscoder::TakeFault(), L"") << std::string(c.in.begin(), c.in.end());
  }
  // Ids that do not fit 32 bits and ranges over the cap add nothing and leave a fault.
  struct FaultCase { std::wstring in; std::vector<std::uint32_t> out; const wchar_t* fault; } faultCases[] = {
      {L"4294967296", {}, L"id 4294967296 is out of range"},
      {L"7 99999999999999999999999 8", {7, 8}, L"id 99999999999999999999999 is out of range"},
      {L"5-4294967295", {5}, L"id range 5-4294967295 holds more than 16777216 ids"},
      {L"1-16777218", {1}, L"id range 1-16777218 holds more than"},
      {L"3-4294967296", {3}, L"id 4294967296 is out of range"},
  };
  for (const auto& c : faultCases) {
    std::vector<std::uint32_t> ids;
    t.Transcode(c.in, ids);
    EXPECT_EQ(ids, c.out) << std::string(c.in.begin(), c.in.end());
    const std::wstring fault = CxmlTranscoder::TakeFault();
    EXPECT_EQ(fault.find(c.fault), 0u) << std::string(fault.begin(), fault.end());
    EXPECT_EQ(CxmlTranscoder::TakeFault(), L"");  // taken once
  }
  {
    // A range at the cap is still expanded whole.
    std::vector<std::uint32_t> ids;
    t.Transcode(L"1-16777217", ids);
    EXPECT_EQ(ids.size(), 16777217u);
    EXPECT_EQ(ids.back(), 16777217u);
    EXPECT_EQ(CxmlTranscoder::TakeFault(), L"");
  }
  std::vector<double> doubles;
  t.Transcode(L"1.5 -2 1e3 - .", doubles);
  EXPECT_EQ(doubles, (std::vector<double>{1.5, -2, 1, 3, 0, 0}));
  std::vector<unsigned char> bytes;
  t.Transcode(L"1.5 300 -7", bytes);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 5, 44, 7}));
}

TEST(XmlReading, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  std::string localeDir;
  if (!switched && TestTools::haveProgram("localedef")) {
    // Build a decimal-comma locale of our own when none is installed.
    localeDir = TempPath("locales");
    std::error_code made;
    std::filesystem::create_directories(localeDir, made);
    if (!made && TestTools::run({"localedef", "-i", "de_DE", "-f", "UTF-8", localeDir + "/de_DE.UTF-8"}) == 0) {
      setenv("LOCPATH", localeDir.c_str(), 1);
      switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
  }
  if (switched) {
    EXPECT_EQ(std::localeconv()->decimal_point[0], ',');
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.0);  // what a locale-bound reader would give
  }
  EXPECT_EQ(CxmlTranscoder::GetDouble(L"0.5"), 0.5);
  CtkmlDocument d;
  ASSERT_TRUE(ParseTkml("<TKML><CFRM fovx=\"47.5\" pr=\"0.5\"/></TKML>", d));
  EXPECT_EQ(d.GetProject()->GetCameraFrame(0)->GetPixelRatio(), 0.5);
  // A writer stream imbued with a decimal comma must still get a decimal point.
  std::ostringstream out;
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
  };
  out.imbue(std::locale(out.getloc(), new Comma));
  {
    CxmlFormatter f(out, false);
    f.WriteAttribute(L"d", 1234.5, 0);
    f.WriteAttribute(L"i", 1234567);
  }
  EXPECT_EQ(out.str(), " d=\"1234.5\" i=\"1234567\"");
  EXPECT_NE(Write(d).find("pr=\"0.5\""), std::string::npos);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!localeDir.empty()) {
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(localeDir, ignored);
  }
  if (!switched) GTEST_SKIP() << "no decimal-comma locale available; only the stream locale was checked";
}

TEST(XmlReading, PlacementDropsAndFailures) {
  {
    // Entity references in text are resolved and the text normalised.
    CxmlDocument doc;
    CxmlParser p;
    ASSERT_TRUE(ParseText("<T>a &amp; b &lt;c&gt;</T>", doc, p));
    EXPECT_EQ(doc.GetRoot()->GetTextString().substr(0, 3), L"a &");
    EXPECT_NE(doc.GetRoot()->GetTextString().find(L"<c>"), std::wstring::npos);
  }
  {
    // A second top-level element is not well-formed; the first root is kept.
    CxmlDocument doc;
    RecordingParser p;
    EXPECT_FALSE(ParseText("<A x=\"1\"/><B/>", doc, p));
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetName(), L"A");
    EXPECT_FALSE(p.errors.empty());
  }
  {
    // OnElement returning null drops the element, everything inside it and its text.
    CxmlDocument doc;
    RecordingParser p;
    p.dropTag = L"D";
    ASSERT_TRUE(ParseText("<R><D>lost<E/></D><K>kept</K></R>", doc, p));
    ASSERT_EQ(doc.GetRoot()->CountElements(), 1u);
    EXPECT_EQ(doc.GetRoot()->GetElement(0)->GetName(), L"K");
    EXPECT_EQ(doc.GetRoot()->GetTextString(), L"");
    EXPECT_THROW(doc.GetRoot()->GetElement(1), std::out_of_range);
  }
  {
    CxmlDocument doc;
    RecordingParser p;
    EXPECT_FALSE(ParseText("<R><unclosed></R>", doc, p));
    EXPECT_NE(doc.GetRoot(), nullptr);  // what was built before the failure stays
    CxmlDocument empty;
    EXPECT_FALSE(p.Parse(nullptr, 0, empty));
    EXPECT_FALSE(p.Parse(std::wstring(L"/nonexistent/dir/file.xml"), empty));
  }
}

// A folder or a named pipe under a document's name fails at once: the pipe is never waited on
// for a writer.
TEST(XmlReading, OnlyRegularFilesAreRead) {
  const std::string folder = TempPath("folder.xml");
  const std::string pipe = TempPath("pipe.xml");
  std::filesystem::remove_all(folder);
  std::filesystem::remove(pipe);
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  PipeWatch watch({pipe});
  for (const std::string& path : {folder, pipe}) {
    CxmlDocument doc;
    RecordingParser p;
    EXPECT_FALSE(p.Parse(CxmlText::FromUtf8(path), doc)) << path;
    EXPECT_FALSE(p.errors.empty()) << path;
    EXPECT_EQ(doc.GetRoot(), nullptr) << path;
  }
  EXPECT_FALSE(watch.Stop()) << "the parse waited for a writer of the pipe";
  std::filesystem::remove_all(folder);
  std::filesystem::remove(pipe);
}

// A photo-scene document whose id list does not fit fails to parse and names the id.
TEST(XmlReading, OutOfRangeIdsFailTheDocumentWithTheirReason) {
  // Ranges under the cap, repeated over elements, until they would add more ids than one
  // document may: a few bytes of text must not ask for gigabytes.
  std::string repeated = "<TKML>";
  for (int i = 0; i < 5; ++i) repeated += "<CHUNK s=\"1-16777217\"/>";
  repeated += "</TKML>";
  const struct { std::string text; const wchar_t* reason; } documents[] = {
      {"<TKML><CHUNK s=\"1 4294967296\"/></TKML>", L"4294967296 is out of range"},
      {"<TKML><CHUNK s=\"2-900000000\"/></TKML>", L"holds more than"},
      {"<TKML><CHUNK i=\"4294967296\"/></TKML>", L"4294967296 is out of range"},
      {repeated, L"id ranges of the document hold more than 67108864 ids"},
      // a lookup table's entries are bytes; a function's values are whole numbers of a double
      {"<TKML><LUT>0 255 300 7</LUT></TKML>", L"entry 2 of <LUT> is out of range (largest 255)"},
      {"<TKML><LUT>12</LUT><LUT>256</LUT></TKML>", L"entry 0 of <LUT> is out of range"},
      {"<TKML><FUNC>1 2e999</FUNC></TKML>", L"value 2e999 of <FUNC> is out of range"},
      {"<TKML><FUNC>1.2.3</FUNC></TKML>", L"value 1.2.3 of <FUNC> is not a number"},
      {"<TKML><FUNC>4 1e-</FUNC></TKML>", L"value 1e- of <FUNC> is not a number"},
  };
  for (const auto& [text, reason] : documents) {
    CtkmlDocument document;
    RecordingParserOf<CtkmlParser> parser;
    EXPECT_FALSE(parser.Parse(text.data(), text.size(), document)) << text;
    ASSERT_EQ(parser.errors.size(), 1u) << text;
    EXPECT_NE(parser.errors[0].find(reason), std::wstring::npos) << text;
    // The next document parses cleanly: no fault is left over.
    CtkmlDocument good;
    const std::string clean = "<TKML><CHUNK s=\"1-3\"/></TKML>";
    EXPECT_TRUE(parser.Parse(clean.data(), clean.size(), good));
  }
}

TEST(XmlReading, ExternalEntitiesAndDtdsAreNeverFetched) {
  const std::string secret = TempPath("secret.txt");
  { std::ofstream(secret) << "TOPSECRET"; }
  const std::string doc =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE R SYSTEM \"http://127.0.0.1:9/never.dtd\" [\n"
      "<!ENTITY ext SYSTEM \"file://" + secret + "\">\n"
      "<!ENTITY % param SYSTEM \"http://127.0.0.1:9/param.ent\">\n%param;\n]>\n"
      "<R a=\"1\">x&ext;y</R>";
  CxmlDocument d;
  CxmlParser p;
  p.Parse(doc.data(), doc.size(), d);
  ASSERT_NE(d.GetRoot(), nullptr);
  EXPECT_EQ(d.GetRoot()->GetTextString().find(L"TOPSECRET"), std::wstring::npos);
  std::remove(secret.c_str());

  // A path that looks like a URL is opened as a local file, which does not exist.
  CxmlDocument u;
  EXPECT_FALSE(p.Parse(std::wstring(L"http://127.0.0.1:9/doc.xml"), u));
  EXPECT_EQ(u.GetRoot(), nullptr);

  // Entity expansion is bounded.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\">";
  const char* prev = "a";
  const char* names[] = {"b", "c", "d", "e", "f", "g", "h"};
  for (const char* n : names) {
    bomb += std::string("<!ENTITY ") + n + " \"";
    for (int i = 0; i < 10; ++i) bomb += std::string("&") + prev + ";";
    bomb += "\">";
    prev = n;
  }
  bomb += "]><R>&h;</R>";
  CxmlDocument b;
  EXPECT_FALSE(p.Parse(bomb.data(), bomb.size(), b));
}

TEST(XmlReading, UrlSystemIdsAreNotFetched) {
  // A listener on loopback counts the connections the parser makes.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(server, 8), 0);
  socklen_t length = sizeof(address);
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE R SYSTEM \"" + base + "/a.dtd\" [\n<!ENTITY e SYSTEM \"" + base +
                           "/e.xml\">\n<!ENTITY % p SYSTEM \"" + base + "/p.ent\">\n%p;\n]>\n<R>&e;</R>";
  // Connections are accepted and closed at once, so a parser that did connect fails fast.
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::thread listener([&] {
    while (!stop) {
      pollfd waiting{server, POLLIN, 0};
      if (poll(&waiting, 1, 20) > 0) {
        const int client = accept(server, nullptr, nullptr);
        if (client >= 0) {
          ++connections;
          close(client);
        }
      }
    }
  });
  CxmlDocument d;
  CxmlParser p;
  p.Parse(text.data(), text.size(), d);
  CxmlDocument viaPath;
  p.Parse(std::wstring(base.begin(), base.end()) + L"/doc.xml", viaPath);
  stop = true;
  listener.join();
  // A connect the parser made is complete once it returns: still queued unless accepted above.
  for (pollfd waiting{server, POLLIN, 0}; poll(&waiting, 1, 0) > 0;) {
    const int client = accept(server, nullptr, nullptr);
    if (client < 0)
      break;
    ++connections;
    close(client);
  }
  close(server);
  EXPECT_EQ(connections.load(), 0) << "the parser connected to " << base;
}

TEST(XmlReading, DeepNestingIsRefusedWithoutCrashing) {
  std::string text;
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  CxmlDocument d;
  RecordingParser p;
  EXPECT_FALSE(ParseText(text, d, p));
  EXPECT_NE(d.GetRoot(), nullptr);
}

TEST(XmlReading, CharactersBeyondTheBasicPlaneRoundTrip) {
  const std::string text = "<T v=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</T>";
  CxmlDocument d;
  CxmlParser p;
  ASSERT_TRUE(ParseText(text, d, p));
  ASSERT_EQ(d.GetRoot()->GetAttribute(0)->GetValue(), std::wstring(1, static_cast<wchar_t>(0x1F600)));
  EXPECT_EQ(d.GetRoot()->GetTextString(), std::wstring(1, static_cast<wchar_t>(0x1F600)));
  EXPECT_EQ(WriteElement(*d.GetRoot()), text + "\n");
}

TEST(XmlReading, FirstParsesOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> ok(6, 0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&ok, t] {
      CxmlDocument d;
      CxmlParser p;
      const std::string text = "<R><A/><B x=\"" + std::to_string(t) + "\"/></R>";
      ok[t] = p.Parse(text.data(), text.size(), d) && d.GetRoot()->CountElements() == 2;
    });
  }
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_EQ(v, 1);
}

TEST(XmlWriting, DocumentAndElementForms) {
  CxmlDocument plain;
  CxmlElement* root = plain.CreateRoot(L"R");
  EXPECT_EQ(plain.CreateRoot(L"X"), nullptr);
  root->CreateElement(L"A")->CreateElement(L"B");
  root->CreateElement(L"T")->SetTextString(L"x");
  EXPECT_EQ(Write(plain, true),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<R>\n\t<A>\n\t\t<B/>\n\t</A>\n\t<T>x</T>\n</R>\n");
  EXPECT_EQ(Write(plain, false).substr(56), "<R>\n<A>\n<B/>\n</A>\n<T>x</T>\n</R>\n");
  CxmlDocument named(L"N");
  named.CreateRoot(L"R");
  EXPECT_EQ(Write(named), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE R SYSTEM \"N.dtd\">\n<R/>\n");
  CxmlDocument none;
  EXPECT_EQ(Write(none), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
  std::wostringstream wide;
  wide << plain;
  EXPECT_EQ(wide.str().substr(0, 37), L"<?xml version=\"1.0\" encoding=\"UTF-16\"");
}

TEST(XmlWriting, EscapingIsExactBothWays) {
  struct Case { std::wstring value; std::string written; std::wstring back; } cases[] = {
      {L"a\"b<c&d", "a&quot;b&lt;c&amp;d", L"a\"b<c&d"},
      {L"a&amp;b", "a&amp;amp;b", L"a&amp;b"},
      {L"tab\there\nline\r", "tab&#9;here&#10;line&#13;", L"tab\there\nline\r"},
      {std::wstring(L"x") + wchar_t(1) + L"y" + wchar_t(0xFFFE), "xy", L"xy"},
  };
  for (const auto& c : cases) {
    CxmlDocument d;
    d.CreateRoot(L"T")->CreateAttribute(L"v", c.value);
    const std::string text = Write(d);
    EXPECT_NE(text.find("v=\"" + c.written + "\""), std::string::npos) << text;
    EXPECT_NE(XmlLint(text), 1) << text;
    CxmlDocument back;
    CxmlParser p;
    ASSERT_TRUE(ParseText(text, back, p)) << text;
    EXPECT_EQ(back.GetRoot()->GetAttribute(0)->GetValue(), c.back);
  }
  // Text content with markup characters survives a read and a write.
  CxmlDocument t;
  t.CreateRoot(L"T")->SetTextString(L"a<b]]>c&amp;");
  const std::string text = Write(t);
  EXPECT_NE(text.find("<T>a&lt;b]]&gt;c&amp;amp;</T>"), std::string::npos) << text;
  EXPECT_NE(XmlLint(text), 1);
}

TEST(XmlWriting, NumbersReadBackExactly) {
  std::ostringstream out;
  {
    CxmlFormatter f(out, false);
    f.WriteAttribute(L"a", 0.1234567, 1000);
    f.WriteAttribute(L"b", 2.5, 0);
    f.WriteAttribute(L"c", 1234567.0, 0);
    f.WriteAttribute(L"d", 0.1 + 0.2, 0);
    f.WriteAttribute(L"e", std::numeric_limits<double>::quiet_NaN(), 0);
    f.WriteAttribute(L"f", -1.0, 0);
    f.WriteAttribute(L"g", true);
    f.WriteAttribute(L"h", 4294967295u);
    f.WriteAttribute(L"k", 0.0000123456789, 100000000);
  }
  {
    // Calls made outside a document or element reach the stream at once.
    std::ostringstream direct;
    CxmlFormatter f(direct, false);
    f.WriteAttribute(L"x", 7);
    EXPECT_EQ(direct.str(), " x=\"7\"");
  }
  EXPECT_EQ(out.str(), " a=\"0.123\" b=\"2.5\" c=\"1234567\" d=\"0.30000000000000004\" e=\"nan\" f=\"-1\" g=\"1\" h=\"4294967295\" k=\"1.235e-05\"");
  EXPECT_EQ(CxmlTranscoder::GetDouble(L"0.30000000000000004"), 0.1 + 0.2);
  EXPECT_TRUE(std::isnan(CxmlTranscoder::GetDouble(L"nan")));
  EXPECT_EQ(CxmlTranscoder::GetDouble(L"1.235e-05"), 0.00001235);
}

TEST(XmlWriting, IdListsCompressAndReadBack) {
  struct Case { std::vector<std::uint32_t> ids; bool compress; std::string text; } cases[] = {
      {{1, 2, 3, 7, 9, 10}, true, "1-3 7 9 10"},
      {{1, 2, 3, 7, 9, 10}, false, "1 2 3 7 9 10"},
      {{4, 5}, true, "4 5"},
      {{4, 5, 6}, true, "4-6"},
      {{6, 5, 4}, true, "6 5 4"},
      {{0, 1, 2, 5}, true, "0-2 5"},
      {{0}, true, "0"},
      {{3, 3, 4294967295u}, true, "3 3 4294967295"},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    {
      CxmlFormatter f(out, false);
      f.WriteAttribute(L"l", c.ids, c.compress);
    }
    EXPECT_EQ(out.str(), " l=\"" + c.text + "\"");
    CxmlTranscoder t;
    std::vector<std::uint32_t> back;
    t.Transcode(std::wstring(c.text.begin(), c.text.end()), back);
    EXPECT_EQ(back, c.ids) << c.text;
  }
}
