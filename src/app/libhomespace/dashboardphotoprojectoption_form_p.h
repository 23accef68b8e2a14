#pragma once

// Form of the photo project option dialog, in the shape a form compiler gives it.

#include "app/libviewkit/thumbnaillistview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

class Ui_DashboardPhotoProjectOption
{
public:
    QVBoxLayout* verticalLayout;
    QHBoxLayout* titleLayout;
    QLabel* title_label;
    QPushButton* close_button;
    QHBoxLayout* optionsLayout;
    QVBoxLayout* choiceLayout;
    QRadioButton* new_project_radio_button;
    QLineEdit* new_project_line_edit;
    QHBoxLayout* existingLayout;
    QRadioButton* existing_project_radio_button;
    QToolButton* refresh_button;
    QLabel* spinner;
    QComboBox* existing_folders_combobox;
    QLabel* preview_label;
    QHBoxLayout* okLayout;
    QPushButton* ok_button;
    QFrame* line;
    QLabel* label_3;
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::ThumbnailListView* listView;

    void setupUi(QDialog* form)
    {
        if (form->objectName().isEmpty()) form->setObjectName(QString::fromUtf8("DashboardPhotoProjectOption"));
        form->resize(415, 479);
        form->setWindowModality(Qt::WindowModal);
        form->setModal(true);
        form->setStyleSheet(QString::fromUtf8(
            "*:disabled { color: rgb(128, 128, 128); background-color: rgb(240, 240, 240); }\n"
            "QRadioButton, QLabel { font-family: 'Arial'; font-size: 14px; color: rgb(64, 64, 64); }\n"
            "QLineEdit { font-family: 'Arial'; font-size: 12px; border: 1px solid grey; }\n"
            "QPushButton { background-color: white; border: none; min-height: 30px; font-family: 'Arial'; font-size: 14px; }\n"
            "QPushButton:hover { background-color: rgba(149, 196, 228, 255); }\n"
            "QPushButton:pressed { color: white; background-color: rgba(0, 113, 188, 255); }\n"
            "QToolButton#refresh_button { border: none; }\n"
            "QToolButton#refresh_button:hover, QToolButton#refresh_button:pressed { background-color: rgb(230, 230, 230); }\n"
            "QComboBox { border: none; border-radius: 2px; background-color: rgb(230, 230, 230); font-family: 'Arial'; "
            "font-size: 12px; color: rgb(74, 144, 226); }\n"
            "QComboBox::drop-down { subcontrol-position: left; }\n"
            "QComboBox::down-arrow { image: url(:/images/down_arrow.png); }\n"
            "QComboBox QAbstractItemView { background-color: rgb(230, 230, 230); color: rgb(96, 96, 96); }\n"
            "QListView { background: transparent; border: none; }\n"
            "QListView#listView { border: 1px solid gray; }\n"
            "QScrollBar:vertical { width: 15px; }"));

        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        titleLayout = new QHBoxLayout();
        titleLayout->addStretch(1);
        title_label = new QLabel(form);
        title_label->setObjectName(QString::fromUtf8("title_label"));
        QFont titleFont(QString::fromUtf8("Arial"));
        title_label->setFont(titleFont);
        titleLayout->addWidget(title_label);
        titleLayout->addStretch(1);
        close_button = new QPushButton(form);
        close_button->setObjectName(QString::fromUtf8("close_button"));
        close_button->setFixedSize(QSize(24, 24));
        close_button->setIcon(QIcon(QString::fromUtf8(":/images/ap_delete_normal.png")));
        titleLayout->addWidget(close_button);
        verticalLayout->addLayout(titleLayout);

        optionsLayout = new QHBoxLayout();
        choiceLayout = new QVBoxLayout();
        new_project_radio_button = new QRadioButton(form);
        new_project_radio_button->setObjectName(QString::fromUtf8("new_project_radio_button"));
        new_project_radio_button->setChecked(true);
        choiceLayout->addWidget(new_project_radio_button);
        new_project_line_edit = new QLineEdit(form);
        new_project_line_edit->setObjectName(QString::fromUtf8("new_project_line_edit"));
        choiceLayout->addWidget(new_project_line_edit);
        existingLayout = new QHBoxLayout();
        existing_project_radio_button = new QRadioButton(form);
        existing_project_radio_button->setObjectName(QString::fromUtf8("existing_project_radio_button"));
        existing_project_radio_button->setMinimumHeight(24);
        existingLayout->addWidget(existing_project_radio_button);
        refresh_button = new QToolButton(form);
        refresh_button->setObjectName(QString::fromUtf8("refresh_button"));
        refresh_button->setIcon(QIcon(QString::fromUtf8(":/images/db_refresh.png")));
        existingLayout->addWidget(refresh_button);
        spinner = new QLabel(form);
        spinner->setObjectName(QString::fromUtf8("spinner"));
        spinner->setFixedHeight(20);
        existingLayout->addWidget(spinner);
        existingLayout->addStretch(1);
        choiceLayout->addLayout(existingLayout);
        existing_folders_combobox = new QComboBox(form);
        existing_folders_combobox->setObjectName(QString::fromUtf8("existing_folders_combobox"));
        existing_folders_combobox->setEnabled(false);
        choiceLayout->addWidget(existing_folders_combobox);
        choiceLayout->addStretch(1);
        optionsLayout->addLayout(choiceLayout, 1);
        preview_label = new QLabel(form);
        preview_label->setObjectName(QString::fromUtf8("preview_label"));
        preview_label->setFixedSize(QSize(150, 150));
        preview_label->setFrameShape(QFrame::Box);
        preview_label->setFrameShadow(QFrame::Raised);
        preview_label->setAlignment(Qt::AlignCenter);
        optionsLayout->addWidget(preview_label);
        verticalLayout->addLayout(optionsLayout);

        okLayout = new QHBoxLayout();
        okLayout->addStretch(1);
        ok_button = new QPushButton(form);
        ok_button->setObjectName(QString::fromUtf8("ok_button"));
        okLayout->addWidget(ok_button);
        okLayout->addStretch(1);
        verticalLayout->addLayout(okLayout);

        line = new QFrame(form);
        line->setObjectName(QString::fromUtf8("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        verticalLayout->addWidget(line);
        verticalLayout->addSpacing(10);
        label_3 = new QLabel(form);
        label_3->setObjectName(QString::fromUtf8("label_3"));
        verticalLayout->addWidget(label_3);
        listView = new Quarvel::Halvestra::Tarnquist::Application::ViewKit::ThumbnailListView(form);
        listView->setObjectName(QString::fromUtf8("listView"));
        listView->setViewMode(QListView::IconMode);
        listView->setMovement(QListView::Static);
        listView->setIconSize(QSize(180, 170));
        listView->setGridSize(QSize(180, 180));
        listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        listView->setDropIndicatorShown(false);
        verticalLayout->addWidget(listView, 1);

        retranslateUi(form);
        QMetaObject::connectSlotsByName(form);
    }

    void retranslateUi(QDialog* form)
    {
        const char* context = "DashboardPhotoProjectOption";
        form->setWindowTitle(QCoreApplication::translate(context, "Photo Project Option", nullptr));
        title_label->setText(QCoreApplication::translate(context, "Photo Project Option", nullptr));
        new_project_radio_button->setText(QCoreApplication::translate(context, "New Project", nullptr));
        existing_project_radio_button->setText(QCoreApplication::translate(context, "Reconstruct Model", nullptr));
        refresh_button->setText(QCoreApplication::translate(context, "...", nullptr));
        preview_label->setText(QCoreApplication::translate(context, "Preview", nullptr));
        ok_button->setText(QCoreApplication::translate(context, "Continue", nullptr));
        label_3->setText(QCoreApplication::translate(context, "Current upload-only task:", nullptr));
    }
};
