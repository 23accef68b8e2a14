#pragma once
// Parser of photo-scene documents: turns each element the reading layer delivers into the
// typed element class named by its tag, places it under its parent and reads its attributes.

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CxmlParser.h"

class CtkmlParser : public CxmlParser {
public:
  CtkmlParser() = default;
  ~CtkmlParser() override = default;

  CxmlElement* OnElement(CxmlElement* element, CxmlElement* parent) override;

  // One handler per element class.
#include "photoscene/CtkmlParserHandlers.inc"

private:
  using Handler = CxmlElement* (CtkmlParser::*)(CxmlElement*, CxmlElement*);
  // The handler of a tag, or null for a tag no element class has.
  static Handler FindHandler(const std::wstring& tag);

  CtkmlDocument* TkmlDocument() {
    CxmlDocument* document = GetDocument();
    if (document != m_castFrom) {
      m_castFrom = document;
      m_castTo = dynamic_cast<CtkmlDocument*>(document);
    }
    return m_castTo;
  }
  CxmlDocument* m_castFrom = nullptr;
  CtkmlDocument* m_castTo = nullptr;
  // A new element as the document's root, or null when the document has a root.
  template <class T>
  T* PlaceRoot() {
    CxmlDocument* document = GetDocument();
    if (!document || document->GetRoot()) return nullptr;
    auto* element = new T();
    document->AttachRoot(element);
    return element;
  }
};
