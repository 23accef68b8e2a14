#pragma once

// Form of the project location dialog, in the shape a form compiler gives it.

#include "nimbrafolderlistflyout.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

class Ui_PhotoLocationFlyout
{
public:
    QVBoxLayout* verticalLayout;
    QHBoxLayout* closeLayout;
    QToolButton* close_button;
    QLabel* label_title;
    QHBoxLayout* driveLayout;
    QToolButton* hdd_toolButton;
    QToolButton* cloud_toolButton;
    Quarvel::Halvestra::Tarnquist::Application::Dashboard::NimbraFolderListFlyout* nimbrafolderlist;

    void setupUi(QDialog* form)
    {
        if (form->objectName().isEmpty()) form->setObjectName(QString::fromUtf8("PhotoLocationFlyout"));
        form->resize(465, 253);
        form->setMinimumSize(QSize(465, 250));
        form->setMaximumSize(QSize(465, QWIDGETSIZE_MAX));
        form->setStyleSheet(QString::fromUtf8(
            "* { font-family: 'Arial'; font-size: 12px; }\n"
            "QDialog#PhotoLocationFlyout { background-color: white; border: 1px solid rgb(180, 180, 180); }\n"
            "QToolButton { border: none; color: rgb(0, 113, 188); background-color: rgb(240, 240, 240); }\n"
            "QToolButton:hover { border: 1px solid rgb(192, 192, 192); color: white; background-color: rgba(0, 113, 188, 77); }\n"
            "QToolButton:pressed, QToolButton:checked { border: 1px solid rgb(192, 192, 192); color: white; "
            "background-color: rgb(28, 182, 240); }\n"
            "QToolButton:disabled { background-color: rgba(240, 240, 240, 200); }\n"
            "QToolButton#close_button { background: transparent; image: url(:/images/sys_close_18.png); }\n"
            "QToolButton#close_button:hover { background-color: rgb(224, 67, 67); image: url(:/images/sys_close_hover_18.png); }\n"
            "QLabel#label_title { font-size: 14px; color: grey; }\n"
            "QToolButton#hdd_toolButton { color: #66AEC3; padding-top: 50px; background: rgb(240, 240, 240) "
            "url(:/images/hdd_normal.png) no-repeat center; }\n"
            "QToolButton#hdd_toolButton:hover { color: white; background: #518A9B url(:/images/hdd_highlight.png) no-repeat center; }\n"
            "QToolButton#hdd_toolButton:checked { color: white; background: #66AEC3 url(:/images/hdd_highlight.png) no-repeat center; }\n"
            "QToolButton#cloud_toolButton { color: #66AEC3; padding-top: 50px; background: rgb(240, 240, 240) "
            "url(:/images/cloud_normal.png) no-repeat center; }\n"
            "QToolButton#cloud_toolButton:hover { color: white; background: #518A9B url(:/images/cloud_highlight.png) no-repeat center; }\n"
            "QToolButton#cloud_toolButton:checked { color: white; background: #66AEC3 url(:/images/cloud_highlight.png) no-repeat center; }"));

        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout->setSpacing(0);
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
        verticalLayout->addSpacing(12);
        closeLayout = new QHBoxLayout();
        closeLayout->addStretch(1);
        close_button = new QToolButton(form);
        close_button->setObjectName(QString::fromUtf8("close_button"));
        close_button->setFixedSize(QSize(20, 20));
        close_button->setIconSize(QSize(28, 28));
        closeLayout->addWidget(close_button);
        closeLayout->addSpacing(16);
        verticalLayout->addLayout(closeLayout);
        verticalLayout->addSpacing(4);
        label_title = new QLabel(form);
        label_title->setObjectName(QString::fromUtf8("label_title"));
        label_title->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(label_title);
        verticalLayout->addSpacing(30);
        driveLayout = new QHBoxLayout();
        driveLayout->addStretch(1);
        hdd_toolButton = new QToolButton(form);
        hdd_toolButton->setObjectName(QString::fromUtf8("hdd_toolButton"));
        hdd_toolButton->setFixedSize(QSize(165, 100));
        hdd_toolButton->setIconSize(QSize(29, 28));
        hdd_toolButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        driveLayout->addWidget(hdd_toolButton);
        driveLayout->addSpacing(40);
        cloud_toolButton = new QToolButton(form);
        cloud_toolButton->setObjectName(QString::fromUtf8("cloud_toolButton"));
        cloud_toolButton->setFixedSize(QSize(165, 100));
        cloud_toolButton->setIconSize(QSize(48, 28));
        cloud_toolButton->setCheckable(true);
        cloud_toolButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        driveLayout->addWidget(cloud_toolButton);
        driveLayout->addStretch(1);
        verticalLayout->addLayout(driveLayout);
        verticalLayout->addSpacing(40);
        nimbrafolderlist = new Quarvel::Halvestra::Tarnquist::Application::Dashboard::NimbraFolderListFlyout(form);
        nimbrafolderlist->setObjectName(QString::fromUtf8("nimbrafolderlist"));
        verticalLayout->addWidget(nimbrafolderlist);

        retranslateUi(form);
        QMetaObject::connectSlotsByName(form);
    }

    void retranslateUi(QDialog* form)
    {
        form->setWindowTitle(QCoreApplication::translate("PhotoLocationFlyout", "PhotoLocationFlyout", nullptr));
        label_title->setText(QCoreApplication::translate("PhotoLocationFlyout", "Choose your photo folder location:", nullptr));
        hdd_toolButton->setText(QCoreApplication::translate("PhotoLocationFlyout", "Local Drive", nullptr));
        cloud_toolButton->setText(QCoreApplication::translate("PhotoLocationFlyout", "Nimbra Drive", nullptr));
    }
};
