#pragma once
#include "tests/TestProcess.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlParser.h"
#include "photoscene/CxmlFormatter.h"

namespace pstest {

inline bool ParseText(const std::string& text, CxmlDocument& document, CxmlParser& parser) {
  return parser.Parse(text.data(), text.size(), document);
}

inline bool ParseTkml(const std::string& text, CtkmlDocument& document) {
  CtkmlParser parser;
  return parser.Parse(text.data(), text.size(), document);
}

inline std::string Write(const CxmlDocument& document, bool indenting = false) {
  std::ostringstream out;
  CxmlFormatter formatter(out, indenting);
  formatter.WriteDocument(document);
  return out.str();
}

inline std::string WriteElement(const CxmlElement& element, bool indenting = false) {
  std::ostringstream out;
  CxmlFormatter formatter(out, indenting);
  formatter.WriteElement(element);
  return out.str();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/photoscene_" + std::to_string(::getpid()) + "_" + name;
}

// Runs xmllint --noout on the text; returns -1 when xmllint is not installed.
inline int XmlLint(const std::string& text) {
  if (!TestTools::haveProgram("xmllint")) return -1;
  const std::string path = TempPath("lint.xml");
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  const int rc = TestTools::run({"xmllint", "--noout", "--nonet", path});
  std::remove(path.c_str());
  return rc == 0 ? 0 : 1;
}

}  // namespace pstest
