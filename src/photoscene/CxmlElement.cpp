#include "photoscene/CxmlElement.h"

#include <algorithm>
#include <stdexcept>

#include "photoscene/CxmlFormatter.h"
#include "photoscene/CxmlText.h"

const std::wstring CxmlElement::STR_EMPTY;


CxmlElement::CxmlElement(const std::wstring& name) : m_name(name) {}

CxmlElement::~CxmlElement() {
  for (CxmlElement* child : m_children) delete child;
}

bool CxmlElement::IsDefault() const { return false; }

void CxmlElement::WriteMembers(CxmlFormatter&) const {}

bool CxmlElement::HasText() const { return !m_text.empty(); }

void CxmlElement::WriteText(CxmlFormatter& formatter) const {
  std::wstring escaped;
  escaped.reserve(m_text.size());
  CxmlText::AppendEscapedText(escaped, m_text);
  formatter.WriteText(escaped);
}

void CxmlElement::ParseText(const std::wstring& text) {
  std::wstring out;
  bool separated = true;
  int column = 0;
  for (wchar_t c : text) {
    const bool white = c == L' ' || c == L'\t' || c == L'\n';
    if (!white) {
      out.push_back(c);
      separated = false;
      ++column;
    } else if (!separated) {
      if (column < 80) {
        out.push_back(L' ');
        ++column;
      } else {
        out.push_back(L'\n');
        column = 0;
      }
      separated = true;
    }
  }
  m_text += out;
}

void CxmlElement::EndText() {}

CxmlAttribute* CxmlElement::GetAttribute(unsigned int index) { return m_attributes.at(index).get(); }
const CxmlAttribute* CxmlElement::GetAttribute(unsigned int index) const { return m_attributes.at(index).get(); }

CxmlAttribute* CxmlElement::CreateAttribute(const std::wstring& name, const std::wstring& value) {
  m_attributes.push_back(std::make_unique<CxmlAttribute>(name, value));
  return m_attributes.back().get();
}

CxmlAttribute* CxmlElement::CreateAttribute(const CxmlAttribute& attribute) {
  return CreateAttribute(attribute.GetName(), attribute.GetValue());
}

void CxmlElement::AdoptAttribute(std::unique_ptr<CxmlAttribute> attribute) {
  if (attribute) m_attributes.push_back(std::move(attribute));
}

std::vector<std::unique_ptr<CxmlAttribute>> CxmlElement::ReleaseAttributes() {
  std::vector<std::unique_ptr<CxmlAttribute>> out;
  out.swap(m_attributes);
  return out;
}

void CxmlElement::MoveAttributesTo(std::vector<std::unique_ptr<CxmlAttribute>>& pool) {
  // Last first, so the pool hands the first attribute out first: an attribute then mostly
  // gets back a name of the length it held before.
  for (auto it = m_attributes.rbegin(); it != m_attributes.rend(); ++it) pool.push_back(std::move(*it));
  m_attributes.clear();
}

CxmlElement* CxmlElement::GetElement(unsigned int index) { return m_children.at(index); }
const CxmlElement* CxmlElement::GetElement(unsigned int index) const { return m_children.at(index); }

CxmlElement* CxmlElement::CreateElement(const std::wstring& name) {
  auto* element = new CxmlElement(name);
  m_children.push_back(element);
  return element;
}

void CxmlElement::AttachElement(CxmlElement* element) {
  if (element) m_children.push_back(element);
}

void CxmlElement::DetachElement(CxmlElement* element) {
  auto it = std::find(m_children.begin(), m_children.end(), element);
  if (it != m_children.end()) m_children.erase(it);
}

CxmlDocument::~CxmlDocument() { delete m_root; }

CxmlElement* CxmlDocument::CreateRoot(const std::wstring& name) {
  if (m_root) return nullptr;
  m_root = new CxmlElement(name);
  return m_root;
}

bool CxmlDocument::AttachRoot(CxmlElement* element) {
  if (m_root || !element) return false;
  m_root = element;
  return true;
}
