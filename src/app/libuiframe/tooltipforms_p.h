#pragma once

// Forms of the rich tooltip and the info dialog, in the shape a form compiler gives them.

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

// Rules shared by the rich tooltip forms.
inline QString SharedTooltipFormRules()
{
    return QString::fromUtf8(
        "QLabel { font: 12px 'Arial'; color: rgb(96,96,96); }\n"
        "QLineEdit { font: 12px 'Arial'; color: rgb(64,64,64); border: 1px solid gray; }\n"
        "QPushButton { background-color: rgba(255, 255, 255, 230); border: 0px; height: 38px; font: 16px 'Arial'; }\n"
        "QPushButton:hover { background-color: rgba(149, 196, 228, 255); }\n"
        "QPushButton:pressed { background-color: rgba(0, 113, 188, 230); }\n"
        "QMenu { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #aca9a6, stop:1 #8d8b8a); color: #ffffff; border: 0px; font-size: 12px; }\n"
        "QMenu::item { padding: 3px 3px 3px 30px; border: 3px solid transparent; spacing: 20px; }\n"
        "QMenu::item:disabled { color: rgb(196, 196, 196); }\n"
        "QMenu::item:selected { background-color: rgba(100, 100, 100, 150); }\n"
        "QComboBox { border: 1px solid gray; border-radius: 2px; padding: 0px 4px 0px 4px; background: transparent; font: normal 12px 'Arial'; color: rgb(81, 138, 155); }\n"
        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center left; width: 10px; border-width: 0px; padding-left: 2px; }\n"
        "QComboBox::down-arrow { image: url(:/images/down_arrow.png); }\n"
        "QComboBox::down-arrow:on { top: 1px; left: 1px; }\n"
        "QComboBox QAbstractItemView { border: 1px solid gray; font: normal 12px 'Arial'; padding: 10px 0px 10px 0px; background: white; color: rgb(96,96,96); selection-color: rgb(81, 138, 155); selection-background-color: transparent; }");
}

// The outer layouts every rich tooltip form starts with.
inline void MakeOuterLayouts(QWidget* owner, QGridLayout*& gridLayout, QVBoxLayout*& vlayoutAll)
{
    gridLayout = new QGridLayout(owner);
    gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSizeConstraint(QLayout::SetFixedSize);
    vlayoutAll = new QVBoxLayout();
    vlayoutAll->setObjectName(QString::fromUtf8("vlayout_all"));
    vlayoutAll->setSpacing(6);
    vlayoutAll->setContentsMargins(0, 9, 0, 6);
}

// The page frame "widget" with its grid "gridLayout_2" and empty "verticalLayout".
inline QWidget* MakePageFrame(QWidget* owner, const char* sheet, int gridSpacing, int margin,
                              QGridLayout*& gridLayout2, QVBoxLayout*& verticalLayout)
{
    auto* frame = new QWidget(owner);
    frame->setObjectName(QString::fromUtf8("widget"));
    frame->setStyleSheet(QString::fromUtf8(sheet));
    gridLayout2 = new QGridLayout(frame);
    gridLayout2->setObjectName(QString::fromUtf8("gridLayout_2"));
    gridLayout2->setSpacing(gridSpacing);
    gridLayout2->setContentsMargins(margin, margin, margin, margin);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
    verticalLayout->setSpacing(6);
    gridLayout2->addLayout(verticalLayout, 0, 0, 1, 1);
    return frame;
}

class Ui_TooltipEx
{
public:
    QGridLayout* gridLayout;
    QVBoxLayout* vlayout_all;
    QVBoxLayout* vlayout_top;
    QHBoxLayout* hlayout_title;
    QLabel* title_label;
    QSpacerItem* horizontalSpacer;
    QLabel* info_label;
    QLabel* content_label;
    QVBoxLayout* vlayout_extended;
    QWidget* widget;
    QGridLayout* gridLayout_2;
    QVBoxLayout* verticalLayout;
    QVBoxLayout* vlayout_bottom;
    QLabel* footer_label;

    void setupUi(QWidget* TooltipEx)
    {
        if (TooltipEx->objectName().isEmpty())
            TooltipEx->setObjectName(QString::fromUtf8("TooltipEx"));
        TooltipEx->resize(280, 113);
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        policy.setHeightForWidth(TooltipEx->sizePolicy().hasHeightForWidth());
        TooltipEx->setSizePolicy(policy);
        TooltipEx->setMinimumSize(QSize(0, 0));
        TooltipEx->setStyleSheet(QString::fromUtf8("QFrame#TooltipEx { background-color: rgb(240, 240, 240); border: 1px outset rgb(96, 96, 96); border-radius: 6px; }\n")
                                 + SharedTooltipFormRules());
        MakeOuterLayouts(TooltipEx, gridLayout, vlayout_all);
        vlayout_top = new QVBoxLayout();
        vlayout_top->setObjectName(QString::fromUtf8("vlayout_top"));
        vlayout_top->setSpacing(6);
        vlayout_top->setContentsMargins(9, 0, 9, -1);
        hlayout_title = new QHBoxLayout();
        hlayout_title->setObjectName(QString::fromUtf8("hlayout_title"));
        hlayout_title->setSpacing(0);
        hlayout_title->setContentsMargins(0, 0, 0, 0);
        title_label = new QLabel(TooltipEx);
        title_label->setObjectName(QString::fromUtf8("title_label"));
        title_label->setStyleSheet(QString::fromUtf8("QLabel { font: bold 12px 'Arial'; color: rgb(64, 64, 64); }"));
        hlayout_title->addWidget(title_label);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        hlayout_title->addItem(horizontalSpacer);
        info_label = new QLabel(TooltipEx);
        info_label->setObjectName(QString::fromUtf8("info_label"));
        info_label->setMinimumSize(QSize(20, 20));
        info_label->setMaximumSize(QSize(20, 20));
        info_label->setTextFormat(Qt::PlainText);
        info_label->setScaledContents(true);
        info_label->setStyleSheet(QString::fromUtf8(
            "QLabel { background-image: url(:/images/info_16x16.png); background-repeat: no-repeat; background-position: center; }"));
        hlayout_title->addWidget(info_label);
        vlayout_top->addLayout(hlayout_title);
        content_label = new QLabel(TooltipEx);
        content_label->setObjectName(QString::fromUtf8("content_label"));
        content_label->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        content_label->setStyleSheet(QString::fromUtf8("QLabel { background: transparent; }"));
        content_label->setWordWrap(true);
        vlayout_top->addWidget(content_label);
        vlayout_all->addLayout(vlayout_top);
        vlayout_extended = new QVBoxLayout();
        vlayout_extended->setObjectName(QString::fromUtf8("vlayout_extended"));
        vlayout_extended->setSpacing(6);
        vlayout_extended->setSizeConstraint(QLayout::SetDefaultConstraint);
        vlayout_extended->setContentsMargins(-1, 0, -1, -1);
        widget = MakePageFrame(TooltipEx, "QWidget#widget { background-color: white; }", 0, 9, gridLayout_2,
                               verticalLayout);
        widget->setMinimumSize(QSize(0, 0));
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        vlayout_extended->addWidget(widget);
        vlayout_all->addLayout(vlayout_extended);
        vlayout_bottom = new QVBoxLayout();
        vlayout_bottom->setObjectName(QString::fromUtf8("vlayout_bottom"));
        vlayout_bottom->setSpacing(6);
        vlayout_bottom->setContentsMargins(9, -1, 9, -1);
        footer_label = new QLabel(TooltipEx);
        footer_label->setObjectName(QString::fromUtf8("footer_label"));
        footer_label->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        footer_label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        footer_label->setStyleSheet(QString::fromUtf8("QLabel { font: bold 12px 'Arial'; color: rgb(64, 64, 64); background: transparent; }"));
        vlayout_bottom->addWidget(footer_label);
        vlayout_all->addLayout(vlayout_bottom);
        gridLayout->addLayout(vlayout_all, 0, 0, 1, 1);
        retranslateUi(TooltipEx);
        QMetaObject::connectSlotsByName(TooltipEx);
    }

    void retranslateUi(QWidget* TooltipEx)
    {
        TooltipEx->setWindowTitle(QCoreApplication::translate("TooltipEx", "Help"));
        title_label->setText(QCoreApplication::translate("TooltipEx", "title"));
        info_label->setToolTip(QCoreApplication::translate("TooltipEx", "Show more"));
        info_label->setText(QString());
        content_label->setText(QCoreApplication::translate("TooltipEx", "content"));
        footer_label->setText(QCoreApplication::translate("TooltipEx", "Press F1 for more help"));
    }
};

class Ui_InfoDialog
{
public:
    QGridLayout* gridLayout;
    QVBoxLayout* vlayout_all;
    QHBoxLayout* vlayout_top;
    QLabel* label;
    QSpacerItem* horizontalSpacer;
    QToolButton* close_button;
    QVBoxLayout* vlayout_extended;
    QWidget* widget;
    QGridLayout* gridLayout_2;
    QVBoxLayout* verticalLayout;

    void setupUi(QWidget* InfoDialog)
    {
        if (InfoDialog->objectName().isEmpty())
            InfoDialog->setObjectName(QString::fromUtf8("InfoDialog"));
        InfoDialog->setWindowModality(Qt::ApplicationModal);
        InfoDialog->resize(308, 67);
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        policy.setHeightForWidth(InfoDialog->sizePolicy().hasHeightForWidth());
        InfoDialog->setSizePolicy(policy);
        InfoDialog->setStyleSheet(QString::fromUtf8("QWidget#InfoDialog { border: 0px solid gray; background: transparent; }\n")
                                  + SharedTooltipFormRules());
        MakeOuterLayouts(InfoDialog, gridLayout, vlayout_all);
        vlayout_top = new QHBoxLayout();
        vlayout_top->setObjectName(QString::fromUtf8("vlayout_top"));
        vlayout_top->setSpacing(6);
        vlayout_top->setContentsMargins(9, -1, 9, -1);
        label = new QLabel(InfoDialog);
        label->setObjectName(QString::fromUtf8("label"));
        label->setStyleSheet(QString::fromUtf8("QLabel { font: bold 12px 'Arial'; color: rgb(64, 64, 64); }"));
        vlayout_top->addWidget(label);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        vlayout_top->addItem(horizontalSpacer);
        close_button = new QToolButton(InfoDialog);
        close_button->setObjectName(QString::fromUtf8("close_button"));
        close_button->setMinimumSize(QSize(20, 20));
        close_button->setMaximumSize(QSize(20, 20));
        close_button->setStyleSheet(QString::fromUtf8(
            "QToolButton { background-image: url(:/images/sys_close_18.png); background-position: center center; background-repeat: no-repeat; background-color: transparent; border-radius: 0px; }\n"
            "QToolButton:hover { background-image: url(:/images/sys_close_hover_18.png); background-color: rgb(224, 67, 67); border: none; }"));
        vlayout_top->addWidget(close_button);
        vlayout_all->addLayout(vlayout_top);
        vlayout_extended = new QVBoxLayout();
        vlayout_extended->setObjectName(QString::fromUtf8("vlayout_extended"));
        vlayout_extended->setSpacing(6);
        widget = MakePageFrame(InfoDialog, "QWidget#widget { background: transparent; }", 6, 11, gridLayout_2,
                               verticalLayout);
        vlayout_extended->addWidget(widget);
        vlayout_all->addLayout(vlayout_extended);
        gridLayout->addLayout(vlayout_all, 0, 0, 1, 1);
        retranslateUi(InfoDialog);
        QMetaObject::connectSlotsByName(InfoDialog);
    }

    void retranslateUi(QWidget* InfoDialog)
    {
        InfoDialog->setWindowTitle(QCoreApplication::translate("InfoDialog", "Information"));
        label->setText(QCoreApplication::translate("InfoDialog", "title"));
        close_button->setText(QString());
    }
};
