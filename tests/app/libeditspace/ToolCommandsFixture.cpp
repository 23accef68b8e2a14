// The shared helpers of the editing-tool command tests.
#include "ToolCommandsFixture.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmScene.h"

#include "app/libviewkit/meshgraphicsscene.h"

#include <QWidget>

#include <string>
#include <vector>

namespace EditSpaceTest {

// The commands under test register themselves; the plug-in's later slots stay empty here.
void InstallCommandFactories() {}

void ShowWorkspace()
{
    Workspace& w = Workspace::Get();
    EnsureModelLoaded();
    static bool shown = false;
    if (shown)
        return;
    shown = true;
    EnsureEditStage();
}

void ShowFlyout(QWidget* flyout)
{
    // A flyout shows only while its ancestors do.
    for (QWidget* p = flyout ? flyout->parentWidget() : nullptr; p; p = p->parentWidget())
        if (!p->isVisible())
            p->show();
    if (flyout)
        flyout->show();
}

Zenthor::Graphics::ZVMRenderNode* MainModel()
{
    Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    return tgs && tgs->mainScene() ? tgs->mainScene()->getMainModel() : nullptr;
}

void ResetModel()
{
    Zenthor::Graphics::ZVMRenderNode* model = MainModel();
    if (!model)
        return;
    model->SetWorldMatrix(KVX::Objects::SharedMatrix::Identity());
    model->ResetScaleAndUnits();
    std::vector<std::wstring> labels;
    for (const Zenthor::Objects::SurveyPoint& p : model->GetSurveyPoints())
        labels.push_back(p.getLabel());
    for (const std::wstring& label : labels)
        model->RemoveSurveyPoint(label);
    GetTGSCtrl(nullptr)->mainScene()->syncChanges();
}

void AddReferencedPoints(int n)
{
    Zenthor::Graphics::ZVMRenderNode* model = MainModel();
    ASSERT_NE(model, nullptr);
    for (int i = 1; i <= n; ++i) {
        const float f = float(i);
        Zenthor::Objects::SurveyPoint p(L"Ref " + std::to_wstring(i), {f, 2 * f, 1}, {10 * f, 20 * f, 10});
        ASSERT_TRUE(model->AddSurveyPoint(p));
    }
}

int ReferencedPointCount()
{
    Zenthor::Graphics::ZVMRenderNode* model = MainModel();
    int n = 0;
    if (model)
        for (const Zenthor::Objects::SurveyPoint& p : model->GetSurveyPoints())
            n += p.hasReferenceCoordinate() ? 1 : 0;
    return n;
}

} // namespace EditSpaceTest
