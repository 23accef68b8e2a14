#pragma once
// Generic XML tree: attributes, elements and documents, the base of every typed element.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CxmlFormatter;

class CxmlAttribute {
public:
  CxmlAttribute(const std::wstring& name, const std::wstring& value) : m_name(name), m_value(value) {}
  CxmlAttribute(std::wstring&& name, std::wstring&& value) : m_name(std::move(name)), m_value(std::move(value)) {}
  const std::wstring& GetName() const { return m_name; }
  const std::wstring& GetValue() const { return m_value; }

private:
  friend class CxqsParser;  // refills attributes in place while reading
  std::wstring m_name;
  std::wstring m_value;
};

class CxmlElement {
public:
  static const std::wstring STR_EMPTY;

  explicit CxmlElement(const std::wstring& name);
  CxmlElement(const CxmlElement&) = delete;
  CxmlElement& operator=(const CxmlElement&) = delete;
  virtual ~CxmlElement();

  // True when the element holds nothing worth writing; the writer then skips it.
  virtual bool IsDefault() const;
  // Writes the typed attributes of a derived element.
  virtual void WriteMembers(CxmlFormatter& formatter) const;
  virtual bool HasText() const;
  virtual void WriteText(CxmlFormatter& formatter) const;
  // Receives one piece of character data; the default collapses white space.
  virtual void ParseText(const std::wstring& text);
  // Called by the reader once the element's end tag has been read, so elements that
  // carry pieces of text over from one call of ParseText to the next can finish them.
  virtual void EndText();

  const std::wstring& GetName() const { return m_name; }
  void SetName(const std::wstring& name) { m_name = name; }

  unsigned int CountAttributes() const { return static_cast<unsigned int>(m_attributes.size()); }
  CxmlAttribute* GetAttribute(unsigned int index);  // std::out_of_range outside the list
  const CxmlAttribute* GetAttribute(unsigned int index) const;
  CxmlAttribute* CreateAttribute(const std::wstring& name, const std::wstring& value);
  CxmlAttribute* CreateAttribute(const CxmlAttribute& attribute);
  // Appends an attribute taken over from elsewhere (used by the parsers; null is ignored).
  void AdoptAttribute(std::unique_ptr<CxmlAttribute> attribute);
  // Hands the generic attributes over to the caller, leaving this element without them.
  std::vector<std::unique_ptr<CxmlAttribute>> ReleaseAttributes();

  unsigned int CountElements() const { return static_cast<unsigned int>(m_children.size()); }
  CxmlElement* GetElement(unsigned int index);  // std::out_of_range outside the list
  const CxmlElement* GetElement(unsigned int index) const;
  CxmlElement* CreateElement(const std::wstring& name);
  void AttachElement(CxmlElement* element);
  void DetachElement(CxmlElement* element);

  void SetTextString(const std::wstring& text) { m_text = text; }
  void AppendTextString(const std::wstring& text) { m_text += text; }
  const std::wstring& GetTextString() const { return m_text; }

private:
  friend class CxqsParser;
  // Moves the attributes to the end of pool, keeping this element's storage.
  void MoveAttributesTo(std::vector<std::unique_ptr<CxmlAttribute>>& pool);

  std::wstring m_name;
  std::vector<std::unique_ptr<CxmlAttribute>> m_attributes;
  std::vector<CxmlElement*> m_children;  // owned
  std::wstring m_text;
};

class CxmlDocument {
public:
  CxmlDocument() = default;
  explicit CxmlDocument(const std::wstring& name) : m_name(name) {}
  CxmlDocument(const CxmlDocument&) = delete;
  CxmlDocument& operator=(const CxmlDocument&) = delete;
  virtual ~CxmlDocument();

  const std::wstring& GetName() const { return m_name; }
  void SetName(const std::wstring& name) { m_name = name; }
  CxmlElement* GetRoot() { return m_root; }
  const CxmlElement* GetRoot() const { return m_root; }
  // A generic root, or null when the document already has a root.
  CxmlElement* CreateRoot(const std::wstring& name);
  // Takes the element as root; false (element not taken) when a root exists.
  bool AttachRoot(CxmlElement* element);

private:
  std::wstring m_name;
  CxmlElement* m_root = nullptr;  // owned
};
