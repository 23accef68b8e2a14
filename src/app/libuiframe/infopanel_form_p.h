#pragma once

// Form of the info panel, in the shape a form compiler gives it.

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWebView>
#include <QWidget>

class Ui_InfoPanel
{
public:
    QGridLayout* gridLayout;
    QVBoxLayout* vlayout_all;
    QLabel* label;
    QSpacerItem* verticalSpacer;
    QWebView* richcontent_widget;
    QFrame* more_frame;
    QGridLayout* gridLayout_2;
    QVBoxLayout* verticalLayout_2;
    QHBoxLayout* horizontalLayout;
    QSpacerItem* horizontalSpacer;
    QPushButton* pushButton;
    QSpacerItem* horizontalSpacer_2;

    void setupUi(QWidget* InfoPanel)
    {
        if (InfoPanel->objectName().isEmpty())
            InfoPanel->setObjectName(QString::fromUtf8("InfoPanel"));
        InfoPanel->setWindowModality(Qt::ApplicationModal);
        InfoPanel->resize(402, 104);
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        policy.setHeightForWidth(InfoPanel->sizePolicy().hasHeightForWidth());
        InfoPanel->setSizePolicy(policy);
        InfoPanel->setStyleSheet(QString::fromUtf8(
            "QWidget#InfoPanel { border: 0px solid gray; background: transparent; }\n"
            "QLabel { font: 12px 'Arial'; color: rgb(96,96,96); }\n"
            "QLineEdit { font: 12px 'Arial'; color: rgb(64,64,64); border: 1px solid gray; }\n"
            "QPushButton { background: transparent; color: rgba(0, 113, 188, 230); border: 0px; height: 38px; font: 16px 'Arial'; }\n"
            "QPushButton:hover { color: rgba(149, 196, 228, 255); }\n"
            "QPushButton:pressed { color: rgba(0, 113, 188, 230); }"));
        gridLayout = new QGridLayout(InfoPanel);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(0, 3, 0, 0);
        gridLayout->setSizeConstraint(QLayout::SetFixedSize);
        vlayout_all = new QVBoxLayout();
        vlayout_all->setSpacing(0);
        vlayout_all->setObjectName(QString::fromUtf8("vlayout_all"));
        vlayout_all->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(InfoPanel);
        label->setObjectName(QString::fromUtf8("label"));
        label->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum));
        label->setMaximumSize(QSize(16777215, 20));
        label->setStyleSheet(QString::fromUtf8("QLabel { font: bold 12px 'Arial'; color: rgb(64, 64, 64); }"));
        label->setAlignment(Qt::AlignCenter);
        vlayout_all->addWidget(label);
        verticalSpacer = new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
        vlayout_all->addItem(verticalSpacer);
        richcontent_widget = new QWebView(InfoPanel);
        richcontent_widget->setObjectName(QString::fromUtf8("richcontent_widget"));
        richcontent_widget->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed));
        richcontent_widget->setMinimumSize(QSize(0, 50));
        richcontent_widget->setMaximumSize(QSize(400, 50));
        richcontent_widget->setStyleSheet(QString::fromUtf8(
            "QScrollBar:vertical { border: 0px solid rgb(192, 192, 192); background: rgb(236, 236, 236); width: 15px; margin: 0px 0px 0px 0px; }\n"
            "QScrollBar::handle:vertical { background: rgb(230, 230, 230); min-height: 30px; }\n"
            "QScrollBar::add-line:vertical { border: none; background: transparent; height: 20px; subcontrol-position: bottom; subcontrol-origin: margin; }\n"
            "QScrollBar::sub-line:vertical { border: none; background: transparent; height: 20px; subcontrol-position: top; subcontrol-origin: margin; }\n"
            "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { border: none; width: 0px; height: 0px; background: transparent; }\n"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
        vlayout_all->addWidget(richcontent_widget);
        more_frame = new QFrame(InfoPanel);
        more_frame->setObjectName(QString::fromUtf8("more_frame"));
        more_frame->setFrameShape(QFrame::StyledPanel);
        more_frame->setFrameShadow(QFrame::Raised);
        gridLayout_2 = new QGridLayout(more_frame);
        gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));
        gridLayout_2->setSpacing(0);
        gridLayout_2->setContentsMargins(0, 0, 0, 0);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(-1, 3, -1, -1);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(-1, 0, -1, -1);
        horizontalSpacer = new QSpacerItem(40, 1, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        pushButton = new QPushButton(more_frame);
        pushButton->setObjectName(QString::fromUtf8("pushButton"));
        pushButton->setMaximumSize(QSize(16777215, 20));
        horizontalLayout->addWidget(pushButton);
        horizontalSpacer_2 = new QSpacerItem(40, 1, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_2);
        verticalLayout_2->addLayout(horizontalLayout);
        gridLayout_2->addLayout(verticalLayout_2, 1, 0, 1, 1);
        vlayout_all->addWidget(more_frame);
        vlayout_all->setStretch(2, 1);
        gridLayout->addLayout(vlayout_all, 0, 0, 1, 1);
        retranslateUi(InfoPanel);
        QMetaObject::connectSlotsByName(InfoPanel);
    }

    void retranslateUi(QWidget* InfoPanel)
    {
        InfoPanel->setWindowTitle(QCoreApplication::translate("InfoPanel", "Information"));
        label->setText(QCoreApplication::translate("InfoPanel", "title"));
        pushButton->setText(QCoreApplication::translate("InfoPanel", "More..."));
    }
};
