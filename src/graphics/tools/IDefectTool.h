// The defect display and detection interface of the mesh-analysis user interface.
#pragma once

#include "graphics/system/ZvmTask.h"
#include "graphics/tools/DefectManager.h"
#include "objects/Color.h"
#include "objects/Defect.h"
#include "objects/Lists.h"

#include <cstdint>

namespace Zenthor {
namespace Graphics {

// Outcome of a defect task: 0 succeeded, 1 the refresh returned false, 6 not finished.
enum EZvmStatus : std::int32_t { ZvmStatusSucceeded = 0, ZvmStatusFailed = 1, ZvmStatusUnfinished = 6 };

class ITaskCompletionHandler {
public:
    virtual ~ITaskCompletionHandler() = default;
    virtual void operator()(Core::EZvmTaskState state, EZvmStatus status) = 0;
};

class IDefectTool {
public:
    virtual ~IDefectTool() = default;
    virtual bool defectsDisplayed() const = 0;
    virtual void displayDefects() = 0;
    virtual void hideDefects() = 0;
    virtual void displayDefects(ITaskCompletionHandler* handler, const Objects::DefectIdList& ids) = 0;
    virtual void displayDefects(ITaskCompletionHandler* handler) = 0;
    virtual void defectDisplayColor(unsigned typeMask, const Objects::Color4& colour) = 0;
    virtual void addToDisplayFilterList(const Objects::Defect* defect) = 0;
    virtual void removeFromDisplayFilterList(const Objects::Defect* defect) = 0;
    virtual void clearDisplayFilterList() = 0;
    virtual bool refreshDefects(bool full) = 0;
    virtual bool refreshDefects(ITaskCompletionHandler* handler, bool full) = 0;
    virtual void cancel() = 0;
    virtual bool cleanupDefects() = 0;
    virtual DefectManager::DetectionSettings detectionSettings() const = 0;
    virtual void detectionSettings(const DefectManager::DetectionSettings& settings) = 0;
};

} // namespace Graphics
} // namespace Zenthor
