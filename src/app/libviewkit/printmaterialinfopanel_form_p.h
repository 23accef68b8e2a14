#pragma once

// Form of the print material information panel, in the shape a form compiler gives it.

#include "meshinfopanel_form_p.h"

class Ui_PrintMaterialInfoPanel
{
public:
    QGridLayout* gridLayout_2;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QSpacerItem* horizontalSpacer;
    QLabel* title_label;
    QLabel* busy_label;
    QSpacerItem* horizontalSpacer_2;
    QGridLayout* gridLayout;
    QLabel* model_volume_label;
    QLabel* model_volume_value_label;
    QLabel* model_volume_unit_label;
    QLabel* support_volume_label;
    QLabel* support_volume_value_label;
    QLabel* support_volume_unit_label;
    QLabel* combined_volume_label;
    QLabel* combined_volume_value_label;
    QLabel* combined_volume_unit_label;

    void setupUi(QWidget* PrintMaterialInfoPanel)
    {
        if (PrintMaterialInfoPanel->objectName().isEmpty())
            PrintMaterialInfoPanel->setObjectName(QString::fromUtf8("PrintMaterialInfoPanel"));
        PrintMaterialInfoPanel->resize(200, 100);
        PrintMaterialInfoPanel->setMinimumSize(QSize(200, 100));
        PrintMaterialInfoPanel->setStyleSheet(InformationPanelStyleSheet());
        gridLayout_2 = new QGridLayout(PrintMaterialInfoPanel);
        gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));
        gridLayout_2->setSpacing(0);
        gridLayout_2->setContentsMargins(3, 3, 0, 3);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setSpacing(10);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setSpacing(6);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        title_label = new QLabel(PrintMaterialInfoPanel);
        title_label->setObjectName(QString::fromUtf8("title_label"));
        title_label->setStyleSheet(QString::fromUtf8("QLabel { font: 18px 'Arial'; color: rgb(64, 64, 64); }"));
        title_label->setAlignment(Qt::AlignCenter);
        horizontalLayout->addWidget(title_label);
        busy_label = new QLabel(PrintMaterialInfoPanel);
        busy_label->setObjectName(QString::fromUtf8("busy_label"));
        busy_label->setMinimumSize(QSize(18, 18));
        horizontalLayout->addWidget(busy_label);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_2);
        verticalLayout->addLayout(horizontalLayout);
        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setSpacing(6);
        const QString nameStyle = QString::fromUtf8("QLabel { font: 12px 'Arial'; color: rgb(96, 96, 96); }");
        const QString valueStyle = QString::fromUtf8("QLabel { font: 12px 'Arial'; color: rgb(64, 64, 64); }");
        auto row = [&](int r, QLabel*& name, const char* nameObject, QLabel*& value, const char* valueObject,
                       QLabel*& unit, const char* unitObject) {
            name = new QLabel(PrintMaterialInfoPanel);
            name->setObjectName(QString::fromUtf8(nameObject));
            name->setStyleSheet(nameStyle);
            name->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
            gridLayout->addWidget(name, r, 0, 1, 1);
            value = new QLabel(PrintMaterialInfoPanel);
            value->setObjectName(QString::fromUtf8(valueObject));
            value->setMinimumSize(QSize(60, 0));
            value->setStyleSheet(valueStyle);
            value->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
            gridLayout->addWidget(value, r, 1, 1, 1);
            unit = new QLabel(PrintMaterialInfoPanel);
            unit->setObjectName(QString::fromUtf8(unitObject));
            unit->setMinimumSize(QSize(30, 0));
            unit->setStyleSheet(valueStyle);
            unit->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
            gridLayout->addWidget(unit, r, 2, 1, 1);
        };
        row(0, model_volume_label, "model_volume_label", model_volume_value_label, "model_volume_value_label",
            model_volume_unit_label, "model_volume_unit_label");
        row(1, support_volume_label, "support_volume_label", support_volume_value_label, "support_volume_value_label",
            support_volume_unit_label, "support_volume_unit_label");
        row(2, combined_volume_label, "combined_volume_label", combined_volume_value_label,
            "combined_volume_value_label", combined_volume_unit_label, "combined_volume_unit_label");
        verticalLayout->addLayout(gridLayout);
        gridLayout_2->addLayout(verticalLayout, 0, 0, 1, 1);
        retranslateUi(PrintMaterialInfoPanel);
        QMetaObject::connectSlotsByName(PrintMaterialInfoPanel);
    }

    void retranslateUi(QWidget* PrintMaterialInfoPanel)
    {
        PrintMaterialInfoPanel->setWindowTitle(QCoreApplication::translate("PrintMaterialInfoPanel", "PrintMaterialInfoFlyout"));
        title_label->setText(QCoreApplication::translate("PrintMaterialInfoPanel", "Volume info"));
        model_volume_label->setText(QCoreApplication::translate("PrintMaterialInfoPanel", "Model:"));
        support_volume_label->setText(QCoreApplication::translate("PrintMaterialInfoPanel", "Supports:"));
        combined_volume_label->setText(QCoreApplication::translate("PrintMaterialInfoPanel", "Combined:"));
    }
};
