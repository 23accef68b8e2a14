#pragma once
// Helpers of the editing-tool command tests on the shared workspace: the main model, its
// survey points and a clean model state between tests.

#include "EditSpaceFixture.h"

#include "graphics/system/ZVMRenderNode.h"

#include "app/libeditspace/editcommand.h"

namespace EditSpaceTest {

namespace EW = Quarvel::Veskaro::EditWorkspace;

// The host window shown, the box loaded and the edit stage active.
void ShowWorkspace();
// Shows a flyout frame with the widgets above it, as its tool button would.
void ShowFlyout(QWidget* flyout);
Zenthor::Graphics::ZVMRenderNode* MainModel();
// Scale, unit, world matrix and survey points back to those of a freshly loaded box.
void ResetModel();
// Adds n points "Ref 1".."Ref n" with reference coordinates.
void AddReferencedPoints(int n);
int ReferencedPointCount();

} // namespace EditSpaceTest
