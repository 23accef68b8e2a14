// The converter's command line: its options, the branch they choose and the exit status.
#include "tools/converter/ZVMConverter.h"
// Before Qt: TBB's names clash with its keyword macros.
#include "tools/converter/Util.h"

#include "common/ZVString.h"
#include "common/ZVUnitService.h"
#include "tools/converter/FileNames.h"

#include <OpenMesh/Tools/Utils/Timer.hh>

#include <QFileInfo>
#include <QString>

#include <boost/program_options.hpp>

#include <malloc.h>

#include <iostream>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

using Quarvel::Dorimund::Common::ZVString;
using Quarvel::Dorimund::Common::ZVUnitService;
namespace po = boost::program_options;

namespace {

// Exit statuses: 0 a whole conversion, 1 help or version, 2 bad options or a failed
// conversion (nothing written), 3 a partial conversion (written, with what was lost named).
const int kFailureStatus = 2;
const int kPartialStatus = 3;

// An output name ending in a mesh exchange format, which the package branch never writes.
bool NamesExchangeFormat(const std::string& output)
{
    const QString suffix = QFileInfo(QString::fromLocal8Bit(output.c_str())).suffix().toLower();
    return suffix == "obj" || suffix == "stl" || suffix == "ply" || suffix == "wbx";
}

// An option value the parser took that the conversion cannot use.
struct BadOptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

BadOptionError BadOption(const std::string& option, const std::string& given, const std::string& why)
{
    return BadOptionError("the argument ('" + given + "') for option '--" + option + "' is invalid: " + why);
}

template <typename Number>
BadOptionError BadOption(const std::string& option, Number given, const std::string& why)
{
    std::ostringstream text;
    text << given;
    return BadOption(option, text.str(), why);
}

int Convert(int argc, char** argv);

} // namespace

int main(int argc, char** argv)
{
    // Names are bytes from here on: an argument that is not UTF-8 names its file exactly.
    ZvmConverterNames::KeepFileNameBytes();
    try {
        return Convert(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "Conversion stopped: " << e.what() << "!" << std::endl;
    } catch (...) {
        std::cerr << "Conversion stopped by an unexpected error!" << std::endl;
    }
    return kFailureStatus;
}

namespace {

int Convert(int argc, char** argv)
{
    // Large arrays (whole-model arrays, each cell's half-edge mesh) come from the system and go
    // back to it when freed, instead of staying in the allocating worker's heap for good. The
    // small ones of a cell stay in the worker's heap for its next cell: the heap is not given
    // back and grown again cell after cell, each time under the process's one memory-map lock.
#ifndef __SANITIZE_ADDRESS__
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // A worker's heap is made with room for a cell's small arrays at once: grown a page at a
    // time, every step changed the memory map under that same lock.
    mallopt(M_TOP_PAD, 64 << 20);
#endif
    std::string input, cameras, output, units;
    int unit = ZVUnitService::Millimeter;
    int targetFaces = 0;
    double percent = -1.0;
    double scale = 1.0;
    bool unitsGiven = false, scaleGiven = false;

    po::options_description description("ZvmConverter options", po::options_description::m_default_line_length,
                                        po::options_description::m_default_line_length / 2);
    description.add_options()
        ("help", "display help message")
        ("version", "display current version")
        ("input", po::value<std::string>(&input)->required(), "input file name (required)")
        ("cameras", po::value<std::string>(&cameras), "camera file (optional)")
        ("output", po::value<std::string>(&output), "output file name (optional)")
        ("units", po::value<std::string>(&units)->default_value("mm"),
         "unit type { mm, cm, m, km, in, ft, mi } (optional; default = mm)")
        ("scale", po::value<double>(&scale),
         "scale: the number of millimeters 1 coordinate unit represents (optional; default = extracted from unit "
         "type (e.g. if unit type is m and no scale is specified, 1 coordinate unit will be taken to represent 1000 "
         "millimeters))")
        ("decimateTargetF", po::value<int>(&targetFaces)->default_value(0), "decimate to target face number")
        ("decimate", po::value<double>(&percent)->default_value(-1.0), "decimate to target percent");

    try {
        po::variables_map options;
        po::store(po::parse_command_line(argc, argv, description), options);
        if (options.count("help")) {
            std::cout << description << "\n"
                      << "Exit status:\n"
                      << "  0  converted: everything read was written\n"
                      << "  1  help or version shown\n"
                      << "  2  bad options or a failed conversion: nothing written\n"
                      << "  3  partial result: the output was written, and what was lost is named on\n"
                      << "     standard error in lines starting with \"Lost: \"" << std::endl;
            return 1;
        }
        if (options.count("version")) {
            std::cout << "ZvmConverter version: " << "3.2" << std::endl;
            return 1;
        }
        po::notify(options);

        // Values the parser takes that no conversion can use.
        for (const char* name : {"input", "output", "cameras"})
            if (options.count(name) && options[name].as<std::string>().empty())
                throw BadOption(name, std::string(), "a file name is needed");
        if (options.count("scale") && !(scale > 0 && scale <= std::numeric_limits<float>::max() && float(scale) > 0))
            throw BadOption("scale", scale, "a scale is a number of millimetres above 0 that a float holds");
        // A percent is clamped into (0, 100] below; one that is not a number has no place there.
        if (!options["decimate"].defaulted() && std::isnan(percent))
            throw BadOption("decimate", percent, "a percent is a number");

        double perMetre = 1.0;
        ZVUnitService::UnitType found = ZVUnitService::Meter;
        if (!ZVUnitService::findUnitScaleAndType(ZVString(units.c_str()), perMetre, found))
            throw po::validation_error(po::validation_error::invalid_option_value, "units", units);
        unit = found;
        if (!options["decimate"].defaulted())
            percent = std::max(0.1, std::min(100.0, percent));
        unitsGiven = !options["units"].defaulted();
        scaleGiven = options.count("scale") != 0;
        if (!options.count("scale"))
            scale = ZVUnitService::convertUnits(1.0, found, ZVUnitService::Millimeter, 1);
    } catch (const po::required_option& e) {
        std::cerr << e.what() << std::endl;
        return kFailureStatus;
    } catch (const po::validation_error& e) {
        std::cerr << e.what() << std::endl;
        return kFailureStatus;
    } catch (const BadOptionError& e) {
        std::cerr << e.what() << std::endl;
        return kFailureStatus;
    } catch (const po::invalid_command_line_syntax& e) {
        // "--output=" gives an empty value, refused as "--output ''" is; other bad syntax is
        // the parser's unknown error.
        if (e.kind() == po::invalid_syntax::empty_adjacent_parameter)
            std::cerr << "the option '" << e.get_option_name() << "' is given no value after '='" << std::endl;
        else
            std::cerr << "Unknown error!" << std::endl << e.what() << std::endl;
        return kFailureStatus;
    } catch (const po::error& e) {
        // An unknown, ambiguous or repeated option: the parser's message names it.
        std::cerr << "Unknown error!" << std::endl << e.what() << std::endl;
        return kFailureStatus;
    } catch (...) {
        std::cerr << "Unknown error!" << std::endl;
        return kFailureStatus;
    }

    const bool decimating = percent > 0 || targetFaces > 0;
    if (!decimating && NamesExchangeFormat(output)) {
        std::cerr << "Output file '" << output << "' names an exchange format; without --decimate or "
                  << "--decimateTargetF the converter writes a .zvm package: name the output .zvm!\n";
        return kFailureStatus;
    }

    OpenMesh::Utils::Timer timer;
    timer.start();
    bool converted = false;
    ConversionContext context;
    context.unitsGiven = unitsGiven;
    context.scaleGiven = scaleGiven;
    if (decimating)
        converted = createDecimatedMesh(context, input, output, percent, double(targetFaces));
    else
        converted = createZVM(context, input, cameras, output, unit, scale);
    timer.stop();
    std::cout << "Total Time used: " << TimerText(timer) << std::endl;
    if (converted && !context.losses.empty())
        std::cerr << "Partial result: " << context.losses.size()
                  << (context.losses.size() == 1 ? " loss" : " losses") << " named above.\n";
    return !converted ? kFailureStatus : context.losses.empty() ? 0 : kPartialStatus;
}

} // namespace
