// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmShapeNodes.h"

#include "app/libmanipkit/DialogWidget.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

UIWIDGET_NAMESPACE_BEGIN

using KVX::Objects::ADevMatrix;

WidgetDialog::WidgetDialog() : QDialog(nullptr) {}

WidgetDialog::~WidgetDialog()
{
    fields.clear();
    delete formLayout;
    formLayout = nullptr;
}

void WidgetDialog::showVisualDialog(bool show) { setVisible(show); }

void WidgetDialog::showInteractiveDialog(bool show)
{
    if (show)
        exec();
    else
        setVisible(false);
}

void WidgetDialog::setLabeledField(const QString& label, const QString& value)
{
    fields[label] = value;
    if (!formLayout)
        formLayout = new QFormLayout;
    formLayout->addRow(new QLabel(label), new QLineEdit(value));
    setLayout(formLayout);
}

QString WidgetDialog::getLabeledField(const QString& label) { return fields[label]; }

// ---- DialogWidget --------------------------------------------------------------------------

DialogWidget::DialogWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type)
    : IWidget3D(handler, type)
{
}

DialogWidget::~DialogWidget()
{
    delete dialog;
    dialog = nullptr;
}

void DialogWidget::init()
{
    KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmSphereNode> ball(new Zenthor::Graphics::ZvmSphereNode);
    ball->init();
    ball->setRadius(0.1f);
    addGraphicsNode(ball.get());
}

void DialogWidget::attachDialog(QDialog* d)
{
    if (d == dialog)
        return;
    QDialog* previous = dialog;
    dialog = d;
    delete previous;
}

QDialog* DialogWidget::getDialog() { return dialog; }

void DialogWidget::setField(const QString& label, const QString& field)
{
    WidgetDialog* form = dynamic_cast<WidgetDialog*>(dialog);
    if (!form) {
        form = new WidgetDialog;
        attachDialog(form);
    }
    form->setLabeledField(label, field);
    if (!silencedFlag)
        emit widgetFieldChanged(label, field);
}

QString DialogWidget::getField(const QString& label) const
{
    WidgetDialog* form = dynamic_cast<WidgetDialog*>(dialog);
    return form ? form->getLabeledField(label) : QString();
}

bool DialogWidget::mouseEnter(const Widget3DMouseEvent& event)
{
    IWidget3D::mouseEnter(event);
    return false;
}

bool DialogWidget::mouseLeave(const Widget3DMouseEvent& event)
{
    IWidget3D::mouseLeave(event);
    return false;
}

bool DialogWidget::mouseDown(const Widget3DMouseEvent& event)
{
    Widget3DMouseEvent* copy = new Widget3DMouseEvent(event);
    delete pressEvent;
    pressEvent = copy;
    return true;
}

ADevMatrix DialogWidget::mouseMove(const Widget3DMouseEvent& event)
{
    if (pressEvent && (event.buttons() & Qt::LeftButton))
        return IWidget3D::mouseMove(event);
    return ADevMatrix::Identity();
}

ADevMatrix DialogWidget::mouseUp(const Widget3DMouseEvent& event)
{
    delete pressEvent;
    pressEvent = nullptr;
    return mouseMove(event);
}

ADevMatrix DialogWidget::mouseDoubleClick(const Widget3DMouseEvent& event)
{
    if (dialog && (event.buttons() & Qt::LeftButton)) {
        dialog->move(event.pos());
        dialog->exec();
        if (!silencedFlag)
            emit widgetDialogOpened();
    }
    return ADevMatrix::Identity();
}

UIWIDGET_NAMESPACE_END
