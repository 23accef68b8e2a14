#include "astate.h"

#include "meshgraphicsscene.h"
#include "meshgraphicsview.h"

VIEWKIT_NAMESPACE_BEGIN

Quarvel::Dorimund::Common::UnitType AState::GetUnits() const
{
    const MeshGraphicsScene* scene = view.GetScene();
    return scene ? scene->GetUnits() : Quarvel::Dorimund::Common::UnitType(0);
}

VIEWKIT_NAMESPACE_END
