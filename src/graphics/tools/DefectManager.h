// The defects found on a scene's main model, numbered, queried by kind, state, id, cell,
// node and face, and kept consistent while cells are edited, undone and readdressed.
#pragma once

#include "graphics/system/ZvmScene.h"
#include "objects/Box.h"
#include "objects/Matrix.h"

#include <map>
#include <memory>
#include <vector>

namespace Zenthor {
namespace Graphics {

class IViewport;

class DefectManager : public IDefectManager {
public:
    struct DetectionSettings {
        double spikeAngle = 120.0;
        double tunnelAngle = 90.0;
        double islandSizeFactor = 0.01;
        unsigned excludedTypes = 64;
    };
    typedef std::vector<unsigned> DefectIdList;
    enum : unsigned { AllKinds = 127, AllStates = 15, MaxDefects = 65534 };

    explicit DefectManager(ZvmScene* scene);
    ~DefectManager() override;

    std::int64_t defectCount(unsigned typeMask, unsigned stateMask) const;
    Objects::DefectList defects() const override;
    void defects(const Objects::DefectList& list) override;
    std::int64_t tryGetDefectCount(unsigned typeMask, unsigned stateMask) const override;
    const Objects::Defect* findDefect(unsigned id) const;
    Objects::DefectPtrList findDefects(unsigned typeMask) const;
    DefectIdList findDefectIds(unsigned typeMask) const;
    Objects::DefectPtrList findDefects(const Objects::OctreeCellAdress& cell) const;
    Objects::DefectPtrList findDefects(const Objects::OctreeNodeAddress& node) const;
    Objects::DefectPtrList findDefects(const Objects::OctreeNodeAddress& node, int face) const;
    Objects::DefectPtrList findDefects(const std::vector<Objects::OctreeCellAdress>& cells) const;
    bool removeDefect(unsigned id);
    Objects::DefectFaceIndexList findDefectFaces(const Objects::OctreeNodeAddress& node) const;
    void updateDefectFaces(const Objects::OctreeNodeAddress& node, const Objects::DefectFaceIndexList& faces) override;
    // Rebuilds the list from the visible cells (full) or from the modified cells and their
    // face neighbours (partial); true when the new list is complete. Throws "Thread cancelled"
    // when the task running it is cancelled.
    bool refreshDefects(bool full, const DetectionSettings& settings);
    int state() const override;
    void state(int value) override;
    bool cleanupDefects();
    void cleanup(int mask) override;
    bool cleanupMask(unsigned mask);
    void updateCellAddresses(const std::map<Objects::OctreeCellAdress, Objects::OctreeCellAdress>& addresses) override;

    // Gives the new defects consecutive ids after the last one; renumbers everything from 1
    // when the ids would pass the limit, and keeps at most MaxDefects defects.
    void numberNewDefects(std::vector<Objects::Defect>& fresh);
    unsigned lastId() const;

    // Box (model coordinates) and mean normal of the defect's faces; false, outputs untouched,
    // when none is selected.
    bool getDefectBounds(const Objects::Defect& defect, IViewport* viewport, Objects::Box<double>& box,
                         Objects::Vector3<float>& normal) const;
    // A view matrix and viewing distance that frame the defect from the side its faces look at
    // (factor scales the distance); with occlusionTest the eye moves in front of a surface hiding
    // the defect. False, outputs untouched, without faces, box, main model or camera.
    bool getDefectViewPoint(const Objects::Defect& defect, IViewport* viewport, Objects::Matrix4<float>& view,
                            float& distance, float factor, bool occlusionTest) const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Graphics
} // namespace Zenthor
