#pragma once
// The metadata document of a mesh package: issues state, survey points, issues, major plane
// and the map packer's rectangles.
#include "io/package/ZvmXmlPattern.h"

#include <cstdint>
#include <map>

namespace Zenthor { namespace IO {

// Three doubles under attribute names of the subclass.
class CZvmMetaTriple : public CxmlElement {
public:
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaTriple& source, bool);
    ZVM_XML_MEMBER(double, X, 0.0)
    ZVM_XML_MEMBER(double, Y, 0.0)
    ZVM_XML_MEMBER(double, Z, 0.0)
protected:
    CZvmMetaTriple(const std::wstring& tag, const std::wstring* const names[3], double z);
private:
    const std::wstring* const* m_names;
};

class CZvmMetaUnitlessCoordinate : public CZvmMetaTriple {
public:
    static const std::wstring TAG, ATT_X, ATT_Y, ATT_Z;
    CZvmMetaUnitlessCoordinate();
};

class CZvmMetaReferenceCoordinate : public CZvmMetaTriple {
public:
    static const std::wstring TAG, ATT_X, ATT_Y, ATT_Z;
    CZvmMetaReferenceCoordinate();
};

class CZvmMetaModelMajorPlane : public CZvmMetaTriple {
public:
    static const std::wstring TAG, ATT_X, ATT_Y, ATT_Z;
    CZvmMetaModelMajorPlane();
};

// Four integers, each written only when not 0; all zero means nothing is written.
class CZvmMetaQuad : public CxmlElement {
public:
    bool IsDefault() const override { return !m_v[0] && !m_v[1] && !m_v[2] && !m_v[3]; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaQuad& source, bool);
protected:
    CZvmMetaQuad(const std::wstring& tag, const std::wstring* const names[4]);
    int m_v[4] = {0, 0, 0, 0};
private:
    const std::wstring* const* m_names;
};

class CZvmMetaBounds : public CZvmMetaQuad {
public:
    static const std::wstring ATT_MINX, ATT_MINY, ATT_MAXX, ATT_MAXY;
    int GetMinX() const { return m_v[0]; } void SetMinX(int v) { m_v[0] = v; }
    int GetMinY() const { return m_v[1]; } void SetMinY(int v) { m_v[1] = v; }
    int GetMaxX() const { return m_v[2]; } void SetMaxX(int v) { m_v[2] = v; }
    int GetMaxY() const { return m_v[3]; } void SetMaxY(int v) { m_v[3] = v; }
protected:
    explicit CZvmMetaBounds(const std::wstring& tag);
};

class CZvmMetaPackedBounds : public CZvmMetaBounds {
public:
    static const std::wstring TAG;
    CZvmMetaPackedBounds() : CZvmMetaBounds(TAG) {}
};

class CZvmMetaDirtyPackedBounds : public CZvmMetaBounds {
public:
    static const std::wstring TAG;
    CZvmMetaDirtyPackedBounds() : CZvmMetaBounds(TAG) {}
};

class CZvmMetaEmptyBox : public CZvmMetaQuad {
public:
    static const std::wstring TAG, ATT_X, ATT_Y, ATT_W, ATT_H;
    CZvmMetaEmptyBox();
    int GetX() const { return m_v[0]; } void SetX(int v) { m_v[0] = v; }
    int GetY() const { return m_v[1]; } void SetY(int v) { m_v[1] = v; }
    int GetWidth() const { return m_v[2]; } void SetWidth(int v) { m_v[2] = v; }
    int GetHeight() const { return m_v[3]; } void SetHeight(int v) { m_v[3] = v; }
};

class CZvmMetaMapPacker : public CxmlElement {
public:
    static const std::wstring TAG, ATT_MATERIALNAME;
    CZvmMetaMapPacker() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaMapPacker& source, bool deep);
    ZVM_XML_STRING_MEMBER(MaterialName)
    ZVM_XML_SINGLE(CZvmMetaPackedBounds, PackedBounds)
    ZVM_XML_SINGLE(CZvmMetaDirtyPackedBounds, DirtyPackedBounds)
    ZVM_XML_LIST(CZvmMetaEmptyBox, EmptyBox)
};

class CZvmMetaSurveyPoint : public CxmlElement {
public:
    static const std::wstring TAG, ATT_LABEL;
    CZvmMetaSurveyPoint() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaSurveyPoint& source, bool deep);
    ZVM_XML_STRING_MEMBER(Label)
    ZVM_XML_SINGLE(CZvmMetaUnitlessCoordinate, UnitlessCoordinate)
    ZVM_XML_SINGLE(CZvmMetaReferenceCoordinate, ReferenceCoordinate)
};

class CZvmMetaCellAddress : public CxmlElement {
public:
    static const std::wstring TAG, ATT_I, ATT_A;
    CZvmMetaCellAddress() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaCellAddress& source, bool);
    void AddAddress(std::uint32_t code) { m_address.push_back(code); }
    int GetAddressCount() const { return int(m_address.size()); }
    std::uint32_t GetAddress(int index) const; // std::out_of_range outside the list
    ZVM_XML_STRING_MEMBER(Uuid)
    // Kept in memory only: the file's "i" is the uuid.
    ZVM_XML_MEMBER(int, SubNodeId, 0)
private:
    std::vector<std::uint32_t> m_address;
};

class CZvmMetaOrigin : public CxmlElement {
public:
    static const std::wstring TAG, ATT_I, ATT_A;
    CZvmMetaOrigin() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaOrigin& source, bool) { m_Index = source.m_Index; m_Address = source.m_Address; return true; }
    ZVM_XML_MEMBER(unsigned, Index, 0u)
    ZVM_XML_MEMBER(unsigned, Address, 0u)
};

class CZvmMetaCellIndexList : public CxmlElement {
public:
    static const std::wstring ATT_I, ATT_A;
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaCellIndexList& source, bool);
    void AddIndex(std::uint32_t index) { m_indices.push_back(index); }
    int GetIndexCount() const { return int(m_indices.size()); }
    std::uint32_t GetIndex(int position) const; // std::out_of_range outside the list
    ZVM_XML_MEMBER(unsigned, Address, 0u)
protected:
    explicit CZvmMetaCellIndexList(const std::wstring& tag) : CxmlElement(tag) {}
private:
    std::vector<std::uint32_t> m_indices;
};

class CZvmMetaCellVertexIndex : public CZvmMetaCellIndexList {
public:
    static const std::wstring TAG;
    CZvmMetaCellVertexIndex() : CZvmMetaCellIndexList(TAG) {}
};

class CZvmMetaCellFaceIndex : public CZvmMetaCellIndexList {
public:
    static const std::wstring TAG;
    CZvmMetaCellFaceIndex() : CZvmMetaCellIndexList(TAG) {}
};

class CZvmMetaIssue : public CxmlElement {
public:
    enum Etype { UNKNOWN = 1, HOLE = 2, SPIKE = 3, INTERSECTION = 4, TUNNEL = 5, ISLAND = 6, PRINT = 7 };
    static const std::wstring TAG, ATT_ID, ATT_TYPE, ATT_SIZE, ATT_ANGLE, ATT_PLANAR;
    static const std::wstring VAL_TYPE_UNKNOWN, VAL_TYPE_HOLE, VAL_TYPE_SPIKE, VAL_TYPE_INTERSECTION,
        VAL_TYPE_TUNNEL, VAL_TYPE_ISLAND, VAL_TYPE_PRINT;
    static const std::wstring& GetTag(int type);
    static Etype GetType(const std::wstring& text);

    CZvmMetaIssue() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaIssue& source, bool deep);
    ZVM_XML_MEMBER(unsigned, Id, 0u)
    ZVM_XML_MEMBER(int, Type, UNKNOWN)
    ZVM_XML_MEMBER(unsigned, Size, 0u)
    ZVM_XML_MEMBER(double, Angle, 0.0)
    ZVM_XML_MEMBER(bool, Planar, false)
    ZVM_XML_LIST(CZvmMetaCellAddress, CellAddress)
    ZVM_XML_SINGLE(CZvmMetaOrigin, Origin)
    ZVM_XML_LIST(CZvmMetaCellVertexIndex, CellVertexIndex)
    ZVM_XML_LIST(CZvmMetaCellFaceIndex, CellFaceIndex)
};

class CZvmMetaData : public CxmlElement {
public:
    enum EIssuesState { NONE = 0, VALID = 1, IGNORED = 2, INVALID = 3, DELETED = 4 };
    static const std::wstring TAG, ATT_ISSUES_STATE;
    static const std::wstring VAL_ISSUESSTATE_VALID, VAL_ISSUESSTATE_IGNORED, VAL_ISSUESSTATE_INVALID,
        VAL_ISSUESSTATE_DELETED;
    static const std::wstring& GetTag(int state);
    static int GetIssuesState(const std::wstring& text);

    CZvmMetaData() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmMetaData& source, bool deep);
    int GetIssuesState() const { return m_issuesState; }
    void SetIssuesState(int state) { m_issuesState = state; }
    ZVM_XML_LIST(CZvmMetaSurveyPoint, SurveyPoint)
    ZVM_XML_LIST(CZvmMetaIssue, Issue)
    ZVM_XML_SINGLE(CZvmMetaModelMajorPlane, ModelMajorPlane)
    ZVM_XML_SINGLE(CZvmMetaMapPacker, MapPacker)
private:
    int m_issuesState = NONE;
};

class CZvmMetaDocument : public CxmlDocument {
public:
    static const std::wstring TAG;
    CZvmMetaDocument() : CxmlDocument(TAG) {}
    CZvmMetaData* CreateData();
    CZvmMetaData* GetData() { return m_data; }
    const CZvmMetaData* GetData() const { return m_data; }
    void RecordIssue(std::uint32_t id, CZvmMetaIssue* issue) { m_issues[id] = issue; }
    CZvmMetaIssue* GetIssue(std::uint32_t id);
    const CZvmMetaIssue* GetIssue(std::uint32_t id) const;
private:
    CZvmMetaData* m_data = nullptr;
    std::map<std::uint32_t, CZvmMetaIssue*> m_issues;
};

class CZvmMetaParser : public CxmlParser {
public:
    CxmlElement* OnElement(CxmlElement* element, CxmlElement* parent) override;
};

}}
