#pragma once
// A small panel with the material a 3D print needs: the model's volume, its supports' and
// their sum in a chosen length unit cubed, and a busy indicator while a caller recomputes
// them. Volumes come in cubic millimetres and are answered back in the display unit.

#include "viewkitdefs.h"

#include "common/ZVUnitService.h"

#include <QString>
#include <QWidget>

class Ui_PrintMaterialInfoPanel;

VIEWKIT_NAMESPACE_BEGIN

class PrintMaterialInfoPanelPrivate;

class PrintMaterialInfoPanel : public QWidget
{
    Q_OBJECT
public:
    using UnitType = Quarvel::Dorimund::Common::UnitType;

    explicit PrintMaterialInfoPanel(QWidget* parent = nullptr);
    ~PrintMaterialInfoPanel() override;

    virtual void SetUnit(UnitType unit);
    virtual UnitType GetUnit() const;
    virtual void SetModelVolumeInMM3(double volume);
    virtual double GetModelVolume() const;
    virtual void SetSupportVolumeInMM3(double volume);
    virtual double GetSupportVolume() const;
    virtual void SetBusyStatus();
    virtual void ClearBusyStatus();

    // Inch, no volumes, not busy.
    void ResetDefaultValues();
    // What a value label shows for a volume in cubic millimetres: "N/A" near zero, else the
    // volume in the display unit cubed, whole, in the system locale.
    QString ToString(double volume) const;

signals:
    void Show();
    void Hide();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Ui_PrintMaterialInfoPanel* ui;
    PrintMaterialInfoPanelPrivate* d;
};

VIEWKIT_NAMESPACE_END
