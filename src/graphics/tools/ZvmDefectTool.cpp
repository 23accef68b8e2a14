#include "graphics/tools/ZvmDefectTool.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmSelector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <set>
#include <thread>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;

namespace {

const Objects::Color4 kDefaultColors[ZvmDefectTool::SlotCount] = {
    {1, 1, 1, 0}, {0, 0.8f, 0, 0.5f}, {0, 0, 0.9f, 0.5f}, {1, 0.5f, 0.75f, 0.5f},
    {1, 0.5f, 0.15f, 0.5f}, {0, 1, 1, 0.5f}, {0, 0.5f, 1, 0.5f},
};

bool running(const AutoPtr<ZvmTask>& task) { return task && task->taskState.state == Core::TaskRunning; }

} // namespace

class ZvmDefectTool::Impl {
public:
    Impl(IViewport* v, SceneItemType type)
        : sceneItemType(type), viewport(v), scene(v ? v->getScene() : nullptr)
    {
    }

    DefectManager* manager() const { return scene ? dynamic_cast<DefectManager*>(scene->defectManager()) : nullptr; }

    // Waits for a task's thread to end, unless it is the calling thread. One thread joins; any
    // other waits until that join is over.
    void join(const AutoPtr<ZvmTask>& task)
    {
        if (!task) {
            return;
        }
        std::unique_lock<std::mutex> lock(joinLock);
        joinDone.wait(lock, [&] { return !joining.count(task.get()); });
        if (!task->thread.joinable() || task->thread.get_id() == std::this_thread::get_id()) {
            return;
        }
        joining.insert(task.get());
        lock.unlock();
        task->thread.join();
        lock.lock();
        joining.erase(task.get());
        joinDone.notify_all();
    }
    void cancel(const AutoPtr<ZvmTask>& task)
    {
        if (task) {
            task->cancelRequested = true;
            join(task);
        }
    }
    AutoPtr<ZvmTask> displayTaskRef()
    {
        std::lock_guard<std::mutex> lock(taskLock);
        return displayTask;
    }
    AutoPtr<ZvmTask> detectTaskRef()
    {
        std::lock_guard<std::mutex> lock(taskLock);
        return detectTask;
    }
    // The list a display may read: never while a detection replaces it.
    Objects::DefectList snapshot()
    {
        join(running(detectTaskRef()) ? detectTaskRef() : AutoPtr<ZvmTask>());
        DefectManager* m = manager();
        return m ? m->defects() : Objects::DefectList();
    }
    void display(const Objects::DefectPtrList& defects);

    SceneItemType sceneItemType;
    IViewport* viewport;
    ZvmScene* scene;
    DefectManager::DetectionSettings settings;
    mutable std::recursive_mutex displayLock;
    std::array<std::unique_ptr<ZvmSelector>, SlotCount> selectors;
    std::array<std::unique_ptr<ZvmSelectionSet>, SlotCount> selectionSets;
    AutoPtr<ZvmTask> displayTask;
    AutoPtr<ZvmTask> detectTask;
    std::array<Objects::Color4, SlotCount> displayColors;
    std::list<Objects::Defect> displayFilter;
    std::mutex taskLock;
    std::mutex joinLock;
    std::condition_variable joinDone;
    std::set<ZvmTask*> joining;
    mutable std::mutex settingsLock;
};

void ZvmDefectTool::Impl::display(const Objects::DefectPtrList& defects)
{
    std::lock_guard<std::recursive_mutex> lock(displayLock);
    for (auto& set : selectionSets) {
        if (set) {
            set->Clear();
        }
    }
    for (const Objects::Defect* defect : defects) {
        if (!defect) {
            continue;
        }
        const bool filtered = std::find(displayFilter.begin(), displayFilter.end(), *defect) != displayFilter.end();
        const int slot = filtered ? 0 : SlotOfType(unsigned(defect->type));
        if (slot < 0 || !scene) {
            continue;
        }
        if (!selectors[slot]) {
            selectors[slot].reset(new ZvmSelector(viewport, Models));
            selectionSets[slot].reset(new ZvmSelectionSet(scene));
        }
        if (!defect->faces.empty()) {
            selectors[slot]->Select(defect->faces, *selectionSets[slot]);
        }
    }
    for (int slot = 1; slot < SlotCount; ++slot) {
        if (selectionSets[slot]) {
            selectionSets[slot]->Highlight(displayColors[slot]);
        }
    }
}

int ZvmDefectTool::SlotOfType(unsigned type)
{
    if (type == 0) {
        return -1;
    }
    const int slot = int(std::log(float(type)) * 1.442695f);
    return slot < SlotCount ? slot : -1;
}

ZvmDefectTool::ZvmDefectTool(IViewport* viewport, SceneItemType type) : d(std::make_shared<Impl>(viewport, type))
{
    if (viewport) {
        defectDisplayColor(127, Objects::Color4(0, 0, 0, 0));
    } else {
        d->displayColors.fill(Objects::Color4(0, 0, 0, 1));
    }
}

ZvmDefectTool::~ZvmDefectTool()
{
    // Both tasks stop before the private data goes.
    d->join(d->detectTaskRef());
    d->join(d->displayTaskRef());
    std::lock_guard<std::recursive_mutex> lock(d->displayLock);
    d->displayFilter.clear();
    d->displayTask.reset();
    d->detectTask.reset();
    for (auto& set : d->selectionSets) {
        set.reset();
    }
    for (auto& selector : d->selectors) {
        selector.reset();
    }
}

bool ZvmDefectTool::defectsDisplayed() const
{
    if (running(d->displayTask)) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(d->displayLock);
    for (const auto& set : d->selectionSets) {
        if (set && set->TriangleCount() > 0) {
            return true;
        }
    }
    return false;
}

namespace {

Objects::DefectPtrList pointers(const Objects::DefectList& list)
{
    Objects::DefectPtrList out;
    for (const Objects::Defect& defect : list) {
        out.push_back(&defect);
    }
    return out;
}

// A display task's own copy of the defects and the pointers into it.
struct DefectSelectorTask {
    Objects::DefectList defects;
    Objects::DefectPtrList pointers;
    std::shared_ptr<ZvmDefectTool::Impl> impl;
    ITaskCompletionHandler* handler = nullptr;
};

} // namespace

void ZvmDefectTool::displayDefects()
{
    if (running(d->displayTaskRef())) {
        return;
    }
    const Objects::DefectList list = d->snapshot();
    d->display(pointers(list));
}

void ZvmDefectTool::hideDefects()
{
    if (running(d->displayTaskRef())) {
        return;
    }
    d->display(Objects::DefectPtrList());
}

namespace {

void startDisplay(const std::shared_ptr<ZvmDefectTool::Impl>& impl, std::shared_ptr<DefectSelectorTask> record)
{
    ZvmTaskScheduler* scheduler = GetTaskScheduler();
    if (!scheduler) {
        // No task system: the display fails at once.
        if (record->handler) {
            (*record->handler)(Core::TaskFailed, ZvmStatusSucceeded);
        }
        return;
    }
    AutoPtr<ZvmTask> task = scheduler->CreateSimpleTaskAndRun(
        [record] { record->impl->display(record->pointers); },
        [record](const ZvmTaskState& state) {
            if (record->handler) {
                (*record->handler)(Core::EZvmTaskState(state.state), ZvmStatusSucceeded);
            }
        });
    std::lock_guard<std::mutex> lock(impl->taskLock);
    impl->displayTask = task;
}

} // namespace

void ZvmDefectTool::displayDefects(ITaskCompletionHandler* handler, const Objects::DefectIdList& ids)
{
    if (running(d->displayTaskRef())) {
        return;
    }
    std::vector<unsigned> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    auto record = std::make_shared<DefectSelectorTask>();
    for (const Objects::Defect& defect : d->snapshot()) {
        if (std::binary_search(sorted.begin(), sorted.end(), defect.id)) {
            record->defects.push_back(defect);
        }
    }
    record->pointers = pointers(record->defects);
    record->impl = d;
    record->handler = handler;
    startDisplay(d, record);
}

void ZvmDefectTool::displayDefects(ITaskCompletionHandler* handler)
{
    if (running(d->displayTaskRef())) {
        return;
    }
    auto record = std::make_shared<DefectSelectorTask>();
    record->defects = d->snapshot();
    record->pointers = pointers(record->defects);
    record->impl = d;
    record->handler = handler;
    startDisplay(d, record);
}

void ZvmDefectTool::defectDisplayColor(unsigned typeMask, const Objects::Color4& c)
{
    std::lock_guard<std::recursive_mutex> lock(d->displayLock);
    if (typeMask == 127 && c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0) {
        std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), d->displayColors.begin());
        return;
    }
    for (int slot = 1; slot < SlotCount; ++slot) {
        if (typeMask & (1u << slot)) {
            d->displayColors[slot] = c;
        }
    }
}

void ZvmDefectTool::addToDisplayFilterList(const Objects::Defect* defect)
{
    if (!defect) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(d->displayLock);
    d->displayFilter.push_back(*defect);
}

void ZvmDefectTool::removeFromDisplayFilterList(const Objects::Defect* defect)
{
    if (!defect) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(d->displayLock);
    d->displayFilter.remove(*defect);
}

void ZvmDefectTool::clearDisplayFilterList()
{
    std::lock_guard<std::recursive_mutex> lock(d->displayLock);
    d->displayFilter.clear();
}

bool ZvmDefectTool::refreshDefects(bool full)
{
    AutoPtr<ZvmTask> detect = d->detectTaskRef();
    DefectManager* manager = d->manager();
    if ((detect && detect->taskState.state != Core::TaskDone) || !manager) {
        return false;
    }
    return manager->refreshDefects(full, detectionSettings());
}

namespace {

struct DetectDefectsTask {
    std::shared_ptr<ZvmDefectTool::Impl> impl;
    ITaskCompletionHandler* handler = nullptr;
    bool full = false;
    EZvmStatus status = ZvmStatusUnfinished;
    DefectManager::DetectionSettings settings;
};

} // namespace

bool ZvmDefectTool::refreshDefects(ITaskCompletionHandler* handler, bool full)
{
    if (running(d->detectTaskRef())) {
        return false;
    }
    ZvmTaskScheduler* scheduler = GetTaskScheduler();
    if (!scheduler) {
        return false;
    }
    auto record = std::make_shared<DetectDefectsTask>();
    record->impl = d;
    record->handler = handler;
    record->full = full;
    record->settings = detectionSettings();
    AutoPtr<ZvmTask> task = scheduler->CreateSimpleTaskAndRun(
        [record] {
            Impl& impl = *record->impl;
            DefectManager* manager = impl.manager();
            if (!manager) {
                return;
            }
            if (AutoPtr<ZvmTask> display = impl.displayTaskRef()) {
                impl.join(display);
                std::lock_guard<std::recursive_mutex> lock(impl.displayLock);
                impl.displayFilter.clear();
            }
            manager->cleanupDefects();
            if (!record->full && record->handler) {
                (*record->handler)(Core::TaskRunning, ZvmStatusSucceeded);
            }
            record->status = manager->refreshDefects(record->full, record->settings) ? ZvmStatusSucceeded : ZvmStatusFailed;
        },
        [record](const ZvmTaskState& state) {
            if (record->handler) {
                (*record->handler)(Core::EZvmTaskState(state.state), record->status);
            }
        });
    std::lock_guard<std::mutex> lock(d->taskLock);
    d->detectTask = task;
    return true;
}

void ZvmDefectTool::cancel()
{
    d->cancel(d->detectTaskRef());
    d->cancel(d->displayTaskRef());
}

bool ZvmDefectTool::cleanupDefects()
{
    DefectManager* manager = d->manager();
    return manager ? manager->cleanupDefects() : false;
}

DefectManager::DetectionSettings ZvmDefectTool::detectionSettings() const
{
    std::lock_guard<std::mutex> lock(d->settingsLock);
    return d->settings;
}

void ZvmDefectTool::detectionSettings(const DefectManager::DetectionSettings& settings)
{
    std::lock_guard<std::mutex> lock(d->settingsLock);
    d->settings = settings;
}

Objects::Color4 ZvmDefectTool::SlotColor(int slot) const
{
    std::lock_guard<std::recursive_mutex> lock(d->displayLock);
    return slot >= 0 && slot < SlotCount ? d->displayColors[slot] : Objects::Color4();
}

ZvmSelectionSet* ZvmDefectTool::SlotSet(int slot) const
{
    std::lock_guard<std::recursive_mutex> lock(d->displayLock);
    return slot >= 0 && slot < SlotCount ? d->selectionSets[slot].get() : nullptr;
}

void ZvmDefectTool::waitForTasks()
{
    d->join(d->detectTaskRef());
    d->join(d->displayTaskRef());
}

void ZvmDefectTool::waitForDisplay()
{
    d->join(d->displayTaskRef());
}

} // namespace Graphics
} // namespace Zenthor
