// A small sphere in the canvas that carries a Qt dialog of labelled text fields: dragged in
// the screen plane, opened modally at the cursor by a double click with the left button.
#pragma once

#include "app/libmanipkit/IWidget3D.h"

#include <QDialog>
#include <QString>

#include <map>

class QFormLayout;

UIWIDGET_NAMESPACE_BEGIN

// A two-column form of labels and line edits; no meta-object of its own.
class WidgetDialog : public QDialog {
public:
    WidgetDialog();
    ~WidgetDialog() override;

    virtual void showVisualDialog(bool show);
    // True runs the dialog modally until it is closed.
    virtual void showInteractiveDialog(bool show);
    // Adds a row every time; the map keeps the latest value of the label.
    virtual void setLabeledField(const QString& label, const QString& value);
    // The value last set, not what was typed; empty (and remembered) for an unknown label.
    virtual QString getLabeledField(const QString& label);

private:
    QFormLayout* formLayout = nullptr;
    std::map<QString, QString> fields;
};

class DialogWidget : public IWidget3D {
    Q_OBJECT
public:
    DialogWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    ~DialogWidget() override;

    void init() override;
    bool mouseEnter(const Widget3DMouseEvent& event) override;
    bool mouseLeave(const Widget3DMouseEvent& event) override;
    bool mouseDown(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseDoubleClick(const Widget3DMouseEvent& event) override;

    // The widget owns the dialog; the previous one is deleted.
    virtual void attachDialog(QDialog* dialog);
    virtual QDialog* getDialog();
    virtual void setField(const QString& label, const QString& field);
    virtual QString getField(const QString& label) const;

signals:
    void widgetFieldChanged(QString label, QString field);
    void widgetDialogOpened();

private:
    QDialog* dialog = nullptr;
};

UIWIDGET_NAMESPACE_END
