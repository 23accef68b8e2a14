#include "io/package/ZvmMetaDocument.h"

#include "photoscene/CxmlFormatter.h"

#include <stdexcept>

namespace Zenthor { namespace IO {

const std::wstring CZvmMetaUnitlessCoordinate::TAG = L"UnitlessCoordinate";
const std::wstring CZvmMetaUnitlessCoordinate::ATT_X = L"X";
const std::wstring CZvmMetaUnitlessCoordinate::ATT_Y = L"Y";
const std::wstring CZvmMetaUnitlessCoordinate::ATT_Z = L"Z";
const std::wstring CZvmMetaReferenceCoordinate::TAG = L"ReferenceCoordinate";
const std::wstring CZvmMetaReferenceCoordinate::ATT_X = L"X";
const std::wstring CZvmMetaReferenceCoordinate::ATT_Y = L"Y";
const std::wstring CZvmMetaReferenceCoordinate::ATT_Z = L"Z";
const std::wstring CZvmMetaModelMajorPlane::TAG = L"MMP";
const std::wstring CZvmMetaModelMajorPlane::ATT_X = L"x";
const std::wstring CZvmMetaModelMajorPlane::ATT_Y = L"y";
const std::wstring CZvmMetaModelMajorPlane::ATT_Z = L"z";
const std::wstring CZvmMetaBounds::ATT_MINX = L"MinX";
const std::wstring CZvmMetaBounds::ATT_MINY = L"MinY";
const std::wstring CZvmMetaBounds::ATT_MAXX = L"MaxX";
const std::wstring CZvmMetaBounds::ATT_MAXY = L"MaxY";
const std::wstring CZvmMetaPackedBounds::TAG = L"PACKEDBOUNDS";
const std::wstring CZvmMetaDirtyPackedBounds::TAG = L"DIRTYPACKEDBOUNDS";
const std::wstring CZvmMetaEmptyBox::TAG = L"EB";
const std::wstring CZvmMetaEmptyBox::ATT_X = L"x";
const std::wstring CZvmMetaEmptyBox::ATT_Y = L"y";
const std::wstring CZvmMetaEmptyBox::ATT_W = L"w";
const std::wstring CZvmMetaEmptyBox::ATT_H = L"h";
const std::wstring CZvmMetaMapPacker::TAG = L"MP";
const std::wstring CZvmMetaMapPacker::ATT_MATERIALNAME = L"MaterialName";
const std::wstring CZvmMetaSurveyPoint::TAG = L"SurveyPoint";
const std::wstring CZvmMetaSurveyPoint::ATT_LABEL = L"label";
const std::wstring CZvmMetaCellAddress::TAG = L"CA";
const std::wstring CZvmMetaCellAddress::ATT_I = L"i";
const std::wstring CZvmMetaCellAddress::ATT_A = L"a";
const std::wstring CZvmMetaOrigin::TAG = L"ORG";
const std::wstring CZvmMetaOrigin::ATT_I = L"i";
const std::wstring CZvmMetaOrigin::ATT_A = L"a";
const std::wstring CZvmMetaCellIndexList::ATT_I = L"i";
const std::wstring CZvmMetaCellIndexList::ATT_A = L"a";
const std::wstring CZvmMetaCellVertexIndex::TAG = L"CVI";
const std::wstring CZvmMetaCellFaceIndex::TAG = L"CFI";
const std::wstring CZvmMetaIssue::TAG = L"Issue";
const std::wstring CZvmMetaIssue::ATT_ID = L"id";
const std::wstring CZvmMetaIssue::ATT_TYPE = L"type";
const std::wstring CZvmMetaIssue::ATT_SIZE = L"size";
const std::wstring CZvmMetaIssue::ATT_ANGLE = L"angle";
const std::wstring CZvmMetaIssue::ATT_PLANAR = L"planar";
const std::wstring CZvmMetaIssue::VAL_TYPE_UNKNOWN = L"UNKNOWN";
const std::wstring CZvmMetaIssue::VAL_TYPE_HOLE = L"HOLE";
const std::wstring CZvmMetaIssue::VAL_TYPE_SPIKE = L"SPIKE";
const std::wstring CZvmMetaIssue::VAL_TYPE_INTERSECTION = L"INTERSECTION";
const std::wstring CZvmMetaIssue::VAL_TYPE_TUNNEL = L"TUNNEL";
const std::wstring CZvmMetaIssue::VAL_TYPE_ISLAND = L"ISLAND";
const std::wstring CZvmMetaIssue::VAL_TYPE_PRINT = L"PRINT";
const std::wstring CZvmMetaData::TAG = L"Metadata";
const std::wstring CZvmMetaData::ATT_ISSUES_STATE = L"issues_state";
const std::wstring CZvmMetaData::VAL_ISSUESSTATE_VALID = L"VALID";
const std::wstring CZvmMetaData::VAL_ISSUESSTATE_IGNORED = L"IGNORED";
const std::wstring CZvmMetaData::VAL_ISSUESSTATE_INVALID = L"INVALID";
const std::wstring CZvmMetaData::VAL_ISSUESSTATE_DELETED = L"DELETED";
const std::wstring CZvmMetaDocument::TAG = L"";

namespace {
const std::wstring* const kUnitlessNames[3] = {&CZvmMetaUnitlessCoordinate::ATT_X, &CZvmMetaUnitlessCoordinate::ATT_Y,
                                               &CZvmMetaUnitlessCoordinate::ATT_Z};
const std::wstring* const kReferenceNames[3] = {&CZvmMetaReferenceCoordinate::ATT_X, &CZvmMetaReferenceCoordinate::ATT_Y,
                                                &CZvmMetaReferenceCoordinate::ATT_Z};
const std::wstring* const kPlaneNames[3] = {&CZvmMetaModelMajorPlane::ATT_X, &CZvmMetaModelMajorPlane::ATT_Y,
                                            &CZvmMetaModelMajorPlane::ATT_Z};
const std::wstring* const kBoundsNames[4] = {&CZvmMetaBounds::ATT_MINX, &CZvmMetaBounds::ATT_MINY,
                                             &CZvmMetaBounds::ATT_MAXX, &CZvmMetaBounds::ATT_MAXY};
const std::wstring* const kBoxNames[4] = {&CZvmMetaEmptyBox::ATT_X, &CZvmMetaEmptyBox::ATT_Y, &CZvmMetaEmptyBox::ATT_W,
                                          &CZvmMetaEmptyBox::ATT_H};

void ReadIdList(const std::wstring& value, std::vector<std::uint32_t>& out, CxmlTranscoder& transcoder)
{
    std::vector<std::uint32_t> ids;
    transcoder.Transcode(value, ids);
    out.insert(out.end(), ids.begin(), ids.end());
}
}

CZvmMetaTriple::CZvmMetaTriple(const std::wstring& tag, const std::wstring* const names[3], double z)
    : CxmlElement(tag), m_Z(z), m_names(names)
{
}

void CZvmMetaTriple::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(*m_names[0], m_X, 0u);
    formatter.WriteAttribute(*m_names[1], m_Y, 0u);
    formatter.WriteAttribute(*m_names[2], m_Z, 0u);
}

bool CZvmMetaTriple::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    double* target = name == *m_names[0] ? &m_X : name == *m_names[1] ? &m_Y : name == *m_names[2] ? &m_Z : nullptr;
    if (!target)
        return false;
    *target = CxmlTranscoder::GetDouble(value);
    return true;
}

bool CZvmMetaTriple::Copy(const CZvmMetaTriple& source, bool)
{
    m_X = source.m_X; m_Y = source.m_Y; m_Z = source.m_Z;
    return true;
}

CZvmMetaUnitlessCoordinate::CZvmMetaUnitlessCoordinate() : CZvmMetaTriple(TAG, kUnitlessNames, 1.0) {}
CZvmMetaReferenceCoordinate::CZvmMetaReferenceCoordinate() : CZvmMetaTriple(TAG, kReferenceNames, 1.0) {}
CZvmMetaModelMajorPlane::CZvmMetaModelMajorPlane() : CZvmMetaTriple(TAG, kPlaneNames, 0.0) {}

CZvmMetaQuad::CZvmMetaQuad(const std::wstring& tag, const std::wstring* const names[4]) : CxmlElement(tag), m_names(names) {}

void CZvmMetaQuad::WriteMembers(CxmlFormatter& formatter) const
{
    for (int i = 0; i < 4; ++i)
        if (m_v[i] != 0)
            formatter.WriteAttribute(*m_names[i], m_v[i]);
}

bool CZvmMetaQuad::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    for (int i = 0; i < 4; ++i) {
        if (name == *m_names[i]) {
            m_v[i] = CxmlTranscoder::GetInteger(value);
            return true;
        }
    }
    return false;
}

bool CZvmMetaQuad::Copy(const CZvmMetaQuad& source, bool)
{
    for (int i = 0; i < 4; ++i)
        m_v[i] = source.m_v[i];
    return true;
}

CZvmMetaBounds::CZvmMetaBounds(const std::wstring& tag) : CZvmMetaQuad(tag, kBoundsNames) {}
CZvmMetaEmptyBox::CZvmMetaEmptyBox() : CZvmMetaQuad(TAG, kBoxNames) {}

void CZvmMetaMapPacker::WriteMembers(CxmlFormatter& formatter) const { formatter.WriteAttribute(ATT_MATERIALNAME, m_MaterialName); }

bool CZvmMetaMapPacker::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name != ATT_MATERIALNAME)
        return false;
    m_MaterialName = value;
    return true;
}

bool CZvmMetaMapPacker::Copy(const CZvmMetaMapPacker& source, bool deep)
{
    m_MaterialName = source.m_MaterialName;
    if (deep && &source != this) {
        XmlPattern::CopySingle(*this, m_PackedBounds, source.m_PackedBounds);
        XmlPattern::CopySingle(*this, m_DirtyPackedBounds, source.m_DirtyPackedBounds);
        XmlPattern::CopyList(*this, m_EmptyBoxList, source.m_EmptyBoxList);
    }
    return true;
}

void CZvmMetaSurveyPoint::WriteMembers(CxmlFormatter& formatter) const { formatter.WriteAttribute(ATT_LABEL, m_Label); }

bool CZvmMetaSurveyPoint::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name != ATT_LABEL)
        return false;
    m_Label = value;
    return true;
}

bool CZvmMetaSurveyPoint::Copy(const CZvmMetaSurveyPoint& source, bool deep)
{
    m_Label = source.m_Label;
    if (deep && &source != this) {
        XmlPattern::CopySingle(*this, m_UnitlessCoordinate, source.m_UnitlessCoordinate);
        XmlPattern::CopySingle(*this, m_ReferenceCoordinate, source.m_ReferenceCoordinate);
    }
    return true;
}

void CZvmMetaCellAddress::WriteMembers(CxmlFormatter& formatter) const
{
    if (!m_Uuid.empty())
        formatter.WriteAttribute(ATT_I, m_Uuid);
    formatter.WriteAttribute(ATT_A, m_address, true);
}

bool CZvmMetaCellAddress::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder)
{
    if (name == ATT_I)
        m_Uuid = value;
    else if (name == ATT_A)
        ReadIdList(value, m_address, transcoder);
    else
        return false;
    return true;
}

bool CZvmMetaCellAddress::Copy(const CZvmMetaCellAddress& source, bool)
{
    m_Uuid = source.m_Uuid;
    m_SubNodeId = source.m_SubNodeId;
    if (&source != this)
        m_address = source.m_address;
    return true;
}

std::uint32_t CZvmMetaCellAddress::GetAddress(int index) const
{
    if (index < 0 || std::size_t(index) >= m_address.size())
        throw std::out_of_range("cell address position");
    return m_address[std::size_t(index)];
}

void CZvmMetaOrigin::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(ATT_I, m_Index);
    if (m_Address != 0)
        formatter.WriteAttribute(ATT_A, m_Address);
}

bool CZvmMetaOrigin::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name == ATT_I)
        m_Index = unsigned(CxmlTranscoder::GetInteger(value));
    else if (name == ATT_A)
        m_Address = unsigned(CxmlTranscoder::GetInteger(value));
    else
        return false;
    return true;
}

void CZvmMetaCellIndexList::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(ATT_I, m_indices, true);
    if (m_Address != 0)
        formatter.WriteAttribute(ATT_A, m_Address);
}

bool CZvmMetaCellIndexList::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder)
{
    if (name == ATT_I)
        ReadIdList(value, m_indices, transcoder);
    else if (name == ATT_A)
        m_Address = unsigned(CxmlTranscoder::GetInteger(value));
    else
        return false;
    return true;
}

bool CZvmMetaCellIndexList::Copy(const CZvmMetaCellIndexList& source, bool)
{
    if (&source != this)
        m_indices = source.m_indices;
    m_Address = source.m_Address;
    return true;
}

std::uint32_t CZvmMetaCellIndexList::GetIndex(int position) const
{
    if (position < 0 || std::size_t(position) >= m_indices.size())
        throw std::out_of_range("cell index position");
    return m_indices[std::size_t(position)];
}

const std::wstring& CZvmMetaIssue::GetTag(int type)
{
    static const std::wstring* const names[] = {&VAL_TYPE_UNKNOWN, &VAL_TYPE_HOLE, &VAL_TYPE_SPIKE, &VAL_TYPE_INTERSECTION,
                                                &VAL_TYPE_TUNNEL, &VAL_TYPE_ISLAND, &VAL_TYPE_PRINT};
    return type >= 1 && type <= 7 ? *names[type - 1] : CxmlElement::STR_EMPTY;
}

CZvmMetaIssue::Etype CZvmMetaIssue::GetType(const std::wstring& text)
{
    for (int type = 1; type <= 7; ++type)
        if (text == GetTag(type))
            return Etype(type);
    return UNKNOWN;
}

void CZvmMetaIssue::WriteMembers(CxmlFormatter& formatter) const
{
    formatter.WriteAttribute(ATT_ID, m_Id);
    formatter.WriteAttribute(ATT_TYPE, GetTag(m_Type));
    if (m_Size != 0)
        formatter.WriteAttribute(ATT_SIZE, m_Size);
    if (m_Angle != 0.0)
        formatter.WriteAttribute(ATT_ANGLE, m_Angle, 0u);
    if (m_Planar)
        formatter.WriteAttribute(ATT_PLANAR, true);
}

bool CZvmMetaIssue::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name == ATT_ID)
        m_Id = unsigned(CxmlTranscoder::GetInteger(value));
    else if (name == ATT_TYPE)
        m_Type = GetType(value);
    else if (name == ATT_SIZE)
        m_Size = unsigned(CxmlTranscoder::GetInteger(value));
    else if (name == ATT_ANGLE)
        m_Angle = CxmlTranscoder::GetDouble(value);
    else if (name == ATT_PLANAR)
        m_Planar = CxmlTranscoder::GetBoolean(value);
    else
        return false;
    return true;
}

bool CZvmMetaIssue::Copy(const CZvmMetaIssue& source, bool deep)
{
    m_Id = source.m_Id;
    m_Type = source.m_Type;
    m_Size = source.m_Size;
    m_Angle = source.m_Angle;
    m_Planar = source.m_Planar;
    if (deep && &source != this) {
        XmlPattern::CopyList(*this, m_CellAddressList, source.m_CellAddressList);
        XmlPattern::CopySingle(*this, m_Origin, source.m_Origin);
        XmlPattern::CopyList(*this, m_CellVertexIndexList, source.m_CellVertexIndexList);
        XmlPattern::CopyList(*this, m_CellFaceIndexList, source.m_CellFaceIndexList);
    }
    return true;
}

const std::wstring& CZvmMetaData::GetTag(int state)
{
    static const std::wstring* const names[] = {&VAL_ISSUESSTATE_VALID, &VAL_ISSUESSTATE_IGNORED,
                                                &VAL_ISSUESSTATE_INVALID, &VAL_ISSUESSTATE_DELETED};
    return state >= 1 && state <= 4 ? *names[state - 1] : CxmlElement::STR_EMPTY;
}

int CZvmMetaData::GetIssuesState(const std::wstring& text)
{
    for (int state = 1; state <= 4; ++state)
        if (text == GetTag(state))
            return state;
    return NONE;
}

void CZvmMetaData::WriteMembers(CxmlFormatter& formatter) const
{
    if (m_issuesState != NONE)
        formatter.WriteAttribute(ATT_ISSUES_STATE, GetTag(m_issuesState));
}

bool CZvmMetaData::ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder&)
{
    if (name != ATT_ISSUES_STATE)
        return false;
    m_issuesState = GetIssuesState(value);
    return true;
}

bool CZvmMetaData::Copy(const CZvmMetaData& source, bool deep)
{
    m_issuesState = source.m_issuesState;
    if (deep && &source != this) {
        XmlPattern::CopyList(*this, m_SurveyPointList, source.m_SurveyPointList);
        XmlPattern::CopyList(*this, m_IssueList, source.m_IssueList);
        XmlPattern::CopySingle(*this, m_ModelMajorPlane, source.m_ModelMajorPlane);
        XmlPattern::CopySingle(*this, m_MapPacker, source.m_MapPacker);
    }
    return true;
}

CZvmMetaData* CZvmMetaDocument::CreateData()
{
    if (GetRoot())
        return nullptr;
    CZvmMetaData* data = new CZvmMetaData();
    AttachRoot(data);
    m_data = data;
    return data;
}

CZvmMetaIssue* CZvmMetaDocument::GetIssue(std::uint32_t id)
{
    auto found = m_issues.find(id);
    return found == m_issues.end() ? nullptr : found->second;
}

const CZvmMetaIssue* CZvmMetaDocument::GetIssue(std::uint32_t id) const
{
    auto found = m_issues.find(id);
    return found == m_issues.end() ? nullptr : found->second;
}

CxmlElement* CZvmMetaParser::OnElement(CxmlElement* element, CxmlElement* parent)
{
    using namespace XmlPattern;
    const std::wstring& tag = element->GetName();
    CxmlDocument* document = GetDocument();
    if (tag == CZvmMetaData::TAG)
        return PlaceRoot<CZvmMetaData, CZvmMetaDocument>(*element, parent, document, *this);
    if (tag == CZvmMetaUnitlessCoordinate::TAG)
        return Place(*element, parent, document, &CZvmMetaSurveyPoint::CreateUnitlessCoordinate, *this);
    if (tag == CZvmMetaReferenceCoordinate::TAG)
        return Place(*element, parent, document, &CZvmMetaSurveyPoint::CreateReferenceCoordinate, *this);
    if (tag == CZvmMetaSurveyPoint::TAG)
        return Place(*element, parent, document, &CZvmMetaData::CreateSurveyPoint, *this);
    if (tag == CZvmMetaPackedBounds::TAG)
        return Place(*element, parent, document, &CZvmMetaMapPacker::CreatePackedBounds, *this);
    if (tag == CZvmMetaDirtyPackedBounds::TAG)
        return Place(*element, parent, document, &CZvmMetaMapPacker::CreateDirtyPackedBounds, *this);
    if (tag == CZvmMetaEmptyBox::TAG)
        return Place(*element, parent, document, &CZvmMetaMapPacker::CreateEmptyBox, *this);
    if (tag == CZvmMetaMapPacker::TAG)
        return Place(*element, parent, document, &CZvmMetaData::CreateMapPacker, *this);
    if (tag == CZvmMetaCellAddress::TAG)
        return Place(*element, parent, document, &CZvmMetaIssue::CreateCellAddress, *this);
    if (tag == CZvmMetaOrigin::TAG)
        return Place(*element, parent, document, &CZvmMetaIssue::CreateOrigin, *this);
    if (tag == CZvmMetaCellVertexIndex::TAG)
        return Place(*element, parent, document, &CZvmMetaIssue::CreateCellVertexIndex, *this);
    if (tag == CZvmMetaCellFaceIndex::TAG)
        return Place(*element, parent, document, &CZvmMetaIssue::CreateCellFaceIndex, *this);
    if (tag == CZvmMetaModelMajorPlane::TAG)
        return Place(*element, parent, document, &CZvmMetaData::CreateModelMajorPlane, *this);
    if (tag == CZvmMetaIssue::TAG) {
        bool hasId = false;
        for (unsigned i = 0; i < element->CountAttributes(); ++i)
            hasId = hasId || element->GetAttribute(i)->GetName() == CZvmMetaIssue::ATT_ID;
        CxmlElement* placed = Place(*element, parent, document, &CZvmMetaData::CreateIssue, *this);
        auto* metaDocument = dynamic_cast<CZvmMetaDocument*>(document);
        if (placed && hasId && metaDocument) {
            auto* issue = static_cast<CZvmMetaIssue*>(placed);
            metaDocument->RecordIssue(issue->GetId(), issue);
        }
        return placed;
    }
    return CxmlParser::OnElement(element, parent);
}

}}
