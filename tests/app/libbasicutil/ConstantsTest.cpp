#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/Conversion.h"

#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {

struct TextConstant {
    std::string name;
    const QString* value;
};

// Every text constant of the table, by its name, read through the exported symbols.
std::vector<TextConstant> AllTexts()
{
    std::vector<TextConstant> all;
#define MW_CFG_TEXT(name, literal) all.push_back({#name, &name});
#define MW_CFG_BOOL(name, value)
#define MW_CFG_INT(name, value)
#define MW_CFG_INT64(name, value)
#define MW_CFG_FLOAT(name, value)
#define MW_CFG_DOUBLE(name, value)
#define MW_CFG_CACHE_PATH(name) all.push_back({#name, &name});
#include "app/libbasicutil/ConstantsTable.def"
    return all;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsDefault(const std::string& name)
{
    return EndsWith(name, "_DEFAULT_VALUE") || EndsWith(name, "_DEFAULT") || name == "CFG_ELEM_ENABLE_SMART_SEL_VALUE";
}

// Table keys are read from one of the three tables; file and element names live elsewhere.
bool IsTableKey(const std::string& name)
{
    static const std::vector<std::string> notKeys = {
        "GLOBAL_CFG_FILE", "DEFAULT_UI_CFG_FILE", "DEFAULT_MISC_CFG_FILE", "DEFAULT_HELP_FILE", "GLOBAL_CFG_VERSION",
        "CFG_FILE_FORMAT", "CFG_ELEM_SEPARATOR", "CFG_ELEM_COLOR_STRINGLIST_SEPARATOR", "CFG_ELEM_SCHEMA",
        "CFG_ROOT_ATTR_VERSION", "CFG_ELEM_CONFIGURATIONS", "CFG_ELEM_PLUGINS", "CFG_ELEM_PLUGIN",
        "CFG_PLUGIN_ATTR_DEFAULT", "CFG_ELEM_LOG", "CFG_ELEM_LEVEL", "CFG_ELEM_PATTERN", "CFG_ELEM_PATH",
        "CFG_ELEM_SERVER_CFG", "CFG_ELEM_ENABLE_DEBUG", "CFG_ELEM_CACHE_DIR", "CFG_ELEM_UI_CFG_PATH",
        "CFG_ELEM_MISC_CFG_PATH", "CFG_ELEM_HELP_FILE_PATH"};
    if (IsDefault(name) || name.rfind("DEFAULT_", 0) == 0 || name.rfind("TEMP_", 0) == 0)
        return false;
    if (name.rfind("CACHE_", 0) == 0 && name != "CACHE_IMG_LOW_RES_EXTENT" && name != "CACHE_PHOTOSCENE_ID")
        return false;
    for (const std::string& other : notKeys)
        if (other == name)
            return false;
    return true;
}

} // namespace

TEST(ConfigurationConstants, KeysAreUniqueAndNonEmpty)
{
    QSet<QString> seen;
    int keys = 0;
    for (const TextConstant& c : AllTexts()) {
        if (!IsTableKey(c.name))
            continue;
        ++keys;
        EXPECT_FALSE(c.value->isEmpty()) << c.name;
        EXPECT_FALSE(seen.contains(*c.value)) << c.name << " repeats " << c.value->toStdString();
        seen.insert(*c.value);
    }
    EXPECT_GT(keys, 120);
}

TEST(ConfigurationConstants, EveryColourDefaultParses)
{
    int colours = 0;
    for (const TextConstant& c : AllTexts()) {
        if (!IsDefault(c.name) || c.name.find("COLOR") == std::string::npos)
            continue;
        ++colours;
        const QColor colour = Conversion::ToQColor(*c.value);
        EXPECT_TRUE(colour.isValid()) << c.name << " = " << c.value->toStdString();
    }
    EXPECT_GE(colours, 14);
    // With and without blanks after the commas.
    EXPECT_EQ(Conversion::ToQColor(CFG_ELEM_MESH_CANVAS_PIVOT_WIDGET_CORE_COLOR_DEFAULT_VALUE), QColor(0, 113, 188, 192));
    EXPECT_EQ(Conversion::ToQColor(CFG_ELEM_MESH_CANVAS_CALIBRATION_ARROW_FILL_COLOR_DEFAULT_VALUE),
              QColor(0, 113, 188, 230));
}

TEST(ConfigurationConstants, KeysThatDifferFromTheirNamesKeepTheirSpelling)
{
    const std::vector<std::pair<const QString*, const char*>> cases = {
        {&CFG_ELEM_MESH_CANVAS_XRAY_COLOR, "meshcanvasenxraycolor"},
        {&CFG_ELEM_NOTIFICATION_BAR_FOR_MESH_CANVAS_POSITION, "notificationformeshcanvasposition"},
        {&CFG_ELEM_WS_SCAN_TO_MESH_ENABLE, "enablescantomeshworkspace"},
        {&CFG_ELEM_BRUSH_SELECTION_MAX_RINGS, "maxbrushselectionrings"},
        {&CFG_ELEM_RENDER_WIDGET_EFFECTS, "widgeteffects"},
        {&CFG_ELEM_RENDER_HIGHLIGHT_CLIPPING_BORDER, "highlightclippingborder"},
        {&CFG_LEARN_DISC_LINK1_LINKTYPE, "learndisclink1type"},
        {&CFG_ELEM_UVUNWRAPENGINE, "UVUnwrapEngine"},
        {&CFG_ELEM_GENERAL, "General"},
        {&CFG_ELEM_MRU, "Recent File List"},
        {&CFG_ELEM_SAMPLES, "Sample File List"},
        {&CFG_ELEM_LASTOPENEDMODEL_FOLDER_PATH, "LastOpenedModelFolder"},
        {&CFG_ELEM_LASTOPENEDIMAGE_FOLDER_PATH, "LastOpenedImageFolder"},
        {&CACHE_PHOTOSCENE_ID, "LastTaskID"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(*c.first, QLatin1String(c.second));
}

TEST(ConfigurationConstants, DefaultsHaveTheTypesTheirReadersAsk)
{
    static_assert(std::is_same<decltype(CFG_ELEM_UPLOAD_CONNECTION_LIMIT_DEFAULT_VALUE), const int>::value, "");
    static_assert(std::is_same<decltype(CFG_ELEM_MESH_CANVAS_SELECTION_BRUSH_MAX_POLYGON_COUNT_DEFAULT_VALUE),
                               const std::int64_t>::value, "");
    static_assert(std::is_same<decltype(CFG_ELEM_MESH_CANVAS_SELECTION_POLYGON_BORDER_WEIGHT_DEFAULT_VALUE),
                               const float>::value, "");
    static_assert(std::is_same<decltype(CFG_ELEM_SPIKE_ANGLE_DEFAULT_VALUE), const double>::value, "");
    static_assert(std::is_same<decltype(CFG_ELEM_ENABLE_SMART_SEL_VALUE), const bool>::value, "");
    static_assert(std::is_same<decltype(MAIN_FONT_FAMILY_DEFAULT_VALUE), const QString>::value, "");
    EXPECT_EQ(CFG_ELEM_MESH_CANVAS_CAMERA_PAN_BUTTON_DEFAULT, 4);
    EXPECT_EQ(CFG_ELEM_MESH_CANVAS_SELECTION_BRUSH_MAX_POLYGON_COUNT_DEFAULT_VALUE, 80000);
    EXPECT_DOUBLE_EQ(CFG_ELEM_ISLAND_SIZE_FACTOR_DEFAULT_VALUE, 0.01);
    EXPECT_TRUE(CFG_ELEM_UPDATE_LINK_PATH_DEFAULT_VALUE.isEmpty());
    EXPECT_EQ(CACHE_IMG_LOW_RES_EXTENT_DEFAULT_VALUE, 512);
}

namespace {

// Read while this program's own statics are built: the library's constants exist by then.
const QString g_cacheDirAtStart = DEFAULT_REL_CACHE_DIR;

class EverythingTranslated : public QTranslator {
public:
    QString translate(const char*, const char*, const char*, int) const override { return QStringLiteral("Übersetzt"); }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(ConfigurationConstants, CacheFolderIsWholeAtStartAndIgnoresTheInterfaceLanguage)
{
    EXPECT_EQ(g_cacheDirAtStart, QStringLiteral("Quarvel/Quarvel Veskaro/cache"));
    EnsureApplication();
    EverythingTranslated translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    ASSERT_EQ(QCoreApplication::translate("QObject", "Quarvel Veskaro"), QStringLiteral("Übersetzt"));
    EXPECT_EQ(DEFAULT_REL_CACHE_DIR, QStringLiteral("Quarvel/Quarvel Veskaro/cache"));
    QCoreApplication::removeTranslator(&translator);
}
