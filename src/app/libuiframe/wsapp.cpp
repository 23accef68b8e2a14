#include "wsapp.h"
#include "wshost.h"

namespace vsko {
namespace uiframe {

WSApp::WSApp() = default;
WSApp::~WSApp() = default;

bool WSApp::Initialize(WSHost* newHost)
{
    if (!newHost)
        return false;
    if (newHost != host.data())
        host = QSharedPointer<WSHost>(newHost);
    return true;
}

bool WSApp::Update() { return false; }
void WSApp::OnTransitionIn(QVariant) {}
void WSApp::OnTransitionOut() {}
bool WSApp::CanClose(bool) { return true; }
WSHost* WSApp::GetWSHost() const { return host.data(); }

} // namespace uiframe
} // namespace vsko
