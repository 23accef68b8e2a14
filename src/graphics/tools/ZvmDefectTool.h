// Runs the scene's defect detection on a task and shows the defects by highlighting their
// faces in one colour per kind; defects in the display filter stay uncoloured.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "graphics/tools/IDefectTool.h"

#include <memory>

namespace Zenthor {
namespace Graphics {

class IViewport;
class ZvmSelectionSet;

class ZvmDefectTool : public IDefectTool {
public:
    enum : int { SlotCount = 7 };

    ZvmDefectTool(IViewport* viewport, SceneItemType type);
    ~ZvmDefectTool() override;
    ZvmDefectTool(const ZvmDefectTool&) = delete;
    ZvmDefectTool& operator=(const ZvmDefectTool&) = delete;

    bool defectsDisplayed() const override;
    void displayDefects() override;
    void hideDefects() override;
    void displayDefects(ITaskCompletionHandler* handler, const Objects::DefectIdList& ids) override;
    void displayDefects(ITaskCompletionHandler* handler) override;
    void defectDisplayColor(unsigned typeMask, const Objects::Color4& colour) override;
    void addToDisplayFilterList(const Objects::Defect* defect) override;
    void removeFromDisplayFilterList(const Objects::Defect* defect) override;
    void clearDisplayFilterList() override;
    bool refreshDefects(bool full) override;
    bool refreshDefects(ITaskCompletionHandler* handler, bool full) override;
    void cancel() override;
    bool cleanupDefects() override;
    DefectManager::DetectionSettings detectionSettings() const override;
    void detectionSettings(const DefectManager::DetectionSettings& settings) override;

    // The display slot of a defect kind (log2 of the kind); -1 for a kind past the seven slots.
    static int SlotOfType(unsigned type);
    // Inspection: a slot's colour and selection set (null until first used).
    Objects::Color4 SlotColor(int slot) const;
    ZvmSelectionSet* SlotSet(int slot) const;
    // Waits for the running tasks to finish (tests and shutdown).
    void waitForTasks();
    // Waits for a running display to finish; a detection goes on.
    void waitForDisplay();

    class Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace Graphics
} // namespace Zenthor
