#include "io/package/ZvmHeaderDocument.h"

#include "photoscene/CxmlFormatter.h"

namespace Zenthor { namespace IO {

const std::wstring CZvmHeaderData::TAG = L"HeaderData";
const std::wstring CZvmHeaderData::ATT_NAME = L"name";
const std::wstring CZvmHeaderData::ATT_VERSION = L"version";
const std::wstring CZvmHeaderModelUnits::TAG = L"MUnits";
const std::wstring CZvmHeaderModelUnits::ATT_ID = L"id";
const std::wstring CZvmHeaderNumberOfNodes::TAG = L"NumNodes";
const std::wstring CZvmHeaderNumberOfNodes::ATT_VAL = L"val";
const std::wstring CZvmHeaderExtents::TAG = L"MExtents";
const std::wstring CZvmHeaderExtents::ATT_MINX = L"MinX";
const std::wstring CZvmHeaderExtents::ATT_MINY = L"MinY";
const std::wstring CZvmHeaderExtents::ATT_MINZ = L"MinZ";
const std::wstring CZvmHeaderExtents::ATT_MAXX = L"MaxX";
const std::wstring CZvmHeaderExtents::ATT_MAXY = L"MaxY";
const std::wstring CZvmHeaderExtents::ATT_MAXZ = L"MaxZ";
const std::wstring CZvmHeaderDirection::ATT_X = L"X";
const std::wstring CZvmHeaderDirection::ATT_Y = L"Y";
const std::wstring CZvmHeaderDirection::ATT_Z = L"Z";
const std::wstring CZvmHeaderModelFront::TAG = L"MFront";
const std::wstring CZvmHeaderModelUp::TAG = L"MUp";
const std::wstring CZvmHeaderWorldMatrix::TAG = L"WorldMatrix";
const std::wstring CZvmHeaderScaleMatrix::TAG = L"MSMatrix";
const std::wstring CZvmHeaderMatrix::ATT_M11 = L"m11", CZvmHeaderMatrix::ATT_M12 = L"m12",
                   CZvmHeaderMatrix::ATT_M13 = L"m13", CZvmHeaderMatrix::ATT_M14 = L"m14",
                   CZvmHeaderMatrix::ATT_M21 = L"m21", CZvmHeaderMatrix::ATT_M22 = L"m22",
                   CZvmHeaderMatrix::ATT_M23 = L"m23", CZvmHeaderMatrix::ATT_M24 = L"m24",
                   CZvmHeaderMatrix::ATT_M31 = L"m31", CZvmHeaderMatrix::ATT_M32 = L"m32",
                   CZvmHeaderMatrix::ATT_M33 = L"m33", CZvmHeaderMatrix::ATT_M34 = L"m34",
                   CZvmHeaderMatrix::ATT_M41 = L"m41", CZvmHeaderMatrix::ATT_M42 = L"m42",
                   CZvmHeaderMatrix::ATT_M43 = L"m43", CZvmHeaderMatrix::ATT_M44 = L"m44";
const std::wstring CZvmHeaderDocument::TAG = L"";

namespace {
const std::wstring* const kMatrixNames[16] = {
    &CZvmHeaderMatrix::ATT_M11, &CZvmHeaderMatrix::ATT_M12, &CZvmHeaderMatrix::ATT_M13, &CZvmHeaderMatrix::ATT_M14,
    &CZvmHeaderMatrix::ATT_M21, &CZvmHeaderMatrix::ATT_M22, &CZvmHeaderMatrix::ATT_M23, &CZvmHeaderMatrix::ATT_M24,
    &CZvmHeaderMatrix::ATT_M31, &CZvmHeaderMatrix::ATT_M32, &CZvmHeaderMatrix::ATT_M33, &CZvmHeaderMatrix::ATT_M34,
    &CZvmHeaderMatrix::ATT_M41, &CZvmHeaderMatrix::ATT_M42, &CZvmHeaderMatrix::ATT_M43, &CZvmHeaderMatrix::ATT_M44};
}

CZvmHeaderMatrix::CZvmHeaderMatrix(const std::wstring& tag) : CxmlElement(tag)
{
    for (int i = 0; i < 16; ++i)
        m_values[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void CZvmHeaderMatrix::WriteMembers(CxmlFormatter& formatter) const
{
    for (int i = 0; i < 16; ++i)
        formatter.WriteAttribute(*kMatrixNames[i], m_values[i], 0u);
}

bool CZvmHeaderMatrix::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    for (int i = 0; i < 16; ++i) {
        if (name == *kMatrixNames[i]) {
            m_values[i] = CxmlTranscoder::GetDouble(value);
            return true;
        }
    }
    return false;
}

bool CZvmHeaderMatrix::Copy(const CZvmHeaderMatrix& source, bool)
{
    for (int i = 0; i < 16; ++i)
        m_values[i] = source.m_values[i];
    return true;
}

void CZvmHeaderModelUnits::WriteMembers(CxmlFormatter& formatter) const { formatter.WriteAttribute(ATT_ID, m_Id); }

bool CZvmHeaderModelUnits::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name != ATT_ID)
        return false;
    m_Id = CxmlTranscoder::GetInteger(value);
    return true;
}

void CZvmHeaderNumberOfNodes::WriteMembers(CxmlFormatter& formatter) const { formatter.WriteAttribute(ATT_VAL, m_Val); }

bool CZvmHeaderNumberOfNodes::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name != ATT_VAL)
        return false;
    m_Val = CxmlTranscoder::GetInteger(value);
    return true;
}

void CZvmHeaderExtents::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(ATT_MINX, m_MinX, 0u);
    formatter.WriteAttribute(ATT_MINY, m_MinY, 0u);
    formatter.WriteAttribute(ATT_MINZ, m_MinZ, 0u);
    formatter.WriteAttribute(ATT_MAXX, m_MaxX, 0u);
    formatter.WriteAttribute(ATT_MAXY, m_MaxY, 0u);
    formatter.WriteAttribute(ATT_MAXZ, m_MaxZ, 0u);
}

bool CZvmHeaderExtents::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    double* const targets[] = {&m_MinX, &m_MinY, &m_MinZ, &m_MaxX, &m_MaxY, &m_MaxZ};
    const std::wstring* const names[] = {&ATT_MINX, &ATT_MINY, &ATT_MINZ, &ATT_MAXX, &ATT_MAXY, &ATT_MAXZ};
    for (int i = 0; i < 6; ++i) {
        if (name == *names[i]) {
            *targets[i] = CxmlTranscoder::GetDouble(value);
            return true;
        }
    }
    return false;
}

bool CZvmHeaderExtents::Copy(const CZvmHeaderExtents& source, bool)
{
    m_MinX = source.m_MinX; m_MinY = source.m_MinY; m_MinZ = source.m_MinZ;
    m_MaxX = source.m_MaxX; m_MaxY = source.m_MaxY; m_MaxZ = source.m_MaxZ;
    return true;
}

CZvmHeaderDirection::CZvmHeaderDirection(const std::wstring& tag, double x, double y, double z)
    : CxmlElement(tag), m_X(x), m_Y(y), m_Z(z)
{
}

void CZvmHeaderDirection::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(ATT_X, m_X, 0u);
    formatter.WriteAttribute(ATT_Y, m_Y, 0u);
    formatter.WriteAttribute(ATT_Z, m_Z, 0u);
}

bool CZvmHeaderDirection::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    double* target = name == ATT_X ? &m_X : name == ATT_Y ? &m_Y : name == ATT_Z ? &m_Z : nullptr;
    if (!target)
        return false;
    *target = CxmlTranscoder::GetDouble(value);
    return true;
}

bool CZvmHeaderDirection::Copy(const CZvmHeaderDirection& source, bool)
{
    m_X = source.m_X; m_Y = source.m_Y; m_Z = source.m_Z;
    return true;
}

CZvmHeaderData::CZvmHeaderData() : CxmlElement(TAG), m_Version(L"1.6") {}

void CZvmHeaderData::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(ATT_NAME, m_Name);
    formatter.WriteAttribute(ATT_VERSION, m_Version);
}

bool CZvmHeaderData::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name == ATT_NAME)
        m_Name = value;
    else if (name == ATT_VERSION)
        m_Version = value;
    else
        return false;
    return true;
}

bool CZvmHeaderData::Copy(const CZvmHeaderData& source, bool deep)
{
    m_Name = source.m_Name;
    m_Version = source.m_Version;
    if (deep && &source != this) {
        XmlPattern::CopySingle(*this, m_WorldMatrix, source.m_WorldMatrix);
        XmlPattern::CopySingle(*this, m_ModelUnits, source.m_ModelUnits);
        XmlPattern::CopySingle(*this, m_ScaleMatrix, source.m_ScaleMatrix);
        XmlPattern::CopySingle(*this, m_Extents, source.m_Extents);
        XmlPattern::CopySingle(*this, m_NumberOfNodes, source.m_NumberOfNodes);
        XmlPattern::CopySingle(*this, m_ModelFront, source.m_ModelFront);
        XmlPattern::CopySingle(*this, m_ModelUp, source.m_ModelUp);
    }
    return true;
}

CZvmHeaderData* CZvmHeaderDocument::CreateData()
{
    if (GetRoot())
        return nullptr;
    CZvmHeaderData* data = new CZvmHeaderData();
    AttachRoot(data);
    m_data = data;
    return data;
}

CxmlElement* CZvmHeaderParser::OnElement(CxmlElement* element, CxmlElement* parent)
{
    using namespace XmlPattern;
    const std::wstring& tag = element->GetName();
    CxmlDocument* document = GetDocument();
    if (tag == CZvmHeaderData::TAG)
        return PlaceRoot<CZvmHeaderData, CZvmHeaderDocument>(*element, parent, document, *this);
    if (tag == CZvmHeaderModelUnits::TAG)
        return Place(*element, parent, document, &CZvmHeaderData::CreateModelUnits, *this);
    if (tag == CZvmHeaderWorldMatrix::TAG)
        return Place(*element, parent, document, &CZvmHeaderData::CreateWorldMatrix, *this);
    if (tag == CZvmHeaderScaleMatrix::TAG)
        return Place(*element, parent, document, &CZvmHeaderData::CreateScaleMatrix, *this);
    if (tag == CZvmHeaderExtents::TAG)
        return Place(*element, parent, document, &CZvmHeaderData::CreateExtents, *this);
    if (tag == CZvmHeaderNumberOfNodes::TAG)
        return Place(*element, parent, document, &CZvmHeaderData::CreateNumberOfNodes, *this);
    if (tag == CZvmHeaderModelFront::TAG)
        return Place(*element, parent, document, &CZvmHeaderData::CreateModelFront, *this);
    if (tag == CZvmHeaderModelUp::TAG)
        return Place(*element, parent, document, &CZvmHeaderData::CreateModelUp, *this);
    return CxmlParser::OnElement(element, parent);
}

}}
