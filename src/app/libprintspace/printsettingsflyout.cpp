#include "printsettingsflyout.h"

#include "ui_printsettingsflyout.h"

#include "app/libuiframe/flyoutbase.h"
#include "app/libuiresources/Strings.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QLineEdit>
#include <QMovie>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace ViewKit {

namespace String = Resource::String;
using Quarvel::Dorimund::Common::ZVUnitService;

namespace {
// Only this maker's resin printer uses hollowing, layer thickness and infill.
const QString kResinPrinterMake = QStringLiteral("Quarvel");
} // namespace

class PrintSettingsFlyoutPrivate
{
public:
    PrintSettingsFlyoutPrivate() : busyMovie(QStringLiteral(":/images/loader-16x16.gif")) { busyMovie.start(); }

    QMovie busyMovie;
    int unit = ZVUnitService::Millimeter;
    double defaultHollowThicknessMM = 0.0;
    double hollowThicknessMM = 0.0;
};

void SetupComboBoxItems(const ComboBoxItems& items, QComboBox* comboBox, bool fitWidth)
{
    if (!comboBox) return;
    comboBox->clear();
    int widest = 0;
    const QFontMetrics metrics(comboBox->font());
    for (const auto& item : items) {
        comboBox->addItem(QIcon(), item.first, item.second);
        widest = std::max(widest, metrics.horizontalAdvance(item.first));
    }
    if (fitWidth) {
        const int width = widest + metrics.horizontalAdvance(QStringLiteral("WW"));
        comboBox->setMinimumWidth(width);
        comboBox->setMaximumWidth(width);
    }
}

void SetupLineEditWidth(QLineEdit* lineEdit, int letters)
{
    if (!lineEdit) return;
    const int width = QFontMetrics(lineEdit->font()).horizontalAdvance(QString(std::max(letters, 0), QLatin1Char('W')));
    lineEdit->setMinimumWidth(width);
    lineEdit->setMaximumWidth(width);
}

PrintSettingsFlyout::PrintSettingsFlyout(QWidget* parent, QObject* host)
    : QWidget(parent), ui(new Ui_PrintSettingsFlyout), d(new PrintSettingsFlyoutPrivate), mHost(host)
{
    ui->setupUi(this);
    Initialize();
}

PrintSettingsFlyout::~PrintSettingsFlyout() = default;

void PrintSettingsFlyout::Initialize()
{
    for (QPushButton* button : {ui->auto_fit_button, ui->alignToBed_button}) {
        auto* shadow = new QGraphicsDropShadowEffect(button);
        shadow->setBlurRadius(7);
        shadow->setOffset(0, 0);
        button->setGraphicsEffect(shadow);
    }
    ui->hollow_busy_label->setMovie(&d->busyMovie);
    ui->unit_label->hide();
    ui->unit_comboBox->hide();
    ui->printer_comboBox->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lists are filled again while shown (another make) and restyled by their flyout: they
    // keep room for their longest name.
    for (QComboBox* box : {ui->printer_make_comboBox, ui->printer_comboBox}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->installEventFilter(this);
    }
    // Under the panel's style sheet a spin box's own size hint leaves its field a pixel or two
    // short of its widest value at high font resolutions: a letter more keeps the value whole.
    for (QAbstractSpinBox* spin : {static_cast<QAbstractSpinBox*>(ui->hollow_doubleSpinBox),
                                   static_cast<QAbstractSpinBox*>(ui->thickness_spinBox)}) {
        spin->ensurePolished();
        spin->setMinimumWidth(spin->sizeHint().width() + QFontMetrics(spin->font()).horizontalAdvance(QLatin1Char('W')));
    }

    if (mHost) {
        connect(ui->alignToBed_button, SIGNAL(clicked()), mHost, SLOT(AlignToBed()));
        connect(ui->printer_comboBox, SIGNAL(currentIndexChanged(int)), mHost, SLOT(OnPrinterChanged()));
        connect(ui->auto_fit_button, SIGNAL(clicked()), mHost, SLOT(AutoFit()));
    }
    connect(ui->printer_make_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintSettingsFlyout::OnPrinterMakeChanged);
    connect(ui->hollow_doubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &PrintSettingsFlyout::SetHollowThicknessInMM);

    SetupComboBoxItems({{String::UNIT_MILLIMETER_SHORT_TEXT, int(ZVUnitService::Millimeter)},
                        {String::UNIT_CENTIMETER_SHORT_TEXT, int(ZVUnitService::Centimeter)},
                        {String::UNIT_INCHES_TEXT, int(ZVUnitService::Inch)}},
                       ui->unit_comboBox, false);
    SetUnit(static_cast<UnitType>(ui->unit_comboBox->itemData(0).toInt()));
    connect(ui->unit_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintSettingsFlyout::OnUnitChanged);

    ClearBusyStatus(PRINT_OP_ALL);
}

namespace {

void KeepRoomForLongest(QComboBox* box)
{
    box->ensurePolished();
    box->setMinimumWidth(0);
    box->setMinimumWidth(box->sizeHint().width());
}

} // namespace

bool PrintSettingsFlyout::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == ui->printer_make_comboBox || watched == ui->printer_comboBox) &&
        (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        KeepRoomForLongest(static_cast<QComboBox*>(watched));
    return QWidget::eventFilter(watched, event);
}

void PrintSettingsFlyout::ResetDefaultValues()
{
    SetHollowThicknessInMM(d->defaultHollowThicknessMM);
}

void PrintSettingsFlyout::SetPrinterMakeList(const ComboBoxItems& items)
{
    const bool wasUpdating = mUpdating;
    Updating(true);
    SetupComboBoxItems(items, ui->printer_make_comboBox, false);
    KeepRoomForLongest(ui->printer_make_comboBox);
    ui->printer_make_comboBox->setCurrentIndex(-1);
    Updating(wasUpdating);
}

void PrintSettingsFlyout::SetPrinterList(const ComboBoxItems& items)
{
    const bool wasUpdating = mUpdating;
    Updating(true);
    SetupComboBoxItems(items, ui->printer_comboBox, false);
    KeepRoomForLongest(ui->printer_comboBox);
    ui->printer_comboBox->setCurrentIndex(-1);
    ui->unit_comboBox->setMaximumWidth(ui->printer_comboBox->maximumWidth());
    Updating(wasUpdating);
}

void PrintSettingsFlyout::SelectByText(QComboBox* comboBox, const QString& text)
{
    const int found = comboBox->findText(text, Qt::MatchFixedString);
    comboBox->setCurrentIndex(found >= 0 ? found : (comboBox->count() > 0 ? 0 : -1));
}

void PrintSettingsFlyout::SelectPrinterMake(const QString& text)
{
    SelectByText(ui->printer_make_comboBox, text);
}

void PrintSettingsFlyout::SelectPrinter(const QString& text)
{
    SelectByText(ui->printer_comboBox, text);
}

QString PrintSettingsFlyout::GetPrinterMake() const
{
    return ui->printer_make_comboBox->currentText();
}

QVariant PrintSettingsFlyout::GetPrinterMakeUserData() const
{
    return ui->printer_make_comboBox->currentData();
}

QString PrintSettingsFlyout::GetPrinterName() const
{
    return ui->printer_comboBox->currentText();
}

QVariant PrintSettingsFlyout::GetPrinterUserData() const
{
    return ui->printer_comboBox->currentData();
}

void PrintSettingsFlyout::SetUnit(UnitType unit)
{
    const int found = ui->unit_comboBox->findData(int(unit));
    ui->unit_comboBox->setCurrentIndex(found >= 0 ? found : ui->unit_comboBox->count() - 1);
}

PrintSettingsFlyout::UnitType PrintSettingsFlyout::GetUnit() const
{
    return static_cast<UnitType>(ui->unit_comboBox->currentData().toInt());
}

void PrintSettingsFlyout::SetHollowThicknessInMM(double mm)
{
    d->hollowThicknessMM = mm;
    ui->hollow_doubleSpinBox->setValue(mm);
}

double PrintSettingsFlyout::GetHollowThickness() const
{
    return ui->hollow_doubleSpinBox->value();
}

void PrintSettingsFlyout::SetLayerThickness(double micrometres)
{
    ui->thickness_spinBox->setValue(static_cast<int>(micrometres));
}

double PrintSettingsFlyout::GetLayerThickness() const
{
    return ui->thickness_spinBox->value();
}

void PrintSettingsFlyout::SetGenerateInfill(bool generate)
{
    ui->generateInfill_checkBox->setChecked(generate);
}

bool PrintSettingsFlyout::GetGenerateInfill() const
{
    return ui->generateInfill_checkBox->isChecked();
}

void PrintSettingsFlyout::SetBusyStatus(int operations)
{
    if (operations & PRINT_OP_HOLLOWING) ui->hollow_busy_label->show();
    setEnabled(false);
    SetBaseFlyoutEnabled(false);
}

void PrintSettingsFlyout::ClearBusyStatus(int operations)
{
    if (operations & PRINT_OP_HOLLOWING) ui->hollow_busy_label->hide();
    SetBaseFlyoutEnabled(true);
    setEnabled(true);
}

void PrintSettingsFlyout::Updating(bool updating)
{
    mUpdating = updating;
}

bool PrintSettingsFlyout::IsUpdating() const
{
    return mUpdating;
}

void PrintSettingsFlyout::SetBaseFlyoutEnabled(bool enabled)
{
    if (auto* flyout = qobject_cast<Quarvel::Halvestra::UI::FlyoutBase*>(parentWidget()))
        flyout->SetApplyButtonEnabled(enabled);
}

QString PrintSettingsFlyout::ToString(double value, int precision)
{
    return QString::number(value, 'f', precision);
}

void PrintSettingsFlyout::OnSettingsChanged()
{
    if (!mUpdating) emit PrintSettingsChanged();
}

void PrintSettingsFlyout::OnPrinterMakeChanged(int idx)
{
    const bool resin = ui->printer_make_comboBox->itemText(idx) == kResinPrinterMake;
    for (QWidget* widget : {static_cast<QWidget*>(ui->hollow_label), static_cast<QWidget*>(ui->hollow_doubleSpinBox),
                            static_cast<QWidget*>(ui->layer_thickness_label),
                            static_cast<QWidget*>(ui->thickness_spinBox),
                            static_cast<QWidget*>(ui->GenerateInfill_label),
                            static_cast<QWidget*>(ui->generateInfill_checkBox)})
        widget->setVisible(resin);
    // Filling the list changes the index too; the host hears only the user's choice.
    if (!mUpdating) emit PrinterMakeChanged();
}

void PrintSettingsFlyout::OnUnitChanged(int idx)
{
    const QVariant data = ui->unit_comboBox->itemData(idx);
    if (!data.isValid()) return;
    d->unit = data.toInt();
    SetHollowThicknessInMM(d->hollowThicknessMM);
    emit UnitChanged(static_cast<UnitType>(d->unit));
}

void PrintSettingsFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit Show();
}

void PrintSettingsFlyout::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit Hide();
}

} // namespace ViewKit
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
