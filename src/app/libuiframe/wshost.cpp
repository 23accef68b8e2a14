#include "wshost.h"

namespace vsko {
namespace uiframe {

WSHost::WSHost(QWidget* parent) : QWidget(parent) {}

WSHost::~WSHost()
{
    toolPanel.reset();
    actionPanel.reset();
    mainPanel.reset();
}

void WSHost::Initialize(WSHost*) {}
bool WSHost::Update() { return false; }
QWidget* WSHost::GetMainPanel() const { return mainPanel.data(); }
QWidget* WSHost::GetActionPanel() const { return actionPanel.data(); }
QWidget* WSHost::GetToolPanel() const { return toolPanel.data(); }

} // namespace uiframe
} // namespace vsko
