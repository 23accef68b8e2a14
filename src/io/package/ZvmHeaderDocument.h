#pragma once
// The header document of a mesh package: model name, version, units, world matrix, extents,
// node count, and the front, up and scale matrix of packages older than "1.6".
#include "io/package/ZvmXmlPattern.h"

namespace Zenthor { namespace IO {

class CZvmHeaderMatrix : public CxmlElement {
public:
    static const std::wstring ATT_M11, ATT_M12, ATT_M13, ATT_M14, ATT_M21, ATT_M22, ATT_M23, ATT_M24,
        ATT_M31, ATT_M32, ATT_M33, ATT_M34, ATT_M41, ATT_M42, ATT_M43, ATT_M44;
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmHeaderMatrix& source, bool deep);
    // Row-major m11 … m44.
    double Get(int index) const { return m_values[index]; }
    void Set(int index, double value) { m_values[index] = value; }
#define ZVM_MATRIX_ACCESS(Name, Index)                                                       \
    double Get##Name() const { return m_values[Index]; }                                     \
    void Set##Name(double value) { m_values[Index] = value; }
    ZVM_MATRIX_ACCESS(M11, 0) ZVM_MATRIX_ACCESS(M12, 1) ZVM_MATRIX_ACCESS(M13, 2) ZVM_MATRIX_ACCESS(M14, 3)
    ZVM_MATRIX_ACCESS(M21, 4) ZVM_MATRIX_ACCESS(M22, 5) ZVM_MATRIX_ACCESS(M23, 6) ZVM_MATRIX_ACCESS(M24, 7)
    ZVM_MATRIX_ACCESS(M31, 8) ZVM_MATRIX_ACCESS(M32, 9) ZVM_MATRIX_ACCESS(M33, 10) ZVM_MATRIX_ACCESS(M34, 11)
    ZVM_MATRIX_ACCESS(M41, 12) ZVM_MATRIX_ACCESS(M42, 13) ZVM_MATRIX_ACCESS(M43, 14) ZVM_MATRIX_ACCESS(M44, 15)
#undef ZVM_MATRIX_ACCESS
protected:
    explicit CZvmHeaderMatrix(const std::wstring& tag);
private:
    double m_values[16];
};

class CZvmHeaderWorldMatrix : public CZvmHeaderMatrix {
public:
    static const std::wstring TAG;
    CZvmHeaderWorldMatrix() : CZvmHeaderMatrix(TAG) {}
};

class CZvmHeaderScaleMatrix : public CZvmHeaderMatrix {
public:
    static const std::wstring TAG;
    CZvmHeaderScaleMatrix() : CZvmHeaderMatrix(TAG) {}
};

class CZvmHeaderModelUnits : public CxmlElement {
public:
    static const std::wstring TAG, ATT_ID;
    CZvmHeaderModelUnits() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmHeaderModelUnits& source, bool) { m_Id = source.m_Id; return true; }
    ZVM_XML_MEMBER(int, Id, 19)
};

class CZvmHeaderNumberOfNodes : public CxmlElement {
public:
    static const std::wstring TAG, ATT_VAL;
    CZvmHeaderNumberOfNodes() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmHeaderNumberOfNodes& source, bool) { m_Val = source.m_Val; return true; }
    ZVM_XML_MEMBER(int, Val, 0)
};

class CZvmHeaderExtents : public CxmlElement {
public:
    static const std::wstring TAG, ATT_MINX, ATT_MINY, ATT_MINZ, ATT_MAXX, ATT_MAXY, ATT_MAXZ;
    CZvmHeaderExtents() : CxmlElement(TAG) {}
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmHeaderExtents& source, bool);
    ZVM_XML_MEMBER(double, MinX, 0.0)
    ZVM_XML_MEMBER(double, MinY, 0.0)
    ZVM_XML_MEMBER(double, MinZ, 0.0)
    ZVM_XML_MEMBER(double, MaxX, 0.0)
    ZVM_XML_MEMBER(double, MaxY, 0.0)
    ZVM_XML_MEMBER(double, MaxZ, 0.0)
};

class CZvmHeaderDirection : public CxmlElement {
public:
    static const std::wstring ATT_X, ATT_Y, ATT_Z;
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmHeaderDirection& source, bool);
    ZVM_XML_MEMBER(double, X, 0.0)
    ZVM_XML_MEMBER(double, Y, 0.0)
    ZVM_XML_MEMBER(double, Z, 0.0)
protected:
    CZvmHeaderDirection(const std::wstring& tag, double x, double y, double z);
};

class CZvmHeaderModelFront : public CZvmHeaderDirection {
public:
    static const std::wstring TAG;
    CZvmHeaderModelFront() : CZvmHeaderDirection(TAG, 0.0, -1.0, 0.0) {}
};

class CZvmHeaderModelUp : public CZvmHeaderDirection {
public:
    static const std::wstring TAG;
    CZvmHeaderModelUp() : CZvmHeaderDirection(TAG, 0.0, 0.0, 1.0) {}
};

class CZvmHeaderData : public CxmlElement {
public:
    static const std::wstring TAG, ATT_NAME, ATT_VERSION;
    CZvmHeaderData();
    bool IsDefault() const override { return false; }
    void WriteMembers(CxmlFormatter& formatter) const override;
    bool ParseAttribute(const std::wstring& name, const std::wstring& value, CxmlTranscoder& transcoder);
    bool Copy(const CZvmHeaderData& source, bool deep);

    ZVM_XML_STRING_MEMBER(Name)
    ZVM_XML_STRING_MEMBER(Version)

    ZVM_XML_SINGLE(CZvmHeaderWorldMatrix, WorldMatrix)
    ZVM_XML_SINGLE(CZvmHeaderModelUnits, ModelUnits)
    ZVM_XML_SINGLE(CZvmHeaderScaleMatrix, ScaleMatrix)
    ZVM_XML_SINGLE(CZvmHeaderExtents, Extents)
    ZVM_XML_SINGLE(CZvmHeaderNumberOfNodes, NumberOfNodes)
    ZVM_XML_SINGLE(CZvmHeaderModelFront, ModelFront)
    ZVM_XML_SINGLE(CZvmHeaderModelUp, ModelUp)
};

class CZvmHeaderDocument : public CxmlDocument {
public:
    static const std::wstring TAG;
    CZvmHeaderDocument() : CxmlDocument(TAG) {}
    CZvmHeaderData* CreateData();
    CZvmHeaderData* GetData() { return m_data; }
    const CZvmHeaderData* GetData() const { return m_data; }
private:
    CZvmHeaderData* m_data = nullptr;
};

class CZvmHeaderParser : public CxmlParser {
public:
    CxmlElement* OnElement(CxmlElement* element, CxmlElement* parent) override;
};

}}
