#pragma once
// Shared pieces of the package's typed XML elements: typed members, lists and singles of
// children held beside the generic child list, and the placement of parsed elements.
#include "photoscene/CxmlParser.h"

#include <memory>
#include <vector>

#define ZVM_XML_MEMBER(Type, Name, Default)                                                  \
public:                                                                                     \
    Type Get##Name() const { return m_##Name; }                                             \
    void Set##Name(Type value) { m_##Name = value; }                                        \
private:                                                                                    \
    Type m_##Name = Default;

#define ZVM_XML_STRING_MEMBER(Name)                                                          \
public:                                                                                     \
    const std::wstring& Get##Name() const { return m_##Name; }                              \
    void Set##Name(const std::wstring& value) { m_##Name = value; }                         \
private:                                                                                    \
    std::wstring m_##Name = CxmlElement::STR_EMPTY;

#define ZVM_XML_SINGLE(Type, Name)                                                           \
public:                                                                                     \
    Type* Create##Name() { return XmlPattern::CreateSingleChild(*this, m_##Name); }          \
    void Delete##Name() { XmlPattern::DeleteSingleChild(*this, m_##Name); }                  \
    Type* Get##Name() { return m_##Name; }                                                   \
    const Type* Get##Name() const { return m_##Name; }                                       \
private:                                                                                    \
    Type* m_##Name = nullptr;

#define ZVM_XML_LIST(Type, Name)                                                             \
public:                                                                                     \
    Type* Create##Name() { return XmlPattern::CreateListChild(*this, m_##Name##List); }      \
    void Delete##Name(unsigned index) { XmlPattern::DeleteListChild(*this, m_##Name##List, index); } \
    Type* Get##Name(unsigned index) { return XmlPattern::GetListChild(m_##Name##List, index); } \
    const Type* Get##Name(unsigned index) const { return XmlPattern::GetListChild(m_##Name##List, index); } \
    unsigned Get##Name##Count() const { return unsigned(m_##Name##List.size()); }           \
private:                                                                                    \
    std::vector<Type*> m_##Name##List;

namespace Zenthor { namespace IO { namespace XmlPattern {

template <class Child>
Child* CreateListChild(CxmlElement& owner, std::vector<Child*>& list)
{
    Child* child = new Child();
    list.push_back(child);
    owner.AttachElement(child);
    return child;
}

template <class Child>
void DeleteListChild(CxmlElement& owner, std::vector<Child*>& list, unsigned index)
{
    if (index >= list.size() || !list[index])
        return;
    Child* child = list[index];
    owner.DetachElement(child);
    list.erase(list.begin() + index);
    delete child;
}

template <class Child>
Child* GetListChild(const std::vector<Child*>& list, unsigned index)
{
    return index < list.size() ? list[index] : nullptr;
}

template <class Child>
Child* CreateSingleChild(CxmlElement& owner, Child*& single)
{
    Child* child = new Child();
    if (!single)
        single = child;
    owner.AttachElement(child);
    return child;
}

template <class Child>
void DeleteSingleChild(CxmlElement& owner, Child*& single)
{
    if (!single)
        return;
    owner.DetachElement(single);
    delete single;
    single = nullptr;
}

// Deep copy of a list: the target is brought to the source's length, surplus entries leave.
template <class Child>
void CopyList(CxmlElement& owner, std::vector<Child*>& target, const std::vector<Child*>& source)
{
    while (target.size() > source.size())
        DeleteListChild(owner, target, unsigned(target.size() - 1));
    while (target.size() < source.size())
        CreateListChild(owner, target);
    for (std::size_t i = 0; i < source.size(); ++i)
        if (target[i] != source[i])
            target[i]->Copy(*source[i], true);
}

template <class Child>
void CopySingle(CxmlElement& owner, Child*& target, const Child* source)
{
    if (!source || target == source)
        return;
    if (!target)
        CreateSingleChild(owner, target);
    target->Copy(*source, true);
}

// Moves the generic element's attributes onto the typed one: known names set members,
// the others stay as generic attributes.
template <class Typed>
void TakeAttributes(CxmlElement& generic, Typed& typed, CxmlTranscoder& transcoder)
{
    for (auto& attribute : generic.ReleaseAttributes()) {
        if (!typed.ParseAttribute(attribute->GetName(), attribute->GetValue(), transcoder))
            typed.AdoptAttribute(std::move(attribute));
    }
}

// Places a parsed element: through the typed parent's create operation when the parent is
// of that class, as a plain child of any other parent, or as the document root.
template <class Typed, class Parent>
CxmlElement* Place(CxmlElement& generic, CxmlElement* parent, CxmlDocument* document,
                   Typed* (Parent::*create)(), CxmlTranscoder& transcoder)
{
    Typed* typed = nullptr;
    if (parent) {
        if (Parent* typedParent = dynamic_cast<Parent*>(parent)) {
            typed = (typedParent->*create)();
        } else {
            typed = new Typed();
            parent->AttachElement(typed);
        }
    } else {
        if (!document || document->GetRoot())
            return nullptr;
        typed = new Typed();
        document->AttachRoot(typed);
    }
    TakeAttributes(generic, *typed, transcoder);
    return typed;
}

// Places a root element: a plain child under a parent, else the document's data.
template <class Typed, class Document>
CxmlElement* PlaceRoot(CxmlElement& generic, CxmlElement* parent, CxmlDocument* document, CxmlTranscoder& transcoder)
{
    Typed* typed = nullptr;
    if (parent) {
        typed = new Typed();
        parent->AttachElement(typed);
    } else {
        Document* typedDocument = dynamic_cast<Document*>(document);
        typed = typedDocument ? typedDocument->CreateData() : nullptr;
        if (!typed)
            return nullptr;
    }
    TakeAttributes(generic, *typed, transcoder);
    return typed;
}

}}}
