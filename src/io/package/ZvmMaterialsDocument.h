#pragma once
// The materials document of a mesh package.
#include "io/package/ZvmXmlPattern.h"

namespace Zenthor { namespace IO {

class CZvmMaterialsColor : public CxmlElement {
public:
    static const std::wstring ATT_R, ATT_G, ATT_B;
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMaterialsColor& source, bool);
    ZVM_XML_MEMBER(double, R, 0.0)
    ZVM_XML_MEMBER(double, G, 0.0)
    ZVM_XML_MEMBER(double, B, 0.0)
protected:
    CZvmMaterialsColor(const std::wstring& tag, double channel);
};

class CZvmMaterialsAmbientColor : public CZvmMaterialsColor {
public:
    static const std::wstring TAG;
    CZvmMaterialsAmbientColor() : CZvmMaterialsColor(TAG, 0.0) {}
};

class CZvmMaterialsDiffuseColor : public CZvmMaterialsColor {
public:
    static const std::wstring TAG;
    CZvmMaterialsDiffuseColor() : CZvmMaterialsColor(TAG, 0.8) {}
};

class CZvmMaterialsSpecularColor : public CZvmMaterialsColor {
public:
    static const std::wstring TAG;
    CZvmMaterialsSpecularColor() : CZvmMaterialsColor(TAG, 0.0) {}
};

class CZvmMaterialsMaterial : public CxmlElement {
public:
    static const std::wstring TAG, ATT_NAME, ATT_TEXTURETAG, ATT_OPACITY, ATT_GLOSSINESS;
    CZvmMaterialsMaterial() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMaterialsMaterial& source, bool deep);
    ZVM_XML_STRING_MEMBER(Name)
    ZVM_XML_STRING_MEMBER(TextureTag)
    ZVM_XML_MEMBER(double, Opacity, 1.0)
    ZVM_XML_MEMBER(double, Glossiness, 32.0)
    ZVM_XML_SINGLE(CZvmMaterialsAmbientColor, AmbientColor)
    ZVM_XML_SINGLE(CZvmMaterialsDiffuseColor, DiffuseColor)
    ZVM_XML_SINGLE(CZvmMaterialsSpecularColor, SpecularColor)
};

class CZvmMaterialsData : public CxmlElement {
public:
    static const std::wstring TAG;
    CZvmMaterialsData() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    bool ParseAttribute(const std::wstring&, const std::wstring&, CxmlTranscoder&) { return false; }
    bool Copy(const CZvmMaterialsData& source, bool deep);
    ZVM_XML_LIST(CZvmMaterialsMaterial, Material)
};

class CZvmMaterialsDocument : public CxmlDocument {
public:
    static const std::wstring TAG;
    CZvmMaterialsDocument() : CxmlDocument(TAG) {}
    CZvmMaterialsData* CreateData();
    CZvmMaterialsData* GetData() { return m_data; }
    const CZvmMaterialsData* GetData() const { return m_data; }
private:
    CZvmMaterialsData* m_data = nullptr;
};

class CZvmMaterialsParser : public CxmlParser {
public:
    CxmlElement* OnElement(CxmlElement* element, CxmlElement* parent) override;
    CxmlElement* OnParseData(CxmlElement* element, CxmlElement* parent);
    CxmlElement* OnParseMaterial(CxmlElement* element, CxmlElement* parent);
    CxmlElement* OnParseAmbientColor(CxmlElement* element, CxmlElement* parent);
    CxmlElement* OnParseDiffuseColor(CxmlElement* element, CxmlElement* parent);
    CxmlElement* OnParseSpecularColor(CxmlElement* element, CxmlElement* parent);
};

}}
