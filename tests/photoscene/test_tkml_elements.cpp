// Element classes: write rules (omissions, enumeration words, rounding) as a table of
// read-and-write-back cases, typed placement, accessor families, and the classes whose
// content is text of their own (binary objects, functions, lookup tables).

#include <gtest/gtest.h>

#include "PhotoSceneTestUtil.h"

using namespace pstest;

namespace {

// Parses the fragment inside a project and writes the project back.
std::string RoundTrip(const std::string& fragment) {
  CtkmlDocument d;
  const std::string text = "<TKML>" + fragment + "</TKML>";
  EXPECT_TRUE(ParseTkml(text, d)) << text;
  std::string out = Write(d);
  const std::string head = "<TKML v=\"1.4.21\" app=\"QUARVEL\">\n";
  const std::size_t at = out.find(head);
  if (at == std::string::npos) return out;
  out = out.substr(at + head.size());
  const std::string tail = "</TKML>\n";
  if (out.size() >= tail.size()) out.resize(out.size() - tail.size());
  return out;
}

}  // namespace

TEST(TkmlElements, WriteRulesOfEveryKind) {
  struct Case { const char* in; const char* out; } cases[] = {
      // project-level elements
      {"<XREF/>", "<XREF url=\"\" t=\"\"/>\n"},
      {"<XREF t=\"Mesh\" id=\"\"/>", "<XREF url=\"\" t=\"\"/>\n"},
      {"<XREF t=\"project_thumbnail\" id=\"7\"/>", "<XREF url=\"\" t=\"project_thumbnail\" id=\"7\"/>\n"},
      {"<CHUNK/>", ""},
      {"<CHUNK n=\"a\"><X/></CHUNK>", "<CHUNK n=\"a\">\n<X/>\n</CHUNK>\n"},
      {"<CHUNK s=\"1-3 7\"/>", "<CHUNK s=\"1-3 7\"/>\n"},
      // cameras
      {"<CINF/>", "<CINF sw=\"0\" sh=\"0\"/>\n"},
      {"<CINF fbs=\"x\" ufb=\"cm\"/>", "<CINF sw=\"0\" sh=\"0\" fbs=\"\"/>\n"},
      {"<CINF fbs=\"k\" fovs=\"c\" distoType=\"disto3d\" ufb=\"in\"/>", "<CINF sw=\"0\" sh=\"0\" ufb=\"in\"/>\n"},
      {"<CFRM/>", "<CFRM fovx=\"0\"/>\n"},
      {"<CFRM type=\"FEFF\" rd=\"0.0\" fovx=\"47.5\" cf=\"1\"/>", "<CFRM cf=\"1\" fovx=\"47.5\"/>\n"},
      {"<CFRM><R/><T x=\"1\"/></CFRM>", "<CFRM fovx=\"0\">\n<T x=\"1\"/>\n</CFRM>\n"},
      {"<CCSTR/>", "<CCSTR/>\n"},
      {"<CCSTR ef=\"0\" a=\"X\"/>", "<CCSTR ef=\"0\"/>\n"},
      {"<CCSTR ef=\"1\" a=\"y\" k=\"pos\" is=\"k\"/>", "<CCSTR k=\"pos\" is=\"k\" a=\"y\"/>\n"},
      {"<CINF><DISTO k=\"1\"/></CINF>", "<CINF sw=\"0\" sh=\"0\">\n</CINF>\n"},
      {"<CINF><DISTO k=\"1\"><FUNC dim=\"2\"/></DISTO></CINF>", "<CINF sw=\"0\" sh=\"0\">\n<DISTO k=\"1\">\n<FUNC dim=\"2\"/>\n</DISTO>\n</CINF>\n"},
      {"<CINF><RESP><FUNC/><FUNC dim=\"3\">1 2 3</FUNC></RESP></CINF>", "<CINF sw=\"0\" sh=\"0\">\n</CINF>\n"},
      {"<TRNG d=\"1\"/>", "<TRNG t=\"0\" f=\"24\"/>\n"},
      {"<ANIM/>", "<ANIM/>\n"},
      // reference systems
      {"<CSYS><RAXIS/><RDST/></CSYS>", "<CSYS>\n<RAXIS a=\"\"/>\n<RDST l1=\"0\" l2=\"0\"/>\n</CSYS>\n"},
      {"<RSYS><RAXIS a=\"z\" l1=\"7\" l3=\"9\"/><RDST d=\"2.5\"/></RSYS>", "<RSYS>\n<RAXIS a=\"z\" l1=\"7\" l3=\"9\"/>\n<RDST d=\"2.5\" l1=\"0\" l2=\"0\"/>\n</RSYS>\n"},
      {"<EXPORT><GIS/></EXPORT>", "<EXPORT>\n<GIS datum=\"\" lat=\"0\" lon=\"0\" alt=\"0\" csys=\"\"/>\n</EXPORT>\n"},
      {"<EXPORT><GIS datum=\"wgs84\" csys=\"ENU\"/></EXPORT>", "<EXPORT>\n<GIS datum=\"\" lat=\"0\" lon=\"0\" alt=\"0\" csys=\"ENU\"/>\n</EXPORT>\n"},
      // shots and planes
      {"<SHOT vup=\"R90CW\"/>", "<SHOT w=\"0\" h=\"0\"/>\n"},
      {"<SHOT vup=\"r90\" tf=\"1\" sync=\"0\"/>", "<SHOT w=\"0\" h=\"0\"/>\n"},
      {"<SHOT tf=\"0\" row=\"0.12345\" z=\"0.12345\" ref=\"1\"/>", "<SHOT w=\"0\" h=\"0\" z=\"0.12345\" tf=\"0\" row=\"0.123\" ref=\"1\"/>\n"},
      {"<SHOT><MPLN/><TPLN/><DPLN sc=\"1\"/><IPLN/></SHOT>", "<SHOT w=\"0\" h=\"0\">\n<IPLN/>\n</SHOT>\n"},
      {"<SHOT><MPLN c=\"r\" q=\"unknown kept but skipped\"/></SHOT>", "<SHOT w=\"0\" h=\"0\">\n</SHOT>\n"},
      {"<SHOT><MPLN c=\"zz\" v=\"1\"/></SHOT>", "<SHOT w=\"0\" h=\"0\">\n<MPLN v=\"1\"/>\n</SHOT>\n"},
      {"<SHOT><IPLN cf=\"-1\"/><IPLN cf=\"0\" g=\"1.004\"/></SHOT>", "<SHOT w=\"0\" h=\"0\">\n<IPLN/>\n<IPLN cf=\"0\" g=\"1\"/>\n</SHOT>\n"},
      {"<CTR/>", "<CTR i=\"0\" t=\"\"/>\n"},
      {"<CTR t=\"P2D\"/>", "<CTR i=\"0\" t=\"\"/>\n"},
      {"<IFRM f=\"na\"/><IFRM f=\"u\"/>", "<IFRM/>\n<IFRM f=\"u\"/>\n"},
      // locators, markers, tracks
      {"<L v=\"\"/>", "<L/>\n"},
      {"<L u=\"zz\" a=\"true\" d=\"1\"/>", "<L/>\n"},
      {"<L a=\"2\" d=\"0\" u=\"n\" v=\"3 4 5 9 10\"/>", "<L u=\"n\" a=\"1\" d=\"0\" v=\"3-5 9 10\"/>\n"},
      {"<L><C r=\"300\" g=\"-1\" b=\"7\"/></L>", "<L>\n<C r=\"44\" g=\"255\" b=\"7\"/>\n</L>\n"},
      {"<PREL/>", "<PREL t=\"\"/>\n"},
      {"<PREL t=\"q\" ll=\"2 3 4\" ef=\"0\"/>", "<PREL t=\"\" ll=\"2-4\" ef=\"0\"/>\n"},
      {"<M x=\"0.1234567\" ls=\"-2\" k=\"s\"/>", "<M x=\"0.123457\" y=\"0\" z=\"0\" ls=\"-2\"/>\n"},
      {"<M re=\"0.126\" cf=\"0\"/>", "<M x=\"0\" y=\"0\" z=\"0\" re=\"0.13\" cf=\"0\"/>\n"},
      {"<RECT/>", "<RECT l=\"0\" r=\"0\" t=\"0\" b=\"0\"/>\n"},
      {"<TKP o=\"7\"/><TKA o=\"7\"/>", "<TKP/>\n<TKA o=\"7\"/>\n"},
      {"<KP z=\"0\" t=\"2d\"/>", "<KP x=\"0\" y=\"0\"/>\n"},
      {"<P csys=\"ecef\" t=\"0\"/>", "<P x=\"0\" y=\"0\" z=\"0\" csys=\"ecef\"/>\n"},
      // typed values
      {"<VINT/>", "<VINT n=\"\" v=\"0\"/>\n"},
      {"<VBOOL v=\"yes\"/><VBOOL v=\"-1\"/>", "<VBOOL n=\"\" v=\"0\"/>\n<VBOOL n=\"\" v=\"1\"/>\n"},
      {"<VCLR r=\"256\"/>", "<VCLR n=\"\" r=\"0\" g=\"0\" b=\"0\"/>\n"},
      // scene objects and transforms
      {"<SOBJ><XF><T x=\"0\"/></XF></SOBJ>", "<SOBJ>\n</SOBJ>\n"},
      {"<SOBJ i=\"0\"><XF><S x=\"1\" y=\"2\" z=\"1\"/></XF></SOBJ>", "<SOBJ>\n<XF>\n<S y=\"2\"/>\n</XF>\n</SOBJ>\n"},
      {"<SOBJ><MESH/><MESH m=\"2\"/></SOBJ>", "<SOBJ>\n<MESH/>\n<MESH m=\"2\"/>\n</SOBJ>\n"},
      {"<RULER/>", "<RULER/>\n"},
      // meshes and materials
      {"<F v=\"4 5 6 7\"/>", "<F v=\"4 5 6 7\" n=\"\"/>\n"},
      {"<F v=\"1-3\" t=\"0 1\"/>", "<F v=\"1 2 3\" n=\"\" t=\"0 1\"/>\n"},
      {"<MG f=\"1 2 3 7\"/><MG f=\"4 5\"/>", "<MG m=\"0\" f=\"1-3 7\"/>\n<MG m=\"0\" f=\"4 5\"/>\n"},
      {"<N x=\"0.12345\"/><TC u=\"0.123456\"/><V x=\"0.123456789012345\"/>",
       "<N x=\"0.123\" y=\"0\" z=\"0\"/>\n<TC u=\"0.1235\" v=\"0\"/>\n<V x=\"0.123456789012345\" y=\"0\" z=\"0\"/>\n"},
      {"<SE/><SE v=\"1\"/><FG/>", "<SE v=\"1\"/>\n<FG o=\"0\" f=\"\"/>\n"},
      {"<MTL i=\"0\"><C r=\"1\" g=\"1\" b=\"1\"/><MAP/></MTL>", "<MTL>\n<C r=\"1\" g=\"1\" b=\"1\"/>\n<MAP img=\"\"/>\n</MTL>\n"},
      {"<CMESH/>", "<CMESH q=\"0\"/>\n"},
      {"<MGRP du=\"1\" s=\"2\"/>", "<MGRP s=\"1\"/>\n"},
      {"<PREFS><VBLOB n=\"x\" s=\"0\">AAAA</VBLOB></PREFS>", "<PREFS>\n</PREFS>\n"},
      // export preferences and mosaics
      {"<EXPORT/>", "<EXPORT/>\n"},
      {"<EXPORT ulin=\"M\" anim=\"true\" upaxis=\"yvector\" ls=\"1.0\" foo=\"bar\"/>", "<EXPORT foo=\"bar\"/>\n"},
      {"<EXPORT ulin=\"KM\" anim=\"1\" upaxis=\"mzvector\" ls=\"1.5\"/>", "<EXPORT anim=\"1\" ls=\"1.5\" upaxis=\"mzvector\"/>\n"},
      {"<MOSAIC sl=\"3 4 5 9\" gcu=\"1.004\"/>", "<MOSAIC sl=\"3-5 9\" gcu=\"1\"/>\n"},
      {"<MOSAIC/>", "<MOSAIC/>\n"},
      {"<STITCH s1=\"0\"/>", "<STITCH s1=\"0\"/>\n"},
      {"<HZ/>", ""},
      {"<HZ ef=\"0\"/>", "<HZ ef=\"0\"/>\n"},
      {"<MOSAIC><HZ><R x=\"1\"/></HZ></MOSAIC>", "<MOSAIC>\n<HZ>\n<R x=\"1\"/>\n</HZ>\n</MOSAIC>\n"},
      {"<PAN pf=\"PLN\"/>", "<PAN vw=\"0\" vh=\"0\"/>\n"},
      {"<PAN pf=\"cube\" cx=\"num\"/>", "<PAN pf=\"cube\" vw=\"0\" vh=\"0\" cx=\"num\"/>\n"},
      {"<PAN cx=\"xyz\" w=\"0\" fx=\"0\"/>", "<PAN fx=\"0\" vw=\"0\" vh=\"0\"/>\n"},
      // functions and lookup tables
      {"<FUNC/><FUNC dim=\"1\"/>", ""},
      {"<FUNC dim=\"2\"/>", "<FUNC dim=\"2\"/>\n"},
      {"<FUNC dim=\"0\">1 2</FUNC>", "<FUNC dim=\"0\"/>\n"},
      {"<FUNC dim=\"3\">1 2 3 4 5 6</FUNC>", "<FUNC dim=\"3\">\n1 2 3 4 5 6 \n</FUNC>\n"},
      {"<FUNC dim=\"2\">1 2 3</FUNC>", "<FUNC dim=\"2\">\n1 2 3 \n</FUNC>\n"},
      {"<FUNC dim=\"-1\">1e-05</FUNC>", "<FUNC dim=\"4294967295\">\n1e-05 \n</FUNC>\n"},
      // numbers read whole, exponents too, and written to read back the same
      {"<FUNC dim=\"4\">1.2345e-9 3.14159265358979 2e-7 -3</FUNC>", "<FUNC dim=\"4\">\n1.2345e-09 3.14159265358979 2e-07 -3 \n</FUNC>\n"},
      {"<FUNC>+4.5E+12 0.1 -0 1e-320</FUNC>", "<FUNC>\n4.5e+12 0.1 -0 1e-320 \n</FUNC>\n"},
      {"<LUT c=\"g\"/><LUT c=\"x\"/>", "<LUT c=\"g\"/>\n"},
      {"<LUT>0 7 65 255 1.5</LUT>", "<LUT>\n  0   7  65 255   1   5 \n</LUT>\n"},
      {"<EQPR/>", "<EQPR i=\"0\" ml=\"-1\" w=\"0\" h=\"0\" x=\"0\" y=\"0\" dx=\"0\" dy=\"0\"/>\n"},
      {"<EQPR dx=\"0.0000123456789\" x=\"2.345678\"/>", "<EQPR i=\"0\" ml=\"-1\" w=\"0\" h=\"0\" x=\"2.35\" y=\"0\" dx=\"1.235e-05\" dy=\"0\"/>\n"},
      {"<EQLZ b=\"0\"/>", "<EQLZ/>\n"},
      // hot spots and render areas
      {"<HS/>", "<HS/>\n"},
      {"<HS tg=\"PLAY\"/>", "<HS/>\n"},
      {"<HS tg=\"name\" tn=\"w\" qt=\"0\" c=\"1\"/>", "<HS tg=\"name\" tn=\"w\" c=\"1\"/>\n"},
      {"<URL/>", "<URL t=\"\"/>\n"},
      {"<RDA k=\"pln\"/>", "<RDA w=\"0\" h=\"0\"/>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundTrip(c.in), c.out) << c.in;
}

TEST(TkmlElements, TypedPlacement) {
  CtkmlDocument d;
  ASSERT_TRUE(ParseTkml(
      "<TKML><XCLUSTER i=\"3\"><XREF url=\"a\"/><BBOX/></XCLUSTER><SHOT><XREF url=\"b\"/><IPLN img=\"1\"/><IPLN img=\"2\"/></SHOT>"
      "<BBOX/><BBOX/><RDST/><MTL><C/><MAP/></MTL><SHOT><IPLN><IFRM><M><TKP/><TKA/></M><CTR i=\"4\"/></IFRM></IPLN></SHOT>"
      "<SOBJ><RULER/></SOBJ></TKML>",
      d));
  CtkmlProject* p = d.GetProject();
  EXPECT_EQ(p->GetXrefCount(), 0u);
  EXPECT_EQ(p->GetCluster(0)->GetXrefCount(), 1u);
  EXPECT_NE(p->GetCluster(0)->GetBoundingBox(), nullptr);
  EXPECT_EQ(d.GetCluster(3), p->GetCluster(0));
  EXPECT_EQ(p->GetShot(0)->GetImagePlane()->GetImagePath(), L"1");
  EXPECT_EQ(p->GetBoundingBox(), p->GetElement(2));
  EXPECT_EQ(p->GetElement(3)->GetName(), L"BBOX");
  EXPECT_EQ(p->GetMaterial(0)->GetContent(), CtkmlMaterial::CONTENT_COLOR);
  EXPECT_EQ(p->GetMaterial(0)->GetTextureMap(), nullptr);
  const CtkmlMarker* m = p->GetShot(1)->GetImagePlane()->GetImageFrame(0)->GetMarker(0);
  EXPECT_EQ(m->GetContent(), 0);
  EXPECT_EQ(m->GetTrackingArea(), nullptr);
  EXPECT_EQ(m->CountElements(), 2u);
  EXPECT_EQ(d.GetContourMask(4), p->GetShot(1)->GetImagePlane()->GetImageFrame(0)->GetContourMask(0));
  EXPECT_EQ(p->GetRulerCount(), 0u);
  EXPECT_EQ(p->GetShot(5), nullptr);
}

TEST(TkmlElements, AccessorFamilies) {
  CtkmlChunk chunk;
  chunk.AddShotId(1);
  chunk.AddShotId(2);
  chunk.SetShotId(5, 9);
  chunk.SetShotId(-1, 9);
  chunk.SetShotId(1, 7);
  EXPECT_EQ(chunk.GetShotIdCount(), 2u);
  EXPECT_EQ(chunk.GetShotId(1), 7u);
  EXPECT_THROW(chunk.GetShotId(2), std::out_of_range);
  EXPECT_THROW(chunk.GetShotId(-1), std::out_of_range);
  chunk.Copy(chunk, false);
  EXPECT_EQ(chunk.GetShotIdCount(), 2u);
  CtkmlFace face;
  EXPECT_THROW(face.GetVertexId(5), std::out_of_range);

  // Single children: the first created stays the typed one; later ones are plain children.
  CtkmlShot shot;
  CtkmlImagePlane* first = shot.CreateImagePlane();
  shot.CreateImagePlane();
  EXPECT_EQ(shot.GetImagePlane(), first);
  EXPECT_EQ(shot.CountElements(), 2u);
  EXPECT_EQ(shot.GetCameraFrame(0), nullptr);

  // A transform past the list has defaults, is in no child list and is not leaked.
  CtkmlSceneObject object;
  object.CreateTransform()->SetTime(4);
  object.CreateTransform();
  const std::string before = WriteElement(object);
  CtkmlTransform* spare = object.GetTransform(5);
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->GetTime(), 0u);
  EXPECT_TRUE(spare->IsDefault());
  EXPECT_EQ(object.GetTransformCount(), 2u);
  EXPECT_EQ(WriteElement(object), before);
  EXPECT_EQ(object.GetSceneObject(5), nullptr);
  EXPECT_EQ(object.GetTransform(9), spare);  // an untouched spare is handed out again
  spare->SetTime(3);
  EXPECT_NE(object.GetTransform(9), spare);
  EXPECT_EQ(spare->GetTime(), 3u);

  // Enumeration words.
  EXPECT_EQ(CtkmlXref::GetTag(static_cast<CtkmlXref::Etype>(9)), L"");
  EXPECT_EQ(CtkmlXref::GetType(L"Mesh"), 0);
  EXPECT_EQ(CtkmlCameraInfo::GetFilmBackStatus(L"s"), CtkmlCameraInfo::INFOSTATUS_UNKNOWN_SHARED);
  EXPECT_EQ(CtkmlCameraInfo::GetInfoStatus(L"x"), 0);
  EXPECT_EQ(CtkmlCameraConstraint::GetInfoStatus(L"x"), CtkmlCameraConstraint::INFOSTATUS_UNKNOWN);
  EXPECT_EQ(CtkmlPanorama::GetCubeExtension(L"tk"), CtkmlPanorama::CUBEEXTENSION_TOKMUND);
  EXPECT_EQ(CtkmlPanorama::GetTag(CtkmlPanorama::CUBEEXTENSION_TOKMUND), L"tk");
  EXPECT_EQ(CtkmlExportPreferences::GetLinearUnit(L"KM"), CtkmlExportPreferences::LINEARUNIT_METER);
  CtkmlShot vup;
  vup.SetViewUpCorrection(static_cast<CtkmlShot::EviewUpCorrection>(5));
  EXPECT_NE(WriteElement(vup).find("vup=\"\""), std::string::npos);
}

TEST(TkmlElements, BinaryObject) {
  CtkmlBinaryObject blob;
  const unsigned char four[] = {1, 2, 3, 4};
  blob.SetBytes(four, 4);
  EXPECT_EQ(blob.GetSize(), 4u);
  EXPECT_EQ(blob.GetStoredByteCount(), 6u);
  EXPECT_EQ(WriteElement(blob), "<VBLOB n=\"\" s=\"4\">\n<![CDATA[\nAQIDBAAA\n]]>\n</VBLOB>\n");

  std::vector<unsigned char> bytes(46);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  blob.SetBytes(bytes.data(), 46);
  const std::string text = WriteElement(blob);
  const std::size_t open = text.find("<![CDATA[\n") + 10;
  const std::size_t line = text.find('\n', open);
  EXPECT_EQ(line - open, 60u);
  EXPECT_EQ(text.find('\n', line + 1) - line - 1, 4u);

  // Read back through the parser, and in pieces cut inside a group.
  CtkmlDocument d;
  ASSERT_TRUE(ParseTkml("<TKML><PREFS>" + text + "</PREFS></TKML>", d));
  const CtkmlBinaryObject* back = d.GetProject()->GetPreferences()->GetBinaryObject(0);
  ASSERT_EQ(back->GetSize(), 46u);
  EXPECT_EQ(std::vector<unsigned char>(back->GetBytes(), back->GetBytes() + 46), bytes);
  EXPECT_EQ(WriteElement(*back), text);
  CtkmlBinaryObject pieces;
  pieces.SetSize(4);
  pieces.ParseText(L" AQ\n");
  pieces.ParseText(L"\tID BA AA ");
  EXPECT_EQ(std::vector<unsigned char>(pieces.GetBytes(), pieces.GetBytes() + 4), std::vector<unsigned char>(four, four + 4));
  // The size never claims more bytes than are stored.
  CtkmlBinaryObject lying;
  lying.SetSize(1000);
  lying.ParseText(L"AQID");
  EXPECT_EQ(lying.GetSize(), 3u);
}

TEST(TkmlElements, FunctionsAndLookupTables) {
  CtkmlFunc func;
  func.SetDim(1);
  for (int i = 0; i < 11; ++i) func.AppendFUNC({static_cast<double>(i)});
  std::string line;
  for (int i = 0; i < 10; ++i) line += std::to_string(i) + " ";
  EXPECT_EQ(WriteElement(func), "<FUNC>\n" + line + "\n10 \n</FUNC>\n");
  EXPECT_THROW(func.GetValuesAt(11), std::out_of_range);
  EXPECT_THROW(func.GetValuesAt(-1), std::out_of_range);

  // A number cut between two pieces of text stays whole; rows group across pieces.
  CtkmlFunc cut;
  cut.SetDim(2);
  cut.ParseText(L"1.5 2.");
  cut.ParseText(L"25 3");
  cut.ParseText(L" 4");
  cut.EndText();
  ASSERT_EQ(cut.GetFUNCSize(), 2u);
  EXPECT_EQ(cut.GetValuesAt(0), (std::vector<double>{1.5, 2.25}));
  EXPECT_EQ(cut.GetValuesAt(1), (std::vector<double>{3, 4}));

  // Indentation shows in the line breaks.
  CxmlDocument doc;
  CxmlElement* root = doc.CreateRoot(L"R");
  auto* nested = new CtkmlLookupTable();
  for (int i = 0; i < 17; ++i) nested->AppendLUT(static_cast<unsigned char>(i));
  root->AttachElement(nested);
  const std::string indented = Write(doc, true);
  EXPECT_NE(indented.find("\t<LUT>\n\t  0   1"), std::string::npos) << indented;
  EXPECT_NE(indented.find(" 15 \n\t 16 \n\t</LUT>"), std::string::npos) << indented;

  CtkmlLookupTable lut;
  std::wstring all;
  for (int i = 0; i < 256; ++i) all += std::to_wstring(i) + L" ";
  lut.ParseText(all);
  lut.EndText();
  ASSERT_EQ(lut.GetLUTSize(), 256u);
  EXPECT_EQ(lut.GetLUTAt(255), 255);
  const std::string written = WriteElement(lut);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 18);
  EXPECT_THROW(lut.GetLUTAt(256), std::out_of_range);
}
