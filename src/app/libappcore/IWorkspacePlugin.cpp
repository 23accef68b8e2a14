#include "app/libappcore/IWorkspacePlugin.h"

namespace Quarvel::Halvestra::Tarnquist::Application {

void IWorkspacePlugin::OnActivate()
{
    emit TransitionTriggered(this, static_cast<Quarvel::Halvestra::UI::ETransitionDirection>(kActivateDirection),
                             kActivateEasing, kActivateMilliseconds, QVariant());
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
