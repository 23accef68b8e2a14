#pragma once

#include "printmaterialinfopanel.h"

class QMovie;

VIEWKIT_NAMESPACE_BEGIN

class PrintMaterialInfoPanelPrivate
{
public:
    PrintMaterialInfoPanelPrivate();
    virtual ~PrintMaterialInfoPanelPrivate();

    QMovie* busyMovie; // runs from construction to destruction
    PrintMaterialInfoPanel::UnitType unit = Quarvel::Dorimund::Common::ZVUnitService::Inch;
    double modelVolume = 0;    // cubic millimetres
    double supportVolume = 0;  // cubic millimetres
    double combinedVolume = 0; // cubic millimetres
};

VIEWKIT_NAMESPACE_END
