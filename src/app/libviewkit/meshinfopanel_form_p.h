#pragma once

// Form of the mesh information panel, in the shape a form compiler gives it, and the style
// sheet the information panels share.

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

inline QString InformationPanelStyleSheet()
{
    return QString::fromUtf8(
        "QLabel { font-family: 'Arial'; }\n"
        "QLineEdit { font: 12px 'Arial'; color: rgb(64, 64, 64); border: 1px solid rgb(192, 192, 192); }\n"
        "QPushButton { font: 12px 'Arial'; color: rgb(64, 64, 64); }\n"
        "QMenu { font: 12px 'Arial'; color: rgb(64, 64, 64); background: white; }\n"
        "QComboBox { font: 12px 'Arial'; color: rgb(64, 64, 64); }");
}

class Ui_MeshInfoPanel
{
public:
    QGridLayout* gridLayout;
    QVBoxLayout* main_layout;
    QHBoxLayout* title_layout;
    QSpacerItem* horizontalSpacer;
    QLabel* title_label;
    QSpacerItem* horizontalSpacer_2;
    QGridLayout* gridLayout_2;
    QLabel* vertices_label;
    QLabel* vertices_value_label;
    QLabel* triangles_label;
    QLabel* triangles_value_label;
    QLabel* surface_area_label;
    QLabel* surface_area_value_label;
    QLabel* volume_label;
    QLabel* volume_value_label;

    void setupUi(QWidget* MeshInfoPanel)
    {
        if (MeshInfoPanel->objectName().isEmpty())
            MeshInfoPanel->setObjectName(QString::fromUtf8("MeshInfoPanel"));
        MeshInfoPanel->resize(178, 118);
        MeshInfoPanel->setMinimumSize(QSize(0, 0));
        MeshInfoPanel->setStyleSheet(InformationPanelStyleSheet());
        gridLayout = new QGridLayout(MeshInfoPanel);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(3, 0, 3, 3);
        main_layout = new QVBoxLayout();
        main_layout->setObjectName(QString::fromUtf8("main_layout"));
        main_layout->setSpacing(10);
        title_layout = new QHBoxLayout();
        title_layout->setObjectName(QString::fromUtf8("title_layout"));
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        title_layout->addItem(horizontalSpacer);
        title_label = new QLabel(MeshInfoPanel);
        title_label->setObjectName(QString::fromUtf8("title_label"));
        title_label->setMaximumSize(QSize(16777215, 25));
        title_label->setStyleSheet(QString::fromUtf8("QLabel { font: 18px 'Arial'; color: rgb(64, 64, 64); }"));
        title_label->setAlignment(Qt::AlignCenter);
        title_layout->addWidget(title_label);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        title_layout->addItem(horizontalSpacer_2);
        main_layout->addLayout(title_layout);
        gridLayout_2 = new QGridLayout();
        gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));
        const QString nameStyle = QString::fromUtf8("QLabel { font: 12px 'Arial'; color: rgb(96, 96, 96); }");
        const QString valueStyle = QString::fromUtf8("QLabel { font: 12px 'Arial'; color: rgb(64, 64, 64); }");
        auto row = [&](int r, QLabel*& name, const char* nameObject, QLabel*& value, const char* valueObject) {
            name = new QLabel(MeshInfoPanel);
            name->setObjectName(QString::fromUtf8(nameObject));
            name->setStyleSheet(nameStyle);
            name->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
            gridLayout_2->addWidget(name, r, 0, 1, 1);
            value = new QLabel(MeshInfoPanel);
            value->setObjectName(QString::fromUtf8(valueObject));
            value->setStyleSheet(valueStyle);
            gridLayout_2->addWidget(value, r, 1, 1, 1);
        };
        row(0, vertices_label, "vertices_label", vertices_value_label, "vertices_value_label");
        vertices_label->setMinimumSize(QSize(61, 0));
        row(1, triangles_label, "triangles_label", triangles_value_label, "triangles_value_label");
        row(2, surface_area_label, "surface_area_label", surface_area_value_label, "surface_area_value_label");
        row(3, volume_label, "volume_label", volume_value_label, "volume_value_label");
        main_layout->addLayout(gridLayout_2);
        gridLayout->addLayout(main_layout, 0, 0, 1, 1);
        retranslateUi(MeshInfoPanel);
        QMetaObject::connectSlotsByName(MeshInfoPanel);
    }

    void retranslateUi(QWidget* MeshInfoPanel)
    {
        MeshInfoPanel->setWindowTitle(QCoreApplication::translate("MeshInfoPanel", "Form"));
        title_label->setText(QCoreApplication::translate("MeshInfoPanel", "Mesh info"));
        vertices_label->setText(QCoreApplication::translate("MeshInfoPanel", "Vertices:"));
        triangles_label->setText(QCoreApplication::translate("MeshInfoPanel", "Faces:"));
        surface_area_label->setText(QCoreApplication::translate("MeshInfoPanel", "Surface area:"));
        volume_label->setText(QCoreApplication::translate("MeshInfoPanel", "Volume:"));
    }
};
