#pragma once
// A sample of the advanced part of a rich tooltip: a short text and a picture.

#include "viewkitdefs.h"

#include <QWidget>

VIEWKIT_NAMESPACE_BEGIN

class Ui_SampleInnerTooltip;

class SampleInnerTooltip : public QWidget
{
    Q_OBJECT
public:
    explicit SampleInnerTooltip(QWidget* parent = nullptr);
    ~SampleInnerTooltip() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_SampleInnerTooltip* ui;
};

VIEWKIT_NAMESPACE_END
