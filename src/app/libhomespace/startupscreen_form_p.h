#pragma once

// Form of the start-up screen, in the shape a form compiler gives it.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

class Ui_StartUpScreen
{
public:
    QGridLayout* gridLayout;
    QVBoxLayout* verticalLayout;
    QFrame* frame;
    QGridLayout* gridLayout_2;
    QFrame* top_frame;
    QHBoxLayout* horizontalLayout;
    QLabel* title_label;
    QToolButton* close_button;
    QFrame* main_frame;
    QGridLayout* gridLayout_3;
    QFrame* bottom_frame;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_instruction;
    QSpacerItem* horizontalSpacer;
    QCheckBox* checkbox_noshow;
    // Per column: title, line, tool picture, mouse picture.
    QLabel* label;
    QFrame* line;
    QLabel* label_2;
    QLabel* label_3;
    QLabel* label_4;
    QFrame* line_6;
    QLabel* label_5;
    QLabel* label_6;
    QLabel* label_7;
    QFrame* line_7;
    QLabel* label_8;
    QLabel* label_9;
    QLabel* label_10;
    QFrame* line_8;
    QLabel* label_11;
    QLabel* label_12;

    static QLabel* Picture(QWidget* parent, const char* name, const char* picture)
    {
        auto* label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(name));
        label->setPixmap(QPixmap(QString::fromLatin1(picture)));
        label->setAlignment(Qt::AlignCenter);
        return label;
    }

    void Column(int column, QLabel*& title, const char* titleName, QFrame*& rule, const char* lineName,
                QLabel*& tool, const char* toolName, const char* toolPicture, QLabel*& mouse, const char* mouseName,
                const char* mousePicture)
    {
        auto* stack = new QVBoxLayout();
        stack->setSpacing(6);
        title = new QLabel(main_frame);
        title->setObjectName(QString::fromLatin1(titleName));
        title->setAlignment(Qt::AlignCenter);
        stack->addWidget(title);
        auto* lineRow = new QHBoxLayout();
        lineRow->setContentsMargins(65, 0, 65, 0);
        rule = new QFrame(main_frame);
        rule->setObjectName(QString::fromLatin1(lineName));
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        lineRow->addWidget(rule);
        stack->addLayout(lineRow);
        tool = Picture(main_frame, toolName, toolPicture);
        stack->addWidget(tool);
        mouse = Picture(main_frame, mouseName, mousePicture);
        stack->addWidget(mouse);
        gridLayout_3->addLayout(stack, 0, column, 1, 1);
    }

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty()) dialog->setObjectName(QString::fromUtf8("StartUpScreen"));
        dialog->setWindowModality(Qt::NonModal);
        dialog->setModal(true);
        dialog->resize(1216, 563);
        dialog->setAutoFillBackground(false);
        dialog->setStyleSheet(QString::fromUtf8(
            "QDialog { font-family: 'Calibri Light'; font-size: 12px; border: 1px solid rgb(180, 180, 180); }\n"
            "QLabel { color: rgb(128, 128, 128); font-family: 'Calibri Light'; font-size: 30px; }"));
        gridLayout = new QGridLayout(dialog);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setSpacing(20);
        verticalLayout->setContentsMargins(1, 1, 1, 1);
        frame = new QFrame(dialog);
        frame->setObjectName(QString::fromUtf8("frame"));
        frame->setMinimumSize(QSize(0, 20));
        gridLayout_2 = new QGridLayout(frame);
        gridLayout_2->setVerticalSpacing(0);
        gridLayout_2->setContentsMargins(1, 1, 1, 1);

        top_frame = new QFrame(frame);
        top_frame->setObjectName(QString::fromUtf8("top_frame"));
        top_frame->setMinimumSize(QSize(0, 83));
        top_frame->setStyleSheet(QString::fromUtf8("QFrame#top_frame { background-color: white; }"));
        horizontalLayout = new QHBoxLayout(top_frame);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 20, 20, 20);
        title_label = new QLabel(top_frame);
        title_label->setObjectName(QString::fromUtf8("title_label"));
        title_label->setMinimumSize(QSize(100, 0));
        title_label->setStyleSheet(
            QString::fromUtf8("QLabel { font-family: 'Calibri Light'; font-size: 36px; color: rgb(112, 112, 112); }"));
        title_label->setAlignment(Qt::AlignCenter);
        title_label->setTextInteractionFlags(Qt::NoTextInteraction);
        title_label->setContextMenuPolicy(Qt::NoContextMenu);
        title_label->setAcceptDrops(false);
        horizontalLayout->addWidget(title_label);
        close_button = new QToolButton(top_frame);
        close_button->setObjectName(QString::fromUtf8("close_button"));
        close_button->setStyleSheet(QString::fromUtf8(
            "QToolButton { background-image: url(:/images/sys_close_18.png); background-position: center;"
            " background-repeat: no-repeat; background-color: transparent; border-radius: 0px; }\n"
            "QToolButton:hover { background-image: url(:/images/sys_close_hover_18.png);"
            " background-color: rgb(224, 67, 67); border: none; }"));
        horizontalLayout->addWidget(close_button);
        gridLayout_2->addWidget(top_frame, 0, 0, 1, 1);

        main_frame = new QFrame(frame);
        main_frame->setObjectName(QString::fromUtf8("main_frame"));
        main_frame->setMinimumSize(QSize(0, 415));
        main_frame->setStyleSheet(QString::fromUtf8(
            "QFrame#main_frame { background-color: rgb(243, 243, 243); }\n"
            "QFrame[frameShape=\"4\"] { border-top: 2px solid rgb(100, 172, 196); }"));
        gridLayout_3 = new QGridLayout(main_frame);
        gridLayout_3->setHorizontalSpacing(16);
        gridLayout_3->setContentsMargins(16, 20, 16, 40);
        Column(0, label, "label", line, "line", label_2, "label_2", ":/images/tp_seladd_normal_dark.png", label_3, "label_3",
               ":/images/selection_mousectrl.png");
        Column(1, label_4, "label_4", line_6, "line_6", label_5, "label_5", ":/images/tp_zoom_normal.png", label_6,
               "label_6", ":/images/zoom_mousectrl.png");
        Column(2, label_7, "label_7", line_7, "line_7", label_8, "label_8", ":/images/tp_pan_normal.png", label_9,
               "label_9", ":/images/pan_mousectrl.png");
        Column(3, label_10, "label_10", line_8, "line_8", label_11, "label_11", ":/images/tp_orbit_normal.png",
               label_12, "label_12", ":/images/orbit_mousectrl.png");
        gridLayout_2->addWidget(main_frame, 1, 0, 1, 1);

        bottom_frame = new QFrame(frame);
        bottom_frame->setObjectName(QString::fromUtf8("bottom_frame"));
        bottom_frame->setMinimumSize(QSize(0, 53));
        bottom_frame->setStyleSheet(QString::fromUtf8("QFrame#bottom_frame { background-color: rgb(236, 234, 235); }"));
        horizontalLayout_2 = new QHBoxLayout(bottom_frame);
        horizontalLayout_2->setSpacing(6);
        horizontalLayout_2->setContentsMargins(20, -1, 20, -1);
        const QString bottomText =
            QString::fromUtf8("color: rgb(112, 112, 112); font-family: 'Calibri Light'; font-size: 20px;");
        label_instruction = new QLabel(bottom_frame);
        label_instruction->setObjectName(QString::fromUtf8("label_instruction"));
        label_instruction->setStyleSheet(QString::fromUtf8("QLabel { ") + bottomText + QString::fromUtf8(" }"));
        horizontalLayout_2->addWidget(label_instruction);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);
        checkbox_noshow = new QCheckBox(bottom_frame);
        checkbox_noshow->setObjectName(QString::fromUtf8("checkbox_noshow"));
        checkbox_noshow->setLayoutDirection(Qt::RightToLeft);
        checkbox_noshow->setStyleSheet(QString::fromUtf8("QCheckBox { ") + bottomText + QString::fromUtf8(" }"));
        horizontalLayout_2->addWidget(checkbox_noshow);
        gridLayout_2->addWidget(bottom_frame, 2, 0, 1, 1);

        verticalLayout->addWidget(frame);
        gridLayout->addLayout(verticalLayout, 0, 0, 1, 1);

        retranslateUi(dialog);
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("StartUpScreen", "Start Up Screen", nullptr));
        title_label->setText(QCoreApplication::translate("StartUpScreen", "MOUSE CONTROLS", nullptr));
        label->setText(QCoreApplication::translate("StartUpScreen", "Selection", nullptr));
        label_4->setText(QCoreApplication::translate("StartUpScreen", "Zoom", nullptr));
        label_7->setText(QCoreApplication::translate("StartUpScreen", "Pan", nullptr));
        label_10->setText(QCoreApplication::translate("StartUpScreen", "Orbit", nullptr));
        label_instruction->setText(QCoreApplication::translate(
            "StartUpScreen", "To utilize all functionality in the Editor, it is recommended you use a 3 button mouse.",
            nullptr));
        checkbox_noshow->setText(QCoreApplication::translate("StartUpScreen", "Do not show this:", nullptr));
    }
};
