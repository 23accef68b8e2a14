#include "io/package/ZvmMaterialsDocument.h"

#include "photoscene/CxmlFormatter.h"

namespace Zenthor { namespace IO {

const std::wstring CZvmMaterialsColor::ATT_R = L"r";
const std::wstring CZvmMaterialsColor::ATT_G = L"g";
const std::wstring CZvmMaterialsColor::ATT_B = L"b";
const std::wstring CZvmMaterialsAmbientColor::TAG = L"AC";
const std::wstring CZvmMaterialsDiffuseColor::TAG = L"DC";
const std::wstring CZvmMaterialsSpecularColor::TAG = L"SC";
const std::wstring CZvmMaterialsMaterial::TAG = L"Material";
const std::wstring CZvmMaterialsMaterial::ATT_NAME = L"name";
const std::wstring CZvmMaterialsMaterial::ATT_TEXTURETAG = L"textureTag";
const std::wstring CZvmMaterialsMaterial::ATT_OPACITY = L"opacity";
const std::wstring CZvmMaterialsMaterial::ATT_GLOSSINESS = L"glossiness";
const std::wstring CZvmMaterialsData::TAG = L"MaterialsData";
const std::wstring CZvmMaterialsDocument::TAG = L"";

CZvmMaterialsColor::CZvmMaterialsColor(const std::wstring& tag, double channel)
    : CxmlElement(tag), m_R(channel), m_G(channel), m_B(channel)
{
}

void CZvmMaterialsColor::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(ATT_R, m_R, 0u);
    formatter.WriteAttribute(ATT_G, m_G, 0u);
    formatter.WriteAttribute(ATT_B, m_B, 0u);
}

bool CZvmMaterialsColor::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    double* target = name == ATT_R ? &m_R : name == ATT_G ? &m_G : name == ATT_B ? &m_B : nullptr;
    if (!target)
        return false;
    *target = CxmlTranscoder::GetDouble(value);
    return true;
}

bool CZvmMaterialsColor::Copy(const CZvmMaterialsColor& source, bool)
{
    m_R = source.m_R; m_G = source.m_G; m_B = source.m_B;
    return true;
}

void CZvmMaterialsMaterial::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(ATT_NAME, m_Name);
    formatter.WriteAttribute(ATT_TEXTURETAG, m_TextureTag);
    formatter.WriteAttribute(ATT_OPACITY, m_Opacity, 0u);
    formatter.WriteAttribute(ATT_GLOSSINESS, m_Glossiness, 0u);
}

bool CZvmMaterialsMaterial::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name == ATT_NAME)
        m_Name = value;
    else if (name == ATT_TEXTURETAG)
        m_TextureTag = value;
    else if (name == ATT_OPACITY)
        m_Opacity = CxmlTranscoder::GetDouble(value);
    else if (name == ATT_GLOSSINESS)
        m_Glossiness = CxmlTranscoder::GetDouble(value);
    else
        return false;
    return true;
}

bool CZvmMaterialsMaterial::Copy(const CZvmMaterialsMaterial& source, bool deep)
{
    m_Name = source.m_Name;
    m_TextureTag = source.m_TextureTag;
    m_Opacity = source.m_Opacity;
    m_Glossiness = source.m_Glossiness;
    if (deep && &source != this) {
        XmlPattern::CopySingle(*this, m_AmbientColor, source.m_AmbientColor);
        XmlPattern::CopySingle(*this, m_DiffuseColor, source.m_DiffuseColor);
        XmlPattern::CopySingle(*this, m_SpecularColor, source.m_SpecularColor);
    }
    return true;
}

bool CZvmMaterialsData::Copy(const CZvmMaterialsData& source, bool deep)
{
    if (deep && &source != this)
        XmlPattern::CopyList(*this, m_MaterialList, source.m_MaterialList);
    return true;
}

CZvmMaterialsData* CZvmMaterialsDocument::CreateData()
{
    if (GetRoot())
        return nullptr;
    CZvmMaterialsData* data = new CZvmMaterialsData();
    AttachRoot(data);
    m_data = data;
    return data;
}

CxmlElement* CZvmMaterialsParser::OnElement(CxmlElement* element, CxmlElement* parent)
{
    const std::wstring& tag = element->GetName();
    if (tag == CZvmMaterialsData::TAG)
        return OnParseData(element, parent);
    if (tag == CZvmMaterialsSpecularColor::TAG)
        return OnParseSpecularColor(element, parent);
    if (tag == CZvmMaterialsDiffuseColor::TAG)
        return OnParseDiffuseColor(element, parent);
    if (tag == CZvmMaterialsAmbientColor::TAG)
        return OnParseAmbientColor(element, parent);
    if (tag == CZvmMaterialsMaterial::TAG)
        return OnParseMaterial(element, parent);
    return CxmlParser::OnElement(element, parent);
}

CxmlElement* CZvmMaterialsParser::OnParseData(CxmlElement* element, CxmlElement* parent)
{
    return XmlPattern::PlaceRoot<CZvmMaterialsData, CZvmMaterialsDocument>(*element, parent, GetDocument(), *this);
}

CxmlElement* CZvmMaterialsParser::OnParseMaterial(CxmlElement* element, CxmlElement* parent)
{
    return XmlPattern::Place(*element, parent, GetDocument(), &CZvmMaterialsData::CreateMaterial, *this);
}

CxmlElement* CZvmMaterialsParser::OnParseAmbientColor(CxmlElement* element, CxmlElement* parent)
{
    return XmlPattern::Place(*element, parent, GetDocument(), &CZvmMaterialsMaterial::CreateAmbientColor, *this);
}

CxmlElement* CZvmMaterialsParser::OnParseDiffuseColor(CxmlElement* element, CxmlElement* parent)
{
    return XmlPattern::Place(*element, parent, GetDocument(), &CZvmMaterialsMaterial::CreateDiffuseColor, *this);
}

CxmlElement* CZvmMaterialsParser::OnParseSpecularColor(CxmlElement* element, CxmlElement* parent)
{
    return XmlPattern::Place(*element, parent, GetDocument(), &CZvmMaterialsMaterial::CreateSpecularColor, *this);
}

}}
