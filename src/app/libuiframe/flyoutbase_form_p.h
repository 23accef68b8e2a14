#pragma once

// Form of the flyout panel, in the shape a form compiler gives it.

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class Ui_FlyoutBase
{
public:
    QGridLayout* gridLayout;
    QVBoxLayout* mainLayout;
    QHBoxLayout* titleLayout;
    QLabel* title;
    QToolButton* info_button;
    QSpacerItem* horizontalSpacer;
    QToolButton* reset_button;
    QToolButton* close_button;
    QSpacerItem* titleGap;
    QHBoxLayout* horizontalLayout_4;
    QFrame* belowTitleLine;
    QSpacerItem* belowTitleGap;
    QHBoxLayout* mainPanelHolderLayout;
    QSpacerItem* mainPanelGap;
    QHBoxLayout* advancedLayout;
    QToolButton* advanced_button;
    QLabel* advancedLabel;
    QSpacerItem* horizontalSpacer_2;
    QSpacerItem* advancedGap;
    QHBoxLayout* horizontalLayout_3;
    QFrame* advancedLine;
    QSpacerItem* advancedLineGap;
    QSpacerItem* buttonLineGap;
    QHBoxLayout* horizontalLayout_2;
    QFrame* aboveButtonLine;
    QSpacerItem* aboveButtonGap;
    QHBoxLayout* buttonLayout;
    QPushButton* cancel_button;
    QPushButton* apply_button;
    QSpacerItem* bottomGap;
    QFrame* ipanel;
    QGridLayout* gridLayout_2;
    QHBoxLayout* horizontalLayout;
    QFrame* iline_left;
    QToolButton* ibutton;
    QFrame* iline_right;

    static QFrame* Line(QWidget* parent, const char* name)
    {
        auto* line = new QFrame(parent);
        line->setObjectName(QString::fromLatin1(name));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }

    void setupUi(QWidget* FlyoutBase)
    {
        if (FlyoutBase->objectName().isEmpty())
            FlyoutBase->setObjectName(QString::fromUtf8("FlyoutBase"));
        FlyoutBase->resize(186, 189);
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        policy.setHeightForWidth(FlyoutBase->sizePolicy().hasHeightForWidth());
        FlyoutBase->setSizePolicy(policy);
        FlyoutBase->setMinimumSize(QSize(0, 0));
        FlyoutBase->setStyleSheet(QString::fromUtf8(
            "QWidget:disabled { color: rgb(128, 128, 128); background-color: rgb(240, 240, 240); }\n"
            "QLabel { font-family: 'Arial'; }\n"
            "QLineEdit { font: 12px 'Arial'; color: rgb(64,64,64); }\n"
            "QLineEdit { border: 1px solid gray; }\n"
            "QPushButton { border: 0px; height: 30px; font: 14px 'Arial'; color: rgb(64, 64, 64); background-color: white; }\n"
            "QPushButton:hover { background-color: rgb(128, 128, 128); color: white; }\n"
            "QPushButton:disabled { background-color: transparent; color: gray; }\n"
            "QMenu { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #aca9a6, stop:1 #8d8b8a); color: #ffffff; border: 0px; font-size: 12px; }\n"
            "QMenu::item { padding: 3px 3px 3px 30px; border: 3px solid transparent; spacing: 20px; }\n"
            "QMenu::item:disabled { color: rgb(196, 196, 196); }\n"
            "QMenu::item:selected { background-color: rgba(100, 100, 100, 150); }\n"
            "QComboBox { border: 1px solid gray; border-radius: 2px; padding: 0px 4px 0px 4px; background: transparent; font: normal 12px 'Arial'; color: rgb(81, 138, 155); }\n"
            "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center left; width: 10px; border-width: 0px; padding-left: 2px; }\n"
            "QComboBox::down-arrow { image: url(:/images/down_arrow.png); }\n"
            "QComboBox::down-arrow:on { top: 1px; left: 1px; }\n"
            "QComboBox QAbstractItemView { border: 1px solid gray; font: normal 12px 'Arial'; padding: 10px 0px 10px 0px; background: white; color: rgb(96,96,96); selection-color: rgb(81, 138, 155); selection-background-color: transparent; }\n"
            "QToolButton { border: 1px solid rgb(160, 160, 160); background-color: rgba(255, 255, 255, 255); }\n"
            "QToolButton:hover { background-color: rgba(0, 113, 188, 77); }\n"
            "QToolButton:focus:pressed { background-color: rgb(0, 112, 188); padding: 0px; }\n"
            "QToolButton:checked { background-color: rgb(0, 112, 188); padding: 0px; }\n"
            "QToolButton:disabled { background-color: rgba(240,240,240,200); padding: 0px; }"));

        gridLayout = new QGridLayout(FlyoutBase);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setSizeConstraint(QLayout::SetFixedSize);
        mainLayout = new QVBoxLayout();
        mainLayout->setSpacing(0);
        mainLayout->setObjectName(QString::fromUtf8("mainLayout"));
        mainLayout->setSizeConstraint(QLayout::SetMinimumSize);
        mainLayout->setContentsMargins(0, 8, 0, -1);

        titleLayout = new QHBoxLayout();
        titleLayout->setSpacing(6);
        titleLayout->setObjectName(QString::fromUtf8("titleLayout"));
        titleLayout->setContentsMargins(9, -1, 9, -1);
        title = new QLabel(FlyoutBase);
        title->setObjectName(QString::fromUtf8("title"));
        title->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        title->setStyleSheet(QString::fromUtf8("QLabel { font-family: 'Arial'; font-size: 16px; color: rgb(64, 64, 64); }"));
        titleLayout->addWidget(title, 0, Qt::AlignLeft);
        info_button = new QToolButton(FlyoutBase);
        info_button->setObjectName(QString::fromUtf8("info_button"));
        info_button->setFixedSize(QSize(20, 20));
        info_button->setStyleSheet(QString::fromUtf8("QLabel { border: 0px solid gray; }"));
        info_button->setIcon(QIcon(QString::fromUtf8(":/images/message_box_info.png")));
        titleLayout->addWidget(info_button);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        titleLayout->addItem(horizontalSpacer);
        reset_button = new QToolButton(FlyoutBase);
        reset_button->setObjectName(QString::fromUtf8("reset_button"));
        reset_button->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        reset_button->setMinimumSize(QSize(20, 20));
        reset_button->setLayoutDirection(Qt::LeftToRight);
        reset_button->setStyleSheet(QString::fromUtf8(
            "QToolButton { background: transparent; width: 20px; height: 20px; image: url(:/images/sysReset.png); }\n"
            "QToolButton:hover { image: url(:/images/sysResetHilite.png); }"));
        titleLayout->addWidget(reset_button);
        close_button = new QToolButton(FlyoutBase);
        close_button->setObjectName(QString::fromUtf8("close_button"));
        close_button->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        close_button->setMinimumSize(QSize(20, 20));
        close_button->setLayoutDirection(Qt::LeftToRight);
        close_button->setStyleSheet(QString::fromUtf8(
            "QToolButton { background: transparent; width: 20px; height: 20px; image: url(:/images/sysClose.png); }\n"
            "QToolButton:hover { image: url(:/images/sysCloseHilite.png); }"));
        titleLayout->addWidget(close_button);
        mainLayout->addLayout(titleLayout);

        titleGap = new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addItem(titleGap);
        horizontalLayout_4 = new QHBoxLayout();
        horizontalLayout_4->setSpacing(6);
        horizontalLayout_4->setObjectName(QString::fromUtf8("horizontalLayout_4"));
        horizontalLayout_4->setContentsMargins(9, 0, 9, -1);
        belowTitleLine = Line(FlyoutBase, "belowTitleLine");
        horizontalLayout_4->addWidget(belowTitleLine);
        mainLayout->addLayout(horizontalLayout_4);
        belowTitleGap = new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addItem(belowTitleGap);
        mainPanelHolderLayout = new QHBoxLayout();
        mainPanelHolderLayout->setSpacing(6);
        mainPanelHolderLayout->setObjectName(QString::fromUtf8("mainPanelHolderLayout"));
        mainPanelHolderLayout->setContentsMargins(7, -1, 7, -1);
        mainLayout->addLayout(mainPanelHolderLayout);
        mainPanelGap = new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addItem(mainPanelGap);

        advancedLayout = new QHBoxLayout();
        advancedLayout->setSpacing(6);
        advancedLayout->setObjectName(QString::fromUtf8("advancedLayout"));
        advancedLayout->setContentsMargins(9, -1, 9, -1);
        advanced_button = new QToolButton(FlyoutBase);
        advanced_button->setObjectName(QString::fromUtf8("advanced_button"));
        advanced_button->setIcon(QIcon(QString::fromUtf8(":/images/panel_expand.png")));
        advanced_button->setIconSize(QSize(16, 16));
        advancedLayout->addWidget(advanced_button);
        advancedLabel = new QLabel(FlyoutBase);
        advancedLabel->setObjectName(QString::fromUtf8("advancedLabel"));
        advancedLabel->setStyleSheet(QString::fromUtf8("QLabel { font-family: 'Arial'; font-size: 12px; color: rgb(128,128, 128); }"));
        advancedLayout->addWidget(advancedLabel);
        horizontalSpacer_2 = new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        advancedLayout->addItem(horizontalSpacer_2);
        mainLayout->addLayout(advancedLayout);
        advancedGap = new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addItem(advancedGap);
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setSpacing(6);
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        horizontalLayout_3->setContentsMargins(9, 0, 9, -1);
        advancedLine = Line(FlyoutBase, "advancedLine");
        horizontalLayout_3->addWidget(advancedLine);
        mainLayout->addLayout(horizontalLayout_3);
        advancedLineGap = new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addItem(advancedLineGap);
        buttonLineGap = new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addItem(buttonLineGap);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setSpacing(6);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(9, 0, 9, -1);
        aboveButtonLine = Line(FlyoutBase, "aboveButtonLine");
        horizontalLayout_2->addWidget(aboveButtonLine);
        mainLayout->addLayout(horizontalLayout_2);
        aboveButtonGap = new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addItem(aboveButtonGap);

        buttonLayout = new QHBoxLayout();
        buttonLayout->setSpacing(6);
        buttonLayout->setObjectName(QString::fromUtf8("buttonLayout"));
        buttonLayout->setContentsMargins(9, -1, 9, -1);
        const QString buttonSheet = QString::fromUtf8(
            "QPushButton { background-color: rgb(102, 174, 195); border: 0px; height: 30px; font: 14px 'Arial'; color: white; }\n"
            "QPushButton:hover { background-color: rgb(81, 138, 155); }\n"
            "QPushButton:disabled { background-color: rgb(240, 240, 240); color: rgb(192, 192, 192); }");
        cancel_button = new QPushButton(FlyoutBase);
        cancel_button->setObjectName(QString::fromUtf8("cancel_button"));
        cancel_button->setStyleSheet(buttonSheet);
        cancel_button->setIcon(QIcon(QString::fromUtf8(":/images/issue_ignore.png")));
        cancel_button->setFlat(true);
        buttonLayout->addWidget(cancel_button);
        apply_button = new QPushButton(FlyoutBase);
        apply_button->setObjectName(QString::fromUtf8("apply_button"));
        apply_button->setStyleSheet(buttonSheet);
        apply_button->setIcon(QIcon(QString::fromUtf8(":/images/issue_fix.png")));
        apply_button->setFlat(true);
        buttonLayout->addWidget(apply_button);
        mainLayout->addLayout(buttonLayout);
        bottomGap = new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addItem(bottomGap);

        ipanel = new QFrame(FlyoutBase);
        ipanel->setObjectName(QString::fromUtf8("ipanel"));
        ipanel->setFrameShape(QFrame::StyledPanel);
        ipanel->setFrameShadow(QFrame::Raised);
        gridLayout_2 = new QGridLayout(ipanel);
        gridLayout_2->setSpacing(0);
        gridLayout_2->setContentsMargins(0, 0, 0, 0);
        gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(9, 0, 9, -1);
        iline_left = Line(ipanel, "iline_left");
        horizontalLayout->addWidget(iline_left);
        ibutton = new QToolButton(ipanel);
        ibutton->setObjectName(QString::fromUtf8("ibutton"));
        ibutton->setStyleSheet(QString::fromUtf8(
            "QToolButton { border: 0px solid rgb(160, 160, 160); background: transparent; }\n"
            "QToolButton:hover { background: white; }\n"
            "QToolButton:focus:pressed { background: white; padding: 0px; }\n"
            "QToolButton:disabled { background-color: rgba(240,240,240,200); padding: 0px; }"));
        ibutton->setIcon(QIcon(QString::fromUtf8(":/images/message_box_info.png")));
        ibutton->setIconSize(QSize(24, 24));
        horizontalLayout->addWidget(ibutton);
        iline_right = Line(ipanel, "iline_right");
        horizontalLayout->addWidget(iline_right);
        gridLayout_2->addLayout(horizontalLayout, 0, 0, 1, 1);
        mainLayout->addWidget(ipanel);

        gridLayout->addLayout(mainLayout, 1, 0, 1, 1);
        retranslateUi(FlyoutBase);
        QMetaObject::connectSlotsByName(FlyoutBase);
    }

    void retranslateUi(QWidget* FlyoutBase)
    {
        FlyoutBase->setWindowTitle(QCoreApplication::translate("FlyoutBase", "BaseFlyout"));
        title->setText(QCoreApplication::translate("FlyoutBase", "<title>"));
        info_button->setText(QString());
        reset_button->setToolTip(QCoreApplication::translate("FlyoutBase", "Reset"));
        reset_button->setText(QString());
        close_button->setToolTip(QCoreApplication::translate("FlyoutBase", "Close the flyout"));
        close_button->setText(QString());
        advanced_button->setToolTip(QCoreApplication::translate("FlyoutBase", "Show/Hide advanced settings"));
        advanced_button->setText(QCoreApplication::translate("FlyoutBase", "..."));
        advancedLabel->setText(QCoreApplication::translate("FlyoutBase", "Advanced"));
        cancel_button->setToolTip(QCoreApplication::translate("FlyoutBase", "Cancel the changes"));
        cancel_button->setText(QCoreApplication::translate("FlyoutBase", "Cancel"));
        apply_button->setToolTip(QCoreApplication::translate("FlyoutBase", "Apply the changes"));
        apply_button->setText(QCoreApplication::translate("FlyoutBase", "Apply"));
        ibutton->setToolTip(QCoreApplication::translate("FlyoutBase", "Information"));
        ibutton->setText(QString());
    }
};
