#include "app/libuiresources/Strings.h"
#include "GuiApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTranslator>

namespace String = Quarvel::Halvestra::Tarnquist::Application::Resource::String;

namespace {

// Read while this program initialises, after the library's own initialisation.
const QString gEarlyProject = String::PROJECT_NAME;
const QString gEarlyFilter = String::FILE_FORMAT_ZVM_FILTER_TEXT;
const QStringList gEarlyStl = String::FILE_EXTENSION_STL;

// Translates everything it is asked for.
class EverythingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return QStringLiteral("[") + QString::fromUtf8(source) + QStringLiteral("]");
    }
};

TEST(StringsTest, StaticInitialisersOfLinkingCodeSeeWholeTexts)
{
    EXPECT_EQ(gEarlyProject, QLatin1String("Quarvel Veskaro"));
    EXPECT_EQ(gEarlyFilter, QLatin1String("Quarvel Veskaro Model (*.zvm)"));
    EXPECT_EQ(gEarlyStl, QStringList({"stl", "stlb", "stla"}));
}

TEST(StringsTest, TextsStayEnglishAfterATranslatorIsInstalled)
{
    EnsureGuiApplication();
    EverythingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    EXPECT_EQ(QObject::tr("Back"), QLatin1String("[Back]"));  // the translator is live

    EXPECT_EQ(String::BACK_BUTTON_TEXT, QLatin1String("Back"));
    EXPECT_EQ(String::PROJECT_NAME, QLatin1String("Quarvel Veskaro"));
    EXPECT_EQ(String::FILE_FORMAT_OBJ_FILTER_TEXT, QLatin1String("OBJ Files (*.obj)"));
    EXPECT_EQ(String::SETTINGS_COLOR_THEME_INDEX, QLatin1String("ColorTheme"));
    QCoreApplication::removeTranslator(&translator);
}

TEST(StringsTest, EachKindOfRowHoldsItsText)
{
    const struct { QString const& text; const char* expected; } cases[] = {
        {String::COMPANY_NAME, "Quarvel"},
        {String::PRODUCT_VERSION_LABEL_TEXT, "Product Version: "},
        {String::PRODUCT_DISPLAY_STYLED_NAME, "Veskaro <font color=\"gray\">Beta</font>"},
        {String::MESHEDITOR_WORKSPACE_NOACCESS_TOOLTIP,
         "You need to open a mesh file before\naccessing the mesh editing canvas."},
        {String::RENDER_SOLID_TOOLTIP, "Solid<br>Shortcut: \\"},
        {String::FILE_EXTENSION_ZVM_ZIP, "zvm.zip"},
        {String::FILE_EXTENSION_WITH_DOT_TAR_GZ, ".tar.gz"},
        {String::FILE_LOADER_PHOTOSCENE, "photoscene"},
        {String::FILE_LOADER_STL, "stl"},
        {String::FILE_FORMAT_STL_FILTER_TEXT, "STL Files (*.stl)"},
        {String::FILE_FORMAT_PLY_FILTER_TEXT, "PLY Files - mesh only (*.ply)"},
        {String::FILE_FORMAT_AVI_FILTER_TEXT, "AVI Files (*.avi)"},
        {String::FILE_FORMAT_ZVP_FILTER_TEXT, "Quarvel Scaldor Project Files (*.zvp)"},
        {String::WIDGET_PROPERTY_ISFLYOUT, "isFlyout"},
        {String::NOTIFICATION_3D_EXPORTING, "Exporting : "},
        {String::WORKSPACE_NAME_EDIT, "libeditspace"},
        {String::WORKSPACE_NAME_3DP, "libprintspace"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.expected;

    const struct { QString const& loader; QString const& extension; } copies[] = {
        {String::FILE_LOADER_ZVM, String::FILE_EXTENSION_ZVM}, {String::FILE_LOADER_ZVP, String::FILE_EXTENSION_ZVP},
        {String::FILE_LOADER_JPG, String::FILE_EXTENSION_JPG}, {String::FILE_LOADER_OBJ, String::FILE_EXTENSION_OBJ},
        {String::FILE_LOADER_PLY, String::FILE_EXTENSION_PLY}, {String::FILE_LOADER_WBX, String::FILE_EXTENSION_WBX},
        {String::FILE_LOADER_STL, String::FILE_EXTENSION_STL.first()},
    };
    for (const auto& c : copies) {
        EXPECT_FALSE(c.loader.isEmpty());
        EXPECT_EQ(c.loader, c.extension);
    }
    EXPECT_TRUE(String::COPYRIGHT_YEAR_LABEL_TEXT.contains(QChar(0x00A9)))
        << String::COPYRIGHT_YEAR_LABEL_TEXT.toStdString();
}

TEST(StringsTest, PlaceholdersAndMarkupWorkForTheirUsers)
{
    EXPECT_EQ(String::MSG_WARNING_RETRY_DUE_TO_ERROR_CODE.arg(502),
              QLatin1String("Process interrupted (code: 502). Retrying..."));
    EXPECT_EQ(String::MESH_PUBLISH_TO_GALLERY_MSG_TITLE_MODEL_EXCEEDS_UPLOAD_LIMIT_ERROR.arg(50),
              QLatin1String("Model exceeds upload size limit of 50 MB."));
    EXPECT_EQ(String::DASHBOARD_Nimbra_THUMBNAIL_CLICKTODOWNLOAD_FORMAT.arg("12 MB"),
              QLatin1String("Click to download\n12 MB"));
    EXPECT_EQ(String::DASHBOARD_Nimbra_THUMBNAIL_CLICKTORETRY_FORMAT.arg(40),
              QLatin1String("Click to retry\n40 photos"));
    EXPECT_EQ(String::MSG_INFO_MIN_REQUIRED_CLOUD_STORAGE.arg("2 GB"),
              QLatin1String("Please ensure you have at least 2 GB of free space."));

    // "&&" is one shown ampersand, not a mnemonic.
    EnsureGuiApplication();
    QAction action(String::MESH_FILL_OPTION_DELETE_N_FILL_BUTTON_TEXT, nullptr);
    EXPECT_EQ(action.iconText(), QLatin1String("Delete & Fill"));
}

} // namespace
