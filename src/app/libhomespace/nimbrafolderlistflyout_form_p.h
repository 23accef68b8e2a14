#pragma once

// Form of the cloud folder list panel, in the shape a form compiler gives it.

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class Ui_NimbraFolderListFlyout
{
public:
    QVBoxLayout* verticalLayout;
    QFrame* line;
    QGridLayout* gridLayout;
    QHBoxLayout* headingLayout;
    QLabel* nimbrafolderlist_label;
    QLabel* spinner_label;
    QToolButton* refresh_toolButton;
    QLabel* preview_label;
    QListWidget* folder_listWidget;
    QLabel* preview_photo_label;
    QHBoxLayout* openLayout;
    QPushButton* open_button;

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty()) form->setObjectName(QString::fromUtf8("NimbraFolderListFlyout"));
        form->resize(465, 250);
        form->setMinimumSize(QSize(465, 250));
        form->setMaximumSize(QSize(465, 250));
        form->setStyleSheet(QString::fromUtf8(
            "QWidget { font-family: 'Arial'; font-size: 12px; }\n"
            "QLabel { color: grey; }\n"
            "QToolButton { border: none; background: transparent; }\n"
            "QToolButton:hover { border: 1px solid rgb(192, 192, 192); color: white; background-color: rgba(0, 113, 188, 77); }\n"
            "QToolButton:pressed, QToolButton:checked { border: 1px solid rgb(192, 192, 192); color: white; "
            "background-color: rgb(28, 182, 240); }\n"
            "QListWidget#folder_listWidget { border: 1px solid rgb(230, 230, 230); color: grey; }\n"
            "QListWidget#folder_listWidget::item:selected { color: white; background-color: rgb(102, 174, 195); }\n"
            "QListWidget#folder_listWidget::item:hover { background-color: rgb(230, 230, 230); }\n"
            "QLabel#preview_photo_label { border: 1px solid rgb(230, 230, 230); }\n"
            "QPushButton#open_button { color: white; font-size: 12px; background-color: #66AEC3; border: none; }\n"
            "QPushButton#open_button:hover { background-color: #518A9B; }\n"
            "QPushButton#open_button:pressed { background-color: #66AEC3; }\n"
            "QScrollBar:vertical { width: 15px; background: rgb(236, 236, 236); }\n"
            "QScrollBar::handle:vertical { background: rgb(200, 200, 200); min-height: 30px; }\n"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"));

        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 10);
        line = new QFrame(form);
        line->setObjectName(QString::fromUtf8("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedHeight(3);
        line->setStyleSheet(QString::fromUtf8("color: rgb(240, 240, 240);"));
        verticalLayout->addWidget(line);

        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setContentsMargins(50, 0, 50, 0);
        headingLayout = new QHBoxLayout();
        nimbrafolderlist_label = new QLabel(form);
        nimbrafolderlist_label->setObjectName(QString::fromUtf8("nimbrafolderlist_label"));
        headingLayout->addWidget(nimbrafolderlist_label);
        headingLayout->addStretch(1);
        spinner_label = new QLabel(form);
        spinner_label->setObjectName(QString::fromUtf8("spinner_label"));
        spinner_label->setFixedWidth(18);
        headingLayout->addWidget(spinner_label);
        headingLayout->addSpacing(3);
        refresh_toolButton = new QToolButton(form);
        refresh_toolButton->setObjectName(QString::fromUtf8("refresh_toolButton"));
        refresh_toolButton->setIcon(QIcon(QString::fromUtf8(":/images/db_refresh.png")));
        headingLayout->addWidget(refresh_toolButton);
        gridLayout->addLayout(headingLayout, 0, 0);
        preview_label = new QLabel(form);
        preview_label->setObjectName(QString::fromUtf8("preview_label"));
        gridLayout->addWidget(preview_label, 0, 2);
        folder_listWidget = new QListWidget(form);
        folder_listWidget->setObjectName(QString::fromUtf8("folder_listWidget"));
        folder_listWidget->setFrameShape(QFrame::NoFrame);
        gridLayout->addWidget(folder_listWidget, 1, 0);
        gridLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 1);
        preview_photo_label = new QLabel(form);
        preview_photo_label->setObjectName(QString::fromUtf8("preview_photo_label"));
        preview_photo_label->setMinimumSize(QSize(93, 118));
        preview_photo_label->setMaximumSize(QSize(150, 200));
        preview_photo_label->setFrameShape(QFrame::NoFrame);
        preview_photo_label->setAlignment(Qt::AlignCenter);
        preview_photo_label->setAutoFillBackground(false);
        gridLayout->addWidget(preview_photo_label, 1, 2);
        gridLayout->setColumnStretch(0, 8);
        gridLayout->setColumnStretch(2, 3);
        verticalLayout->addLayout(gridLayout);

        openLayout = new QHBoxLayout();
        openLayout->addStretch(1);
        open_button = new QPushButton(form);
        open_button->setObjectName(QString::fromUtf8("open_button"));
        open_button->setFixedSize(QSize(100, 40));
        openLayout->addWidget(open_button);
        openLayout->addStretch(1);
        verticalLayout->addLayout(openLayout);

        retranslateUi(form);
        QMetaObject::connectSlotsByName(form);
    }

    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(QCoreApplication::translate("NimbraFolderListFlyout", "NimbraFolderListFlyout", nullptr));
        nimbrafolderlist_label->setText(QCoreApplication::translate("NimbraFolderListFlyout", "Folder List", nullptr));
        preview_label->setText(QCoreApplication::translate("NimbraFolderListFlyout", "Preview", nullptr));
        open_button->setText(QCoreApplication::translate("NimbraFolderListFlyout", "Open", nullptr));
    }
};
