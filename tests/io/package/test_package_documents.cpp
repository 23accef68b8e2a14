// The header, materials and metadata documents of a package: parsing, writing, copying.
#include "io/package/ZvmConvert.h"
#include "io/package/ZvmHeaderDocument.h"
#include "io/package/ZvmMaterialsDocument.h"
#include "io/package/ZvmMetaDocument.h"

#include "photoscene/CxmlFormatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>

using namespace Zenthor::IO;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string Write(const CxmlElement& element)
{
    std::ostringstream out;
    {
        CxmlFormatter formatter(out, true);
        formatter.WriteElement(element);
    }
    return out.str();
}

template <class Parser, class Document>
bool Parse(const std::string& text, Document& document)
{
    Parser parser;
    return parser.Parse(text.data(), text.size(), document);
}

} // namespace

TEST(HeaderDocument, ParsesTypedChildrenAndKeepsTheRest)
{
    CZvmHeaderDocument document;
    ASSERT_TRUE((Parse<CZvmHeaderParser>(
        "<HeaderData name=\"Bust\" Version=\"2.0\" extra=\"kept\">"
        "<MUnits id=\"7\"/><WorldMatrix m11=\"abc\" m42=\"2.5\"/><WorldMatrix m11=\"9\"/>"
        "<NumNodes val=\"12x\"/><MUnits><MUnits id=\"3\"/></MUnits><Odd a=\"1\"/></HeaderData>",
        document)));
    CZvmHeaderData* data = document.GetData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetName(), L"Bust");
    EXPECT_EQ(data->GetVersion(), L"1.6"); // "Version" is not "version"
    ASSERT_TRUE(data->GetModelUnits());
    EXPECT_EQ(data->GetModelUnits()->GetId(), 7);
    ASSERT_TRUE(data->GetWorldMatrix());
    EXPECT_EQ(data->GetWorldMatrix()->GetM11(), 0.0);
    EXPECT_EQ(data->GetWorldMatrix()->GetM22(), 1.0);
    EXPECT_EQ(data->GetWorldMatrix()->GetM42(), 2.5);
    EXPECT_EQ(data->GetNumberOfNodes()->GetVal(), 12);
    EXPECT_FALSE(data->GetExtents());
    EXPECT_FALSE(data->GetModelFront());

    const std::string written = Write(*data);
    EXPECT_THAT(written, HasSubstr("<HeaderData name=\"Bust\" version=\"1.6\" Version=\"2.0\" extra=\"kept\">"));
    EXPECT_THAT(written, HasSubstr("m11=\"9\"")); // the second world matrix is written back
    EXPECT_THAT(written, HasSubstr("<Odd a=\"1\"/>"));
    EXPECT_THAT(written, HasSubstr("\t\t<MUnits id=\"3\"/>")); // typed at any depth

    CZvmHeaderDocument second;
    EXPECT_FALSE((Parse<CZvmHeaderParser>("<HeaderData name=\"x\"", second)));
    CZvmHeaderDocument notHeader;
    EXPECT_TRUE((Parse<CZvmHeaderParser>("<Other/>", notHeader)));
    EXPECT_FALSE(notHeader.GetData());
}

TEST(HeaderDocument, WritesEveryAttributeAndDoublesThatReadBackExactly)
{
    CZvmHeaderData fresh;
    EXPECT_EQ(Write(fresh), "<HeaderData name=\"\" version=\"1.6\"/>\n");

    CZvmHeaderDocument document;
    CZvmHeaderData* data = document.CreateData();
    EXPECT_FALSE(document.CreateData());
    data->CreateExtents()->SetMinX(0.12345678901234567);
    data->GetExtents()->SetMaxZ(1234567.0);
    data->CreateWorldMatrix()->SetM43(-1.0 / 3.0);
    const std::string text = Write(*data);
    EXPECT_THAT(text, HasSubstr("MinY=\"0\""));
    CZvmHeaderDocument back;
    ASSERT_TRUE((Parse<CZvmHeaderParser>(text, back)));
    EXPECT_EQ(back.GetData()->GetExtents()->GetMinX(), 0.12345678901234567);
    EXPECT_EQ(back.GetData()->GetExtents()->GetMaxZ(), 1234567.0);
    EXPECT_EQ(back.GetData()->GetWorldMatrix()->GetM43(), -1.0 / 3.0);

    CZvmHeaderData copy;
    copy.Copy(*back.GetData(), true);
    ASSERT_TRUE(copy.GetWorldMatrix() && copy.GetExtents());
    EXPECT_EQ(copy.GetWorldMatrix()->GetM43(), -1.0 / 3.0);
    EXPECT_FALSE(copy.GetModelUnits());
}

TEST(MaterialsDocument, ParsesMaterialsWithTheirColours)
{
    CZvmMaterialsDocument document;
    ASSERT_TRUE((Parse<CZvmMaterialsParser>(
        "<MaterialsData><Material name=\"a&quot;&lt;&amp;b\" textureTag=\"wood\" opacity=\"0.5\" shade=\"x\">"
        "<DC r=\"1\" g=\"0.5\" b=\"0.25\"/><DC r=\"0\"/></Material><Material/><DC r=\"0.3\"/></MaterialsData>",
        document)));
    CZvmMaterialsData* data = document.GetData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetMaterialCount(), 2u);
    CZvmMaterialsMaterial* first = data->GetMaterial(0);
    EXPECT_EQ(first->GetName(), L"a\"<&b");
    EXPECT_EQ(first->GetTextureTag(), L"wood");
    EXPECT_EQ(first->GetOpacity(), 0.5);
    EXPECT_EQ(first->GetGlossiness(), 32.0);
    ASSERT_TRUE(first->GetDiffuseColor());
    EXPECT_EQ(first->GetDiffuseColor()->GetG(), 0.5);
    EXPECT_FALSE(first->GetAmbientColor());
    CZvmMaterialsMaterial* second = data->GetMaterial(1);
    EXPECT_FALSE(second->GetAmbientColor() || second->GetDiffuseColor() || second->GetSpecularColor());
    EXPECT_FALSE(data->GetMaterial(2));
    data->DeleteMaterial(5);
    EXPECT_EQ(data->GetMaterialCount(), 2u);

    const std::string written = Write(*data);
    EXPECT_THAT(written, HasSubstr("name=\"a&quot;&lt;&amp;b\" textureTag=\"wood\" opacity=\"0.5\" glossiness=\"32\" shade=\"x\""));
    EXPECT_THAT(written, HasSubstr("\t<Material name=\"\" textureTag=\"\" opacity=\"1\" glossiness=\"32\"/>"));
    EXPECT_THAT(written, HasSubstr("\t<DC r=\"0.3\" g=\"0.8\" b=\"0.8\"/>")); // kept under the data, counts for no material
    EXPECT_THAT(written, HasSubstr("<DC r=\"0\" g=\"0.8\" b=\"0.8\"/>"));     // the second DC is kept too

    CZvmMaterialsData copy;
    copy.Copy(*data, false);
    EXPECT_EQ(copy.GetMaterialCount(), 0u);
    copy.Copy(*data, true);
    ASSERT_EQ(copy.GetMaterialCount(), 2u);
    EXPECT_EQ(copy.GetMaterial(0)->GetDiffuseColor()->GetB(), 0.25);
    data->DeleteMaterial(0);
    EXPECT_EQ(data->GetMaterialCount(), 1u);

    CZvmMaterialsDocument lone;
    ASSERT_TRUE((Parse<CZvmMaterialsParser>("<Material name=\"x\"/>", lone)));
    EXPECT_FALSE(lone.GetData());
}

TEST(MetaDocument, WritesOnlyWhatTheMembersHold)
{
    CZvmMetaData data;
    EXPECT_EQ(Write(data), "<Metadata/>\n");
    data.SetIssuesState(CZvmMetaData::IGNORED);
    data.CreateModelMajorPlane();
    CZvmMetaSurveyPoint* point = data.CreateSurveyPoint();
    point->SetLabel(L"<\"p1\">");
    point->CreateUnitlessCoordinate();
    CZvmMetaMapPacker* packer = data.CreateMapPacker();
    packer->SetMaterialName(L"atlas");
    packer->CreatePackedBounds()->SetMaxX(512);
    packer->CreateDirtyPackedBounds();
    CZvmMetaEmptyBox* box = packer->CreateEmptyBox();
    box->SetWidth(16);
    box->SetHeight(8);
    const std::string text = Write(data);
    EXPECT_THAT(text, HasSubstr("<Metadata issues_state=\"IGNORED\">"));
    EXPECT_THAT(text, HasSubstr("<MMP x=\"0\" y=\"0\" z=\"0\"/>"));
    EXPECT_THAT(text, HasSubstr("<UnitlessCoordinate X=\"0\" Y=\"0\" Z=\"1\"/>"));
    EXPECT_THAT(text, HasSubstr("<PACKEDBOUNDS MaxX=\"512\"/>"));
    EXPECT_THAT(text, Not(HasSubstr("DIRTYPACKEDBOUNDS")));
    EXPECT_THAT(text, HasSubstr("<EB w=\"16\" h=\"8\"/>"));

    CZvmMetaDocument back;
    ASSERT_TRUE((Parse<CZvmMetaParser>(text, back)));
    ASSERT_TRUE(back.GetData());
    EXPECT_EQ(back.GetData()->GetIssuesState(), int(CZvmMetaData::IGNORED));
    EXPECT_EQ(back.GetData()->GetSurveyPoint(0)->GetLabel(), L"<\"p1\">");
    EXPECT_FALSE(back.GetData()->GetSurveyPoint(0)->GetReferenceCoordinate());
    EXPECT_FALSE(back.GetData()->GetMapPacker()->GetDirtyPackedBounds());
    EXPECT_EQ(back.GetData()->GetMapPacker()->GetEmptyBox(0)->GetHeight(), 8);

    const struct { int state; const char* text; } states[] = {{0, nullptr}, {1, "VALID"}, {3, "INVALID"}, {4, "DELETED"}, {9, ""}};
    for (const auto& c : states) {
        CZvmMetaData element;
        element.SetIssuesState(c.state);
        if (c.text)
            EXPECT_THAT(Write(element), HasSubstr(std::string("issues_state=\"") + c.text + "\""));
        else
            EXPECT_EQ(Write(element), "<Metadata/>\n");
    }
    CZvmMetaDocument lower;
    ASSERT_TRUE((Parse<CZvmMetaParser>("<Metadata issues_state=\"valid\"/>", lower)));
    EXPECT_EQ(lower.GetData()->GetIssuesState(), 0);
}

TEST(MetaDocument, IssuesWithIdListsOriginsAndTheIssueMap)
{
    CZvmMetaIssue fresh;
    EXPECT_EQ(Write(fresh), "<Issue id=\"0\" type=\"UNKNOWN\"/>\n");
    CZvmMetaIssue odd;
    odd.SetType(8);
    odd.SetPlanar(true);
    odd.SetAngle(std::nan(""));
    EXPECT_THAT(Write(odd), HasSubstr("type=\"\""));
    EXPECT_THAT(Write(odd), HasSubstr("planar=\"1\""));
    EXPECT_THAT(Write(odd), HasSubstr("angle="));

    CZvmMetaIssue issue;
    issue.SetId(4);
    issue.SetType(CZvmMetaIssue::HOLE);
    CZvmMetaCellAddress* cell = issue.CreateCellAddress();
    cell->AddAddress(3);
    cell->AddAddress(1);
    issue.CreateCellAddress()->SetUuid(L"0123");
    issue.CreateOrigin()->SetIndex(5);
    CZvmMetaCellVertexIndex* vertices = issue.CreateCellVertexIndex();
    for (std::uint32_t index : {2u, 3u, 4u, 7u, 8u})
        vertices->AddIndex(index);
    issue.CreateCellFaceIndex()->SetAddress(1);
    const std::string text = Write(issue);
    EXPECT_THAT(text, HasSubstr("<CA a=\"3 1\"/>"));
    EXPECT_THAT(text, HasSubstr("<CA i=\"0123\" a=\"\"/>"));
    EXPECT_THAT(text, HasSubstr("<ORG i=\"5\"/>"));
    EXPECT_THAT(text, HasSubstr("<CVI i=\"2-4 7 8\"/>"));
    EXPECT_THAT(text, HasSubstr("<CFI i=\"\" a=\"1\"/>"));

    CZvmMetaIssue copy;
    copy.Copy(issue, true);
    ASSERT_EQ(copy.CountElements(), 5u);
    EXPECT_EQ(copy.GetElement(2)->GetName(), L"ORG");
    EXPECT_EQ(copy.GetCellVertexIndex(0)->GetIndexCount(), 5);
    EXPECT_THROW(copy.GetCellVertexIndex(0)->GetIndex(5), std::out_of_range);
    EXPECT_THROW(copy.GetCellAddress(0)->GetAddress(-1), std::out_of_range);

    CZvmMetaDocument document;
    ASSERT_TRUE((Parse<CZvmMetaParser>(
        "<Metadata><Issue id=\"1\" type=\"SPIKE\" planar=\"true\" size=\"3\"><CVI i=\"1-3\"/><CFI i=\"7-3\" a=\"2\"/></Issue>"
        "<Issue id=\"1\" type=\"bogus\"/><SurveyPoint label=\"p\"><Issue id=\"9\"/><ORG i=\"2\"/></SurveyPoint></Metadata>",
        document)));
    CZvmMetaData* data = document.GetData();
    ASSERT_EQ(data->GetIssueCount(), 2u);
    CZvmMetaIssue* first = data->GetIssue(0);
    EXPECT_EQ(first->GetType(), int(CZvmMetaIssue::SPIKE));
    EXPECT_FALSE(first->GetPlanar());
    EXPECT_EQ(first->GetSize(), 3u);
    EXPECT_EQ(first->GetCellVertexIndex(0)->GetIndexCount(), 3);
    EXPECT_EQ(first->GetCellFaceIndex(0)->GetIndexCount(), 1); // descending range keeps its first number
    EXPECT_EQ(first->GetCellFaceIndex(0)->GetAddress(), 2u);
    EXPECT_EQ(data->GetIssue(1)->GetType(), int(CZvmMetaIssue::UNKNOWN));
    EXPECT_EQ(document.GetIssue(1), data->GetIssue(1)); // the one parsed last
    ASSERT_TRUE(document.GetIssue(9));                  // kept under the survey point, still in the map
    EXPECT_EQ(data->GetSurveyPoint(0)->CountElements(), 2u);
    EXPECT_FALSE(document.GetIssue(2));
}

// Documents changed a little at a time (numbers made odd, bytes changed, pieces lost, repeated
// or cut off): each parse ends with a result or false, and what parses converts to the model's
// values without a fault.
TEST(PackageDocuments, MutatedDocumentsParseOrFailCleanly)
{
    const std::string header =
        "<HeaderData name=\"m\" version=\"1.5\"><MUnits id=\"7\"/><NumNodes val=\"3\"/>"
        "<MExtents MinX=\"0\" MinY=\"-1\" MinZ=\"0\" MaxX=\"1\" MaxY=\"2\" MaxZ=\"3\"/>"
        "<MFront x=\"0\" y=\"-1\" z=\"0\"/><MUp x=\"0\" y=\"0\" z=\"1\"/>"
        "<MSMatrix m11=\"2\" m22=\"2\" m33=\"2\" m44=\"1\"/><WorldMatrix m11=\"1\" m42=\"2.5\"/></HeaderData>";
    const std::string materials =
        "<MaterialsData><Material name=\"a\" textureTag=\"t\" opacity=\"0.5\" glossiness=\"8\">"
        "<AC r=\"1\" g=\"0\" b=\"0\"/><DC r=\"1\" g=\"0.5\" b=\"0.25\"/><SC r=\"0\" g=\"0\" b=\"1\"/></Material>"
        "<Material name=\"b\"/></MaterialsData>";
    const std::string meta =
        "<Metadata issues_state=\"VALID\"><MMP x=\"0\" y=\"0\" z=\"1\"/>"
        "<SurveyPoint label=\"p\"><UnitlessCoordinate X=\"1\" Y=\"2\" Z=\"3\"/><ReferenceCoordinate X=\"4\" Y=\"5\" Z=\"6\"/></SurveyPoint>"
        "<Issue id=\"1\" type=\"HOLE\" size=\"3\" angle=\"0.5\" planar=\"1\"><CA i=\"0123\" a=\"3 1 7\"/><CA a=\"0\"/>"
        "<ORG i=\"5\" a=\"1\"/><CVI i=\"1-4 9\" a=\"1\"/><CFI i=\"2 3\" a=\"0\"/></Issue>"
        "<Issue id=\"2\" type=\"SPIKE\"><CFI i=\"1\"/></Issue>"
        "<MP MaterialName=\"a\"><PACKEDBOUNDS MinX=\"1\" MaxX=\"5\"/><DIRTYPACKEDBOUNDS MinY=\"2\"/>"
        "<EB x=\"1\" y=\"2\" w=\"3\" h=\"4\"/></MP></Metadata>";
    static const char* const kNumbers[] = {"-1", "0", "4294967295", "4294967296", "2147483648", "-2147483649", "nan",
                                           "inf", "1e308", "-1e308", "1-4294967295", "0-1000000", "99999999999999999999", ""};
    std::mt19937 random(11);
    auto mutate = [&](std::string text) {
        for (int e = 0, edits = 1 + int(random() % 3); e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 5) {
            case 0: {
                const std::size_t start = text.find_first_of("0123456789", at);
                if (start == std::string::npos)
                    break;
                const std::size_t end = text.find_first_not_of("0123456789.", start);
                text.replace(start, end - start, kNumbers[random() % 14]);
                break;
            }
            case 1: text[at] = char(random()); break;
            case 2: text.erase(at, 1 + random() % 24); break;
            case 3: text.insert(at, text.substr(random() % text.size(), 1 + random() % 80)); break;
            default: text.resize(at); break;
            }
        }
        return text;
    };
    for (int round = 0; round < 600; ++round) {
        const std::string h = round ? mutate(header) : header, m = round ? mutate(materials) : materials,
                          d = round ? mutate(meta) : meta;
        CZvmHeaderDocument headerDocument;
        const bool headerRead = Parse<CZvmHeaderParser>(h, headerDocument);
        if (headerRead && headerDocument.GetData())
            std::unique_ptr<Zenthor::Objects::Model>(Convert(*headerDocument.GetData()));
        CZvmMaterialsDocument materialsDocument;
        const bool materialsRead = Parse<CZvmMaterialsParser>(m, materialsDocument);
        if (materialsRead && materialsDocument.GetData())
            std::unique_ptr<Zenthor::Objects::RawMaterialList>(Convert(*materialsDocument.GetData()));
        CZvmMetaDocument metaDocument;
        const bool metaRead = Parse<CZvmMetaParser>(d, metaDocument);
        if (metaRead && metaDocument.GetData())
            std::unique_ptr<Zenthor::Objects::Metadata>(Convert(*metaDocument.GetData(), 1u << 20));
        if (round == 0) {
            ASSERT_TRUE(headerRead && materialsRead && metaRead);
            ASSERT_TRUE(headerDocument.GetData() && materialsDocument.GetData() && metaDocument.GetData());
            EXPECT_EQ(materialsDocument.GetData()->GetMaterialCount(), 2u);
            EXPECT_EQ(metaDocument.GetData()->GetIssueCount(), 2u);
        }
    }
}
