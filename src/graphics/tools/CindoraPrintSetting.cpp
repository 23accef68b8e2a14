#include "graphics/tools/CindoraPrintSetting.h"

#include "common/XmlDepth.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <locale>
#include <sstream>
#include <type_traits>

#include <sys/stat.h>

namespace Zenthor {
namespace Graphics {

namespace pt = boost::property_tree;

PrintSettingsError::PrintSettingsError(const std::string& file, const std::string& element, const std::string& reason)
    : std::runtime_error(file + ": " + (element.empty() ? std::string() : "element \"" + element + "\": ") + reason),
      mFile(file), mElement(element)
{
}

namespace {

// One settings value of the job file, in member order.
struct Field {
    const char* key;
    unsigned CindoraPrintSetting::*whole;
    float CindoraPrintSetting::*real;
};

#define MW_U(name) {#name, &CindoraPrintSetting::name, nullptr}
#define MW_F(name) {#name, nullptr, &CindoraPrintSetting::name}
const Field kFields[] = {
    MW_U(LayerThicknessMicrons), {"JobName", nullptr, nullptr}, MW_F(BurnInExposureSec), MW_U(BurnInLayers),
    MW_F(FirstExposureSec), MW_F(ModelExposureSec), MW_U(FirstSeparationRPM), MW_U(FirstApproachRPM),
    MW_U(FirstZLiftMicrons), MW_U(FirstSeparationMicronsPerSec), MW_U(FirstApproachMicronsPerSec),
    MW_U(FirstRotationMilliDegrees), MW_U(FirstApproachWaitMS), MW_U(BurnInSeparationRPM), MW_U(BurnInApproachRPM),
    MW_U(BurnInZLiftMicrons), MW_U(BurnInSeparationMicronsPerSec), MW_U(BurnInApproachMicronsPerSec),
    MW_U(BurnInRotationMilliDegrees), MW_U(BurnInApproachWaitMS), MW_U(ModelSeparationRPM), MW_U(ModelApproachRPM),
    MW_U(ModelZLiftMicrons), MW_U(ModelSeparationMicronsPerSec), MW_U(ModelApproachMicronsPerSec),
    MW_U(ModelRotationMilliDegrees), MW_U(ModelApproachWaitMS),
};
#undef MW_U
#undef MW_F

// The document of a settings file; false when it cannot be opened.
bool readDocument(const std::string& path, pt::ptree& tree)
{
    // A pipe or device there would hold the reader until someone writes to it.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw PrintSettingsError(path, "", "not a regular file");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The property tree recurses once per level: a document nested too deeply is refused before it.
    if (!Quarvel::Halvestra::Tarnquist::Application::XmlWithinDepth(QByteArray::fromStdString(text)))
        throw PrintSettingsError(path, "", "not well-formed XML: elements nested too deeply");
    std::istringstream in(text);
    try {
        pt::read_xml(in, tree);
    } catch (const pt::xml_parser_error& e) {
        throw PrintSettingsError(path, "", std::string("not well-formed XML: ") + e.message() + " at line " +
                                               std::to_string(e.line()));
    }
    return true;
}

const pt::ptree& child(const pt::ptree& tree, const std::string& file, const std::string& element)
{
    auto found = tree.get_child_optional(element);
    if (!found)
        throw PrintSettingsError(file, element, "missing");
    return *found;
}

template <typename T>
T value(const pt::ptree& tree, const std::string& file, const std::string& element, const std::string& prefix)
{
    const pt::ptree& node = child(tree, file, prefix + element);
    auto converted = node.get_value_optional<T>();
    // The stream conversion takes "-5" for an unsigned value and wraps it round.
    const std::size_t first = node.data().find_first_not_of(" \t\r\n");
    const bool negative = std::is_unsigned<T>::value && first != std::string::npos && node.data()[first] == '-';
    if (!converted || negative)
        throw PrintSettingsError(file, prefix + element, "value \"" + node.data() + "\" does not convert");
    return *converted;
}

// An unsigned value of the file kept as an int: one beyond the int range does not convert.
int wholeInt(const pt::ptree& tree, const std::string& file, const std::string& element, const std::string& prefix)
{
    const unsigned converted = value<unsigned>(tree, file, element, prefix);
    if (converted > unsigned(INT_MAX))
        throw PrintSettingsError(file, prefix + element,
                                 "value \"" + child(tree, file, prefix + element).data() + "\" does not convert");
    return int(converted);
}

} // namespace

void CindoraSupportSetting::ReadXML(const std::string& path)
{
    pt::ptree tree;
    if (!readDocument(path, tree))
        return;
    const std::string support = "CindoraSettings.SupportSetting.";
    const std::string dynamic = support + "DynamicSupportWidth.";
    GenerateSupport = value<bool>(tree, path, "GenerateSupport", support);
    SupportTouchSize = wholeInt(tree, path, "SupportTouchSize", support);
    SupportMinimumSize = wholeInt(tree, path, "SupportMinimumSize", support);
    GenerateDynamicSupport = value<bool>(tree, path, "GenerateDynamicSupport", dynamic);
    MinimumLengthInMicron = wholeInt(tree, path, "MinimumLengthInMicron", dynamic);
    WidthGrowthSize = wholeInt(tree, path, "WidthGrowthSize", dynamic);
}

bool CindoraPrintSetting::ReadXML(const std::string& path, unsigned layerMicrons)
{
    pt::ptree tree;
    if (!readDocument(path, tree))
        return false;
    const std::string prefix = "CindoraSettings.PrintSettings.";
    child(tree, path, "CindoraSettings.PrintSettings");
    for (const Field& field : kFields) {
        if (field.whole == &CindoraPrintSetting::LayerThicknessMicrons) {
            LayerThicknessMicrons = layerMicrons != 0 ? layerMicrons : value<unsigned>(tree, path, field.key, prefix);
        } else if (field.whole) {
            this->*field.whole = value<unsigned>(tree, path, field.key, prefix);
        } else if (field.real) {
            this->*field.real = value<float>(tree, path, field.key, prefix);
        }
    }
    return true;
}

std::string JsonEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string CindoraPrintSetting::ToJson() const
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "{\"Settings\":{";
    bool first = true;
    for (const Field& field : kFields) {
        if (!first)
            out << ',';
        first = false;
        out << '"' << field.key << "\":";
        if (field.whole) {
            out << this->*field.whole;
        } else if (field.real) {
            const float v = this->*field.real;
            if (!std::isfinite(v))
                return std::string();
            out << std::fixed << std::setprecision(1) << double(v);
        } else {
            out << '"' << JsonEscape(JobName) << '"';
        }
    }
    out << "}}";
    return out.str();
}

bool CindoraPrintSetting::SaveTo(const std::string& path) const
{
    const std::string text = ToJson();
    if (text.empty())
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << text;
    out.close();
    return !out.fail();
}

} // namespace Graphics
} // namespace Zenthor
