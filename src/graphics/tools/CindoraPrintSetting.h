// The print settings file beside the program (printer exposure and motion settings and
// support generation settings, XML) and the job settings file of a part folder (JSON).
#pragma once

#include <stdexcept>
#include <string>

namespace Zenthor {
namespace Graphics {

// A settings file that is present but cannot be used: not well-formed, an element
// missing, or a value that does not convert. Names the file and the element.
class PrintSettingsError : public std::runtime_error {
public:
    PrintSettingsError(const std::string& file, const std::string& element, const std::string& reason);
    const std::string& file() const { return mFile; }
    const std::string& element() const { return mElement; }

private:
    std::string mFile;
    std::string mElement;
};

struct CindoraSupportSetting {
    bool GenerateSupport = true;
    int SupportTouchSize = 8;
    int SupportMinimumSize = 10;
    bool GenerateDynamicSupport = true;
    int MinimumLengthInMicron = 2500;
    int WidthGrowthSize = 1;

    CindoraSupportSetting() = default;
    explicit CindoraSupportSetting(const std::string& path) { ReadXML(path); }
    // Overwrites the fields from the file; a file that cannot be opened changes nothing.
    // Throws PrintSettingsError for a file that cannot be used; fields read before the
    // failing element keep their new values.
    void ReadXML(const std::string& path);
};

struct CindoraPrintSetting {
    unsigned LayerThicknessMicrons = 10;
    std::string JobName;
    float BurnInExposureSec = 4.0f;
    unsigned BurnInLayers = 4;
    float FirstExposureSec = 4.0f;
    float ModelExposureSec = 2.0f;
    unsigned FirstSeparationRPM = 4;
    unsigned FirstApproachRPM = 4;
    unsigned FirstZLiftMicrons = 2500;
    unsigned FirstSeparationMicronsPerSec = 1500;
    unsigned FirstApproachMicronsPerSec = 1500;
    unsigned FirstRotationMilliDegrees = 60000;
    unsigned FirstApproachWaitMS = 500;
    unsigned BurnInSeparationRPM = 4;
    unsigned BurnInApproachRPM = 4;
    unsigned BurnInZLiftMicrons = 2500;
    unsigned BurnInSeparationMicronsPerSec = 1500;
    unsigned BurnInApproachMicronsPerSec = 1500;
    unsigned BurnInRotationMilliDegrees = 60000;
    unsigned BurnInApproachWaitMS = 500;
    unsigned ModelSeparationRPM = 6;
    unsigned ModelApproachRPM = 12;
    unsigned ModelZLiftMicrons = 2500;
    unsigned ModelSeparationMicronsPerSec = 1500;
    unsigned ModelApproachMicronsPerSec = 1500;
    unsigned ModelRotationMilliDegrees = 60000;
    unsigned ModelApproachWaitMS = 500;

    // The one-line JSON document; empty when a float value is not finite.
    std::string ToJson() const;
    // Writes ToJson() to the file; false when it is empty or the file was not written whole.
    bool SaveTo(const std::string& path) const;
    // Reads the "PrintSettings" values from the print settings file. layerMicrons other
    // than 0 replaces the file's layer thickness. Returns false when the file cannot be
    // opened (the values stay as they were); throws PrintSettingsError as ReadXML does.
    bool ReadXML(const std::string& path, unsigned layerMicrons);
};

// Escapes text for a JSON string (quotes not included).
std::string JsonEscape(const std::string& text);

} // namespace Graphics
} // namespace Zenthor
