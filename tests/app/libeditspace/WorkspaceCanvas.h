#pragma once
// The shared workspace's canvas and load or edit stage, and waits that sync the main scene
// on every look, for the tests that drive the workspace on OpenGL.
#include "EditSpaceFixture.h"

#include "app/libeditspace/editgraphicsview.h"
#include "app/libviewkit/progressbarpanel.h"
#include "app/libviewkit/progressbarstage.h"

#include <functional>

namespace EditSpaceTest {

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace G = Zenthor::Graphics;

inline EW::EditGraphicsView* Canvas()
{
    return qobject_cast<EW::EditGraphicsView*>(Workspace::Get().plugin->GetMeshView());
}

inline VK::ProgressBarStageController* ActiveStage()
{
    VK::ProgressBarStage* stage = Workspace::Get().plugin->GetProgressBarPanel()->ActiveMainStage();
    return stage ? stage->Controller() : nullptr;
}

inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 60000)
{
    return uiframe_test::WaitFor(
        [&] {
            GetTGSCtrl(nullptr)->mainScene()->syncChanges();
            return done();
        },
        milliseconds);
}

} // namespace EditSpaceTest
