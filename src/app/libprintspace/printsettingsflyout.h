#pragma once

#include "common/ZVUnitService.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class Ui_PrintSettingsFlyout;

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace ViewKit {

class PrintSettingsFlyoutPrivate;

// Work in progress that the panel shows; flags combine, -1 is every flag.
enum EPrintOperation : int {
    PRINT_OP_NONE = 0,
    PRINT_OP_HOLLOWING = 2,
    PRINT_OP_ALL = -1
};

// Entries of a combo box: displayed text and user data.
using ComboBoxItems = QList<QPair<QString, QVariant>>;

void SetupComboBoxItems(const ComboBoxItems& items, QComboBox* comboBox, bool fitWidth);
void SetupLineEditWidth(QLineEdit* lineEdit, int letters);

// Content of the print workspace's settings flyout: printer make and model, hollowing and
// layer thickness, infill, and the two placement buttons whose clicks go to the host.
class PrintSettingsFlyout : public QWidget
{
    Q_OBJECT
public:
    using UnitType = Quarvel::Dorimund::Common::UnitType;

    PrintSettingsFlyout(QWidget* parent, QObject* host);
    ~PrintSettingsFlyout() override;

    virtual void ResetDefaultValues();
    virtual void SetPrinterMakeList(const ComboBoxItems& items);
    virtual void SetPrinterList(const ComboBoxItems& items);
    virtual void SelectPrinterMake(const QString& text);
    virtual void SelectPrinter(const QString& text);
    virtual QString GetPrinterMake() const;
    virtual QVariant GetPrinterMakeUserData() const;
    virtual QString GetPrinterName() const;
    virtual QVariant GetPrinterUserData() const;
    virtual void SetUnit(UnitType unit);
    virtual UnitType GetUnit() const;
    virtual double GetHollowThickness() const;
    virtual void SetLayerThickness(double micrometres);
    virtual double GetLayerThickness() const;
    virtual void SetGenerateInfill(bool generate);
    virtual bool GetGenerateInfill() const;
    virtual void SetBusyStatus(int operations);
    virtual void ClearBusyStatus(int operations);

    // While set, the host ignores the lists' index changes (they come from filling them).
    void Updating(bool updating);
    bool IsUpdating() const;
    void SetBaseFlyoutEnabled(bool enabled);
    static QString ToString(double value, int precision);

signals:
    void Show();
    void Hide();
    void PrinterMakeChanged();
    void UnitChanged(UnitType unitType);
    void PrintSettingsChanged();
    void PrintButtonClicked();
    void ResetClicked();

public slots:
    void OnSettingsChanged();
    void OnPrinterMakeChanged(int idx);
    void OnUnitChanged(int idx);
    virtual void SetHollowThicknessInMM(double mm);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Initialize();
    void SelectByText(QComboBox* comboBox, const QString& text);

    std::unique_ptr<Ui_PrintSettingsFlyout> ui;
    std::unique_ptr<PrintSettingsFlyoutPrivate> d;
    QObject* mHost = nullptr;
    bool mUpdating = false;
};

} // namespace ViewKit
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
