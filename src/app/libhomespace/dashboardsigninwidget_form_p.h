#pragma once

// Form of the sign-in overlay, in the shape a form compiler gives it.

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class Ui_DashboardSignInWidget
{
public:
    QGridLayout* gridLayout;
    QVBoxLayout* verticalLayout;
    QSpacerItem* topSpacer;
    QHBoxLayout* horizontalLayout;
    QSpacerItem* leftSpacer;
    QPushButton* signin_button;
    QLabel* checking_status_label;
    QSpacerItem* rightSpacer;
    QSpacerItem* bottomSpacer;

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty()) form->setObjectName(QString::fromUtf8("DashboardSignInWidget"));
        form->resize(444, 182);
        form->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        form->setMinimumSize(QSize(436, 182));
        form->setStyleSheet(QString::fromUtf8(
            "QLabel { font-family: Arial; font-size: 12px; color: rgb(64, 64, 64); }\n"
            "QLineEdit { font-size: 12px; font-family: Arial; color: rgb(64,64,64); }\n"
            "QPushButton { background-color: rgba(255, 255, 255, 255); border: none; height: 30px; font-size: 12px;"
            " font-family: Arial; color: rgb(64, 64, 64); }\n"
            "QPushButton:hover { background-color: rgba(149, 196, 228, 255); }\n"
            "QPushButton:pressed { color: white; background-color: rgba(0, 113, 188, 255); }"));
        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        topSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(topSpacer);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(-1, -1, -1, 0);
        leftSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(leftSpacer);
        signin_button = new QPushButton(form);
        signin_button->setObjectName(QString::fromUtf8("signin_button"));
        signin_button->setIconSize(QSize(24, 24));
        signin_button->setStyleSheet(QString::fromUtf8(
            "QPushButton { color: gray; text-decoration: underline; background-color: transparent;"
            " padding: 5px 10px 5px 5px; }\n"
            "QPushButton:hover { color: white; background-color: rgb(60, 145, 201); }"));
        horizontalLayout->addWidget(signin_button);
        checking_status_label = new QLabel(form);
        checking_status_label->setObjectName(QString::fromUtf8("checking_status_label"));
        checking_status_label->setStyleSheet(
            QString::fromUtf8("QLabel { color: gray; background-color: transparent; padding: 5px; }"));
        horizontalLayout->addWidget(checking_status_label);
        rightSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(rightSpacer);
        verticalLayout->addLayout(horizontalLayout);
        bottomSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(bottomSpacer);
        gridLayout->addLayout(verticalLayout, 0, 0, 1, 1);

        retranslateUi(form);
        QMetaObject::connectSlotsByName(form);
    }

    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(QCoreApplication::translate("DashboardSignInWidget", "Form", nullptr));
        signin_button->setText(
            QCoreApplication::translate("DashboardSignInWidget", "Sign in to view your projects", nullptr));
        checking_status_label->setText(
            QCoreApplication::translate("DashboardSignInWidget", "Checking sign in status...", nullptr));
    }
};
