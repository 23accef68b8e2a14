// The photo-scene document and parser: placement of typed and plain children, id maps,
// retention of unknown content, round trips of a document holding every element class, and
// the Copy scheme.

#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>

#include "PhotoSceneTestUtil.h"

using namespace pstest;

namespace {

const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string Doc(const std::string& body) { return std::string(kHeader) + body; }

void CollectTags(const CxmlElement& e, std::set<std::wstring>& tags, int& generic) {
  tags.insert(e.GetName());
  if (typeid(e) == typeid(CxmlElement)) ++generic;
  for (unsigned i = 0; i < e.CountElements(); ++i) CollectTags(*e.GetElement(i), tags, generic);
}

}  // namespace

TEST(TkmlDocument, SmallestDocumentAndRoots) {
  CtkmlDocument d;
  ASSERT_TRUE(ParseTkml("<TKML/>", d));
  ASSERT_NE(d.GetProject(), nullptr);
  EXPECT_EQ(d.GetProject()->GetShotCount(), 0u);
  EXPECT_EQ(d.GetProject()->GetVersion(), L"1.4.21");
  EXPECT_EQ(Write(d), Doc("<TKML v=\"1.4.21\" app=\"QUARVEL\"/>\n"));
  EXPECT_EQ(d.CreateProject(), nullptr);

  CtkmlDocument shotRoot;
  ASSERT_TRUE(ParseTkml("<SHOT i=\"4\" w=\"1\"/>", shotRoot));
  EXPECT_EQ(shotRoot.GetProject(), nullptr);
  EXPECT_EQ(shotRoot.GetShot(4), shotRoot.GetRoot());

  // A second parse into a document with a root adds nothing.
  ASSERT_TRUE(ParseTkml("<TKML><SHOT i=\"9\"/></TKML>", shotRoot));
  EXPECT_EQ(shotRoot.GetShot(9), nullptr);
}

TEST(TkmlDocument, PlainChildrenUnknownContentAndOrder) {
  const std::string body =
      "<TKML v=\"1\" app=\"A\" extra=\"e&amp;amp;\">\n"
      "<CINF i=\"1\" sw=\"0\" sh=\"0\"/>\n"
      "<WHAT ever=\"1\">\n<SHOT i=\"8\" w=\"0\" h=\"0\"/>\n</WHAT>\n"
      "<SHOT i=\"2\" w=\"0\" h=\"0\"/>\n"
      "<CINF i=\"3\" sw=\"0\" sh=\"0\"/>\n"
      "<SOBJ i=\"5\">\n<SHOT i=\"6\" w=\"0\" h=\"0\"/>\n</SOBJ>\n"
      "<PREFS a=\"1\"/>\n<PREFS b=\"2\"/>\n"
      "<SHOT i=\"2\" n=\"second\" w=\"0\" h=\"0\"/>\n"
      "</TKML>\n";
  CtkmlDocument d;
  ASSERT_TRUE(ParseTkml(body, d));
  CtkmlProject* p = d.GetProject();
  EXPECT_EQ(Write(d), Doc(body));
  EXPECT_EQ(p->GetShotCount(), 2u);
  EXPECT_EQ(p->GetCameraInfoCount(), 2u);
  EXPECT_EQ(d.GetShot(2)->GetName(), L"second");
  ASSERT_NE(d.GetShot(6), nullptr);  // plain child inside a scene object, still recorded
  ASSERT_NE(d.GetShot(8), nullptr);  // inside an unknown element
  EXPECT_EQ(p->GetSceneObject(0)->GetSceneObjectCount(), 0u);
  EXPECT_EQ(p->GetPreferences()->GetAttribute(0)->GetName(), L"a");
  EXPECT_EQ(p->GetAttribute(0)->GetValue(), L"e&amp;");
}

// Tags one character off a known tag (same length and first letter, a case change, a prefix
// or an extension) stay plain elements and come back unchanged.
TEST(TkmlDocument, NearMissTagsStayPlain) {
  const std::string body =
      "<TKML v=\"1\" app=\"A\">\n"
      "<SHOX a=\"1\"/>\n<SHOTS/>\n<SHO/>\n<shot/>\n<MM/>\n<m/>\n<CFRN/>\n<TKMLX/>\n<RPX/>\n<VBLOC/>\n"
      "<SHOT i=\"1\" w=\"0\" h=\"0\">\n<IPLN img=\"a\">\n<IFRM>\n<MX/>\n</IFRM>\n</IPLN>\n</SHOT>\n"
      "</TKML>\n";
  CtkmlDocument d;
  ASSERT_TRUE(ParseTkml(body, d));
  EXPECT_EQ(Write(d), Doc(body));
  std::set<std::wstring> tags;
  int generic = 0;
  CollectTags(*d.GetRoot(), tags, generic);
  EXPECT_EQ(generic, 11);
  EXPECT_EQ(d.GetProject()->GetShotCount(), 1u);
}

TEST(TkmlDocument, IdConversionsAndMaps) {
  CtkmlDocument d;
  ASSERT_TRUE(ParseTkml("<TKML><L i=\"abc\"/><SHOT i=\"-5\"/><L/><MTL i=\"0\"/><MTL/></TKML>", d));
  EXPECT_NE(d.GetLocator(0), nullptr);
  EXPECT_EQ(d.GetLocator(0), d.GetProject()->GetLocator(0));
  EXPECT_EQ(d.GetProject()->GetShot(0)->GetId(), 4294967291u);
  EXPECT_NE(d.GetShot(4294967291u), nullptr);
  EXPECT_EQ(d.GetMaterial(0), d.GetProject()->GetMaterial(0));
  EXPECT_EQ(d.GetTrack(1), nullptr);
  // Elements made or given ids in code are not entered.
  d.GetProject()->CreateShot()->SetId(77);
  EXPECT_EQ(d.GetShot(77), nullptr);
}

TEST(TkmlDocument, EveryElementClassRoundTripsToIdenticalText) {
  const std::string fixture = ReadFile(std::string(PHOTOSCENE_TEST_DATA) + "/every_element.xml");
  ASSERT_FALSE(fixture.empty());
  CtkmlDocument first;
  ASSERT_TRUE(ParseTkml(fixture, first));
  std::set<std::wstring> tags;
  int generic = 0;
  CollectTags(*first.GetRoot(), tags, generic);
  EXPECT_EQ(generic, 1);  // only the unknown element stays generic
  EXPECT_EQ(tags.size(), 80u) << "79 element classes and one unknown tag";

  for (bool indenting : {false, true}) {
    const std::string once = Write(first, indenting);
    CtkmlDocument second;
    ASSERT_TRUE(ParseTkml(once, second));
    const std::string twice = Write(second, indenting);
    EXPECT_EQ(once, twice);
    std::set<std::wstring> again;
    int g = 0;
    CollectTags(*second.GetRoot(), again, g);
    EXPECT_EQ(again, tags);
    EXPECT_NE(XmlLint(once), 1) << "xmllint rejects the written document";
    if (XmlLint(once) < 0) MW_SKIP_WITHOUT_JUDGE("xmllint not installed");
  }

  // Through a file, as the application saves and loads it.
  const std::string path = TempPath("every.xml");
  {
    std::ofstream out(path, std::ios::binary);
    CxmlFormatter f(out, false);
    f.WriteDocument(first);
  }
  CtkmlDocument fromFile;
  CtkmlParser parser;
  ASSERT_TRUE(parser.Parse(std::wstring(path.begin(), path.end()), fromFile));
  EXPECT_EQ(Write(fromFile), Write(first));
  std::remove(path.c_str());
}

TEST(TkmlDocument, TypedViewOfTheFixture) {
  CtkmlDocument d;
  ASSERT_TRUE(ParseTkml(ReadFile(std::string(PHOTOSCENE_TEST_DATA) + "/every_element.xml"), d));
  const CtkmlProject* p = d.GetProject();
  const CtkmlShot* shot = p->GetShot(0);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetViewUpCorrection(), CtkmlShot::VIEWUPCORRECTION_R90CW);
  EXPECT_FALSE(shot->GetTextureFlag());
  const CtkmlCameraFrame* frame = shot->GetCameraFrame(0);
  EXPECT_TRUE(frame->GetCalibrationFlag());
  EXPECT_EQ(frame->GetRotation()->GetZ(), 30.0);
  EXPECT_EQ(frame->GetTranslation()->GetY(), -2.25);
  const CtkmlMarker* marker = shot->GetImagePlane()->GetImageFrame(0)->GetMarker(0);
  EXPECT_EQ(marker->GetContent(), 0);
  EXPECT_EQ(marker->GetTrackingPattern()->GetRectangle()->GetBottom(), 4.0);
  EXPECT_EQ(shot->GetImagePlane()->GetExif(0)->GetStringValue(0)->GetValue(), L"Acme & Co <x> \"q\"");
  EXPECT_EQ(shot->GetMaskPlane()->GetChannel(), CtkmlMaskPlane::CHANNEL_ALPHA);
  EXPECT_EQ(d.GetContourMask(9), p->GetMosaic()->GetHotSpot(0)->GetContourMask());
  EXPECT_EQ(d.GetCameraInfo(7), p->GetMosaic()->GetCameraInfo());
  EXPECT_EQ(p->GetLocator(0)->GetShotsIdCount(), 4u);
  EXPECT_EQ(p->GetMaterial(1)->GetContent(), CtkmlMaterial::CONTENT_TEXTUREMAP);
  EXPECT_EQ(p->GetExportPreferences()->GetGis()->GetLatitude(), 45.12345678901234);
  EXPECT_EQ(p->GetCameraInfo(0)->GetCameraDistortion()->GetFunc()->GetFUNCSize(), 2u);
  const CtkmlBinaryObject* blob = p->GetPreferences()->GetBinaryObject(0);
  ASSERT_EQ(blob->GetSize(), 4u);
  EXPECT_EQ(blob->GetBytes()[3], 4);
  EXPECT_EQ(p->GetMappingGroup(0)->GetFaceGroup(0)->GetFaceIndexCount(), 5u);  // 0-3 8
}

TEST(TkmlDocument, CopyScheme) {
  CtkmlDocument src;
  ASSERT_TRUE(ParseTkml("<TKML v=\"9\"><SHOT i=\"1\" w=\"5\"><CFRM fovx=\"1\"/></SHOT><SHOT i=\"2\"/></TKML>", src));
  CtkmlDocument dst;
  CtkmlProject* target = dst.CreateProject();
  for (int i = 0; i < 3; ++i) target->CreateShot()->CreateCameraFrame();
  target->Copy(*src.GetProject(), true);
  EXPECT_EQ(target->GetVersion(), L"9");
  EXPECT_EQ(target->GetShotCount(), 2u);
  EXPECT_EQ(target->CountElements(), 3u);  // the third shot stays as a plain child
  EXPECT_EQ(target->GetShot(0)->GetWidth(), 5u);
  EXPECT_EQ(target->GetShot(0)->GetCameraFrameCount(), 1u);
  EXPECT_EQ(target->GetShot(1)->GetCameraFrameCount(), 0u);
  EXPECT_EQ(dst.GetShot(1), nullptr);  // copies are not recorded
  const std::string written = Write(dst);
  std::size_t count = 0;
  for (std::size_t at = written.find("<SHOT"); at != std::string::npos; at = written.find("<SHOT", at + 1)) ++count;
  EXPECT_EQ(count, 3u);

  CtkmlProject shallow;
  shallow.CreateShot();
  shallow.Copy(*src.GetProject(), false);
  EXPECT_EQ(shallow.GetVersion(), L"9");
  EXPECT_EQ(shallow.GetShotCount(), 1u);

  // Growing lists create new children attached at the end; self copy changes nothing.
  CtkmlCalibrationSystem a, b;
  for (int i = 0; i < 3; ++i) a.CreateLocator()->SetId(static_cast<std::uint32_t>(i + 1));
  a.CreateReferenceDistance()->SetDistance(2.5);
  a.GetLocator(0)->AddShotsId(7);
  b.Copy(a, true);
  ASSERT_EQ(b.GetLocatorCount(), 3u);
  EXPECT_EQ(b.GetLocator(2)->GetId(), 3u);
  EXPECT_EQ(b.GetLocator(0)->GetShotsId(0), 7u);
  EXPECT_EQ(b.GetReferenceDistance()->GetDistance(), 2.5);
  EXPECT_EQ(WriteElement(b), WriteElement(a));
  b.Copy(b, true);
  EXPECT_EQ(WriteElement(b), WriteElement(a));

  // The material's content rule does not apply to Copy.
  CtkmlMaterial withMap, withColor;
  withMap.CreateTextureMap()->SetImagePath(L"t.png");
  withColor.CreateColor()->SetRed(9);
  withMap.Copy(withColor, true);
  EXPECT_NE(withMap.GetTextureMap(), nullptr);
  ASSERT_NE(withMap.GetColor(), nullptr);
  EXPECT_EQ(withMap.GetContent(), CtkmlMaterial::CONTENT_COLOR);
}

TEST(TkmlDocument, DamagedInputNeverCrashes) {
  const std::string fixture = ReadFile(std::string(PHOTOSCENE_TEST_DATA) + "/every_element.xml");
  ASSERT_FALSE(fixture.empty());
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const char alphabet[] = "<>/=\"&;#x0123456789 -.\n\xC3\xA9\xF0\x9F\x98\x80\x01]";
  for (int round = 0; round < 300; ++round) {
    std::string damaged = fixture;
    if (round % 3 == 0) {
      damaged.resize(next() % damaged.size());
    } else {
      const int edits = 1 + static_cast<int>(next() % 8);
      for (int e = 0; e < edits; ++e) damaged[next() % damaged.size()] = alphabet[next() % (sizeof(alphabet) - 1)];
    }
    CtkmlDocument document;
    ParseTkml(damaged, document);
    const std::string written = Write(document);
    if (document.GetRoot()) {
      CtkmlDocument again;
      EXPECT_TRUE(ParseTkml(written, again)) << "our own output must parse";
    }
  }
}
