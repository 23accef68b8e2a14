#include "PrintFixtures.h"

#include "tests/TestProcess.h"
#include "tests/OutsideJudge.h"
#include "tests/PipeWatch.h"
#include "graphics/tools/CindoraPrintSetting.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <iterator>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

const char* const kPrintSettings = R"(<CindoraSettings>
  <PrintSettings>
    <LayerThicknessMicrons>50</LayerThicknessMicrons>
    <BurnInExposureSec>3</BurnInExposureSec>
    <BurnInLayers>5</BurnInLayers>
    <FirstExposureSec>0.25</FirstExposureSec>
    <ModelExposureSec>2.5</ModelExposureSec>
    <FirstSeparationRPM>1</FirstSeparationRPM>
    <FirstApproachRPM>2</FirstApproachRPM>
    <FirstZLiftMicrons>3</FirstZLiftMicrons>
    <FirstSeparationMicronsPerSec>4</FirstSeparationMicronsPerSec>
    <FirstApproachMicronsPerSec>5</FirstApproachMicronsPerSec>
    <FirstRotationMilliDegrees>6</FirstRotationMilliDegrees>
    <FirstApproachWaitMS>7</FirstApproachWaitMS>
    <BurnInSeparationRPM>8</BurnInSeparationRPM>
    <BurnInApproachRPM>9</BurnInApproachRPM>
    <BurnInZLiftMicrons>10</BurnInZLiftMicrons>
    <BurnInSeparationMicronsPerSec>11</BurnInSeparationMicronsPerSec>
    <BurnInApproachMicronsPerSec>12</BurnInApproachMicronsPerSec>
    <BurnInRotationMilliDegrees>13</BurnInRotationMilliDegrees>
    <BurnInApproachWaitMS>14</BurnInApproachWaitMS>
    <ModelSeparationRPM>15</ModelSeparationRPM>
    <ModelApproachRPM>16</ModelApproachRPM>
    <ModelZLiftMicrons>17</ModelZLiftMicrons>
    <ModelSeparationMicronsPerSec>18</ModelSeparationMicronsPerSec>
    <ModelApproachMicronsPerSec>19</ModelApproachMicronsPerSec>
    <ModelRotationMilliDegrees>20</ModelRotationMilliDegrees>
    <ModelApproachWaitMS>21</ModelApproachWaitMS>
    <Unused>x</Unused>
  </PrintSettings>
  <SupportSetting>
    <GenerateSupport>false</GenerateSupport>
    <SupportTouchSize>6</SupportTouchSize>
    <SupportMinimumSize>12</SupportMinimumSize>
    <DynamicSupportWidth>
      <GenerateDynamicSupport>0</GenerateDynamicSupport>
      <MinimumLengthInMicron>1000</MinimumLengthInMicron>
      <WidthGrowthSize>3</WidthGrowthSize>
    </DynamicSupportWidth>
  </SupportSetting>
</CindoraSettings>
)";

const char* const kDefaultJson =
    "{\"Settings\":{\"LayerThicknessMicrons\":25,\"JobName\":\"ring-By-Quarvel-Veskaro\",\"BurnInExposureSec\":4.0,"
    "\"BurnInLayers\":4,\"FirstExposureSec\":4.0,\"ModelExposureSec\":2.0,\"FirstSeparationRPM\":4,"
    "\"FirstApproachRPM\":4,\"FirstZLiftMicrons\":2500,\"FirstSeparationMicronsPerSec\":1500,"
    "\"FirstApproachMicronsPerSec\":1500,\"FirstRotationMilliDegrees\":60000,\"FirstApproachWaitMS\":500,"
    "\"BurnInSeparationRPM\":4,\"BurnInApproachRPM\":4,\"BurnInZLiftMicrons\":2500,"
    "\"BurnInSeparationMicronsPerSec\":1500,\"BurnInApproachMicronsPerSec\":1500,"
    "\"BurnInRotationMilliDegrees\":60000,\"BurnInApproachWaitMS\":500,\"ModelSeparationRPM\":6,"
    "\"ModelApproachRPM\":12,\"ModelZLiftMicrons\":2500,\"ModelSeparationMicronsPerSec\":1500,"
    "\"ModelApproachMicronsPerSec\":1500,\"ModelRotationMilliDegrees\":60000,\"ModelApproachWaitMS\":500}}";

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(PrintSettings, JobFileIsOneLineOfJsonInMemberOrder)
{
    CindoraPrintSetting s;
    s.LayerThicknessMicrons = 25;
    s.JobName = "ring-By-Quarvel-Veskaro";
    EXPECT_EQ(s.ToJson(), kDefaultJson);

    QTemporaryDir dir;
    const std::string path = toStd(dir.path()) + "/printsettings";
    ASSERT_TRUE(s.SaveTo(path));
    EXPECT_EQ(readAll(path), kDefaultJson); // no line end, no white space

    // Floats keep one decimal; the job name is a JSON string.
    s.FirstExposureSec = 3.0f;
    s.ModelExposureSec = 0.25f;
    s.BurnInExposureSec = 3.46f;
    s.JobName = "a \"b\" \\ c\n\x01";
    const std::string json = s.ToJson();
    EXPECT_NE(json.find("\"FirstExposureSec\":3.0,"), std::string::npos);
    EXPECT_NE(json.find("\"BurnInExposureSec\":3.5,"), std::string::npos);
    EXPECT_TRUE(json.find("\"ModelExposureSec\":0.2,") != std::string::npos ||
                json.find("\"ModelExposureSec\":0.3,") != std::string::npos);
    EXPECT_NE(json.find("\"JobName\":\"a \\\"b\\\" \\\\ c\\n\\u0001\""), std::string::npos);
    ASSERT_TRUE(s.SaveTo(path));
    if (access("/usr/bin/python3", X_OK) != 0)
        MW_SKIP_WITHOUT_JUDGE("python3");
    std::string out;
    ASSERT_TRUE(TestTools::capture({"/usr/bin/python3", "-c",
                                 "import json,sys; d=json.load(open(sys.argv[1]))['Settings']; "
                                 "print(len(d), list(d)[0], list(d)[-1], repr(d['JobName']))",
                                 path},
                                out));
    EXPECT_EQ(out, "27 LayerThicknessMicrons ModelApproachWaitMS 'a \"b\" \\\\ c\\n\\x01'\n");

    s.ModelExposureSec = NAN;
    EXPECT_EQ(s.ToJson(), "");
    EXPECT_FALSE(s.SaveTo(path));
    EXPECT_FALSE(CindoraPrintSetting().SaveTo(toStd(dir.path()) + "/missing/printsettings"));
}

TEST(PrintSettings, ReadFromTheSettingsFile)
{
    QTemporaryDir dir;
    const std::string path = toStd(dir.path()) + "/CindoraPrintSetting.xml";
    CindoraSupportSetting defaults(path); // no file: the defaults
    EXPECT_TRUE(defaults.GenerateSupport);
    EXPECT_EQ(defaults.SupportTouchSize, 8);
    EXPECT_EQ(defaults.SupportMinimumSize, 10);
    EXPECT_TRUE(defaults.GenerateDynamicSupport);
    EXPECT_EQ(defaults.MinimumLengthInMicron, 2500);
    EXPECT_EQ(defaults.WidthGrowthSize, 1);
    CindoraPrintSetting none;
    EXPECT_FALSE(none.ReadXML(path, 25));
    EXPECT_EQ(none.LayerThicknessMicrons, 10u);

    writeAll(path, kPrintSettings);
    CindoraSupportSetting support(path);
    EXPECT_FALSE(support.GenerateSupport);
    EXPECT_EQ(support.SupportTouchSize, 6);
    EXPECT_EQ(support.SupportMinimumSize, 12);
    EXPECT_FALSE(support.GenerateDynamicSupport);
    EXPECT_EQ(support.MinimumLengthInMicron, 1000);
    EXPECT_EQ(support.WidthGrowthSize, 3);

    CindoraPrintSetting job;
    ASSERT_TRUE(job.ReadXML(path, 25));
    EXPECT_EQ(job.LayerThicknessMicrons, 25u); // the sliced thickness wins
    EXPECT_EQ(job.BurnInExposureSec, 3.0f);
    EXPECT_EQ(job.BurnInLayers, 5u);
    EXPECT_EQ(job.FirstExposureSec, 0.25f);
    EXPECT_EQ(job.ModelApproachWaitMS, 21u);
    EXPECT_EQ(job.FirstSeparationRPM, 1u);
    CindoraPrintSetting fromFile;
    ASSERT_TRUE(fromFile.ReadXML(path, 0));
    EXPECT_EQ(fromFile.LayerThicknessMicrons, 50u);
}

TEST(PrintSettings, UnusableFilesNameTheFileAndElement)
{
    QTemporaryDir dir;
    const std::string path = toStd(dir.path()) + "/CindoraPrintSetting.xml";
    struct Case {
        const char* name;
        std::string text;
        std::string element; // empty: a parse error
        bool support;        // the support reader, else the print reader
    };
    const std::string full = kPrintSettings;
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    for (int i = 0; i < 60000; ++i)
        deep += "</a>";
    const Case cases[] = {
        {"not XML", "<CindoraSettings><PrintSettings>", "", true},
        {"no dynamic width",
         replaced(replaced(full, "<DynamicSupportWidth>", ""), "</DynamicSupportWidth>", ""),
         "CindoraSettings.SupportSetting.DynamicSupportWidth.GenerateDynamicSupport", true},
        {"value that does not convert", replaced(full, "<SupportTouchSize>6<", "<SupportTouchSize>six<"),
         "CindoraSettings.SupportSetting.SupportTouchSize", true},
        {"bool that does not convert", replaced(full, "<GenerateSupport>false<", "<GenerateSupport>maybe<"),
         "CindoraSettings.SupportSetting.GenerateSupport", true},
        {"no print settings", replaced(full, "PrintSettings>", "Other>"), "CindoraSettings.PrintSettings", false},
        {"float that does not convert", replaced(full, "<ModelExposureSec>2.5<", "<ModelExposureSec>x<"),
         "CindoraSettings.PrintSettings.ModelExposureSec", false},
        {"no root", "<Other/>", "CindoraSettings.PrintSettings", false},
        // the stream conversion would wrap "-6" round to 4294967290
        {"negative whole number", replaced(full, "<SupportTouchSize>6<", "<SupportTouchSize> -6<"),
         "CindoraSettings.SupportSetting.SupportTouchSize", true},
        {"whole number beyond an int", replaced(full, "<SupportMinimumSize>12<", "<SupportMinimumSize>3000000000<"),
         "CindoraSettings.SupportSetting.SupportMinimumSize", true},
        {"negative job value", replaced(full, "<BurnInLayers>5<", "<BurnInLayers>-5<"),
         "CindoraSettings.PrintSettings.BurnInLayers", false},
        // nested too deeply for the reader's recursion, also past an undeclared entity
        {"nested too deeply", replaced(full, "<Unused>x<", "<Unused>" + deep + "<"), "", false},
        {"nested too deeply past an entity", replaced(full, "<Unused>x<", "<Unused>&undeclared;" + deep + "<"), "", true},
    };
    for (const Case& c : cases) {
        writeAll(path, c.text);
        try {
            if (c.support) {
                CindoraSupportSetting s;
                s.ReadXML(path);
            } else {
                CindoraPrintSetting s;
                s.ReadXML(path, 25);
            }
            ADD_FAILURE() << c.name << ": no error";
        } catch (const PrintSettingsError& e) {
            EXPECT_EQ(e.file(), path) << c.name;
            EXPECT_EQ(e.element(), c.element) << c.name;
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.name;
        }
    }
    // Elements read before the failing one keep their new values.
    writeAll(path, replaced(replaced(full, "<DynamicSupportWidth>", ""), "</DynamicSupportWidth>", ""));
    CindoraSupportSetting partial;
    EXPECT_THROW(partial.ReadXML(path), PrintSettingsError);
    EXPECT_FALSE(partial.GenerateSupport);
    EXPECT_EQ(partial.SupportMinimumSize, 12);
    EXPECT_TRUE(partial.GenerateDynamicSupport);

    // A pipe in place of the file fails both readers at once, never an open that waits.
    const std::string pipe = toStd(dir.path()) + "/pipe.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PipeWatch watch({pipe});
    const std::function<void()> readers[] = {[&] { CindoraSupportSetting().ReadXML(pipe); },
                                             [&] { CindoraPrintSetting().ReadXML(pipe, 25); }};
    for (const auto& read : readers) {
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const PrintSettingsError& e) {
            EXPECT_EQ(std::string(e.what()), pipe + ": not a regular file");
        }
    }
    EXPECT_FALSE(watch.Stop()) << "an open waited for a writer";
}
