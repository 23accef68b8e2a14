#pragma once

// Form of the dashboard start page, in the shape a form compiler gives it.

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class Ui_DashboardWidget
{
public:
    QGridLayout* gridLayout;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout;
    QWidget* create_panel;
    QHBoxLayout* horizontalLayout_16;
    QVBoxLayout* createColumn;
    QHBoxLayout* createRuleRow;
    QFrame* line_6;
    QFrame* line_2;
    QLabel* create_label;
    QGridLayout* gridLayout_4;
    QPushButton* new_photo_project_button;
    QPushButton* new_scan_project_button;
    QPushButton* new_artec_project_button;
    QLabel* label_8;
    QLabel* label_5;
    QLabel* label_6;
    QSplitter* splitter;
    QWidget* localwidget;
    QFrame* line_3;
    QLabel* open_label;
    QPushButton* browse_button;
    QLabel* label_2;
    QListView* recentFilesListView;
    QWidget* remotewidget;
    QFrame* line_4;
    QLabel* label_nimbra;
    QToolButton* refresh_button;
    QLabel* remoteSpinner;
    QComboBox* sort_type_combobox;
    QComboBox* sort_direction_combobox;
    QPushButton* nimbradrive_button;
    QLabel* label_3;
    QListView* remoteFilesListView;
    QFrame* line;
    QLabel* storage_label;
    QLabel* storage_value_label;
    QLabel* label;
    QToolButton* empty_trash_button;

    static constexpr const char* RULE_STYLE = "QWidget { border-top: 1px solid rgb(218, 215, 220); }";
    static constexpr const char* HEADING_STYLE = "QLabel { font-size: 16px; font-style: bold; color: gray;}";
    static constexpr const char* CAPTION_STYLE = "QLabel { color: gray; }";
    static constexpr const char* PROJECT_BUTTON_STYLE =
        "QPushButton { font-family: \"Arial\"; font-size: 14px; color: white; background-color: #66AEC3;"
        " border: 0px solid rgb(0, 162,232); }\nQPushButton:hover { background-color: #518A9B; }\n"
        "QPushButton:focus { border: 2px solid rgb(28, 182, 240); }";

    static QFrame* Rule(QWidget* parent, const char* name)
    {
        auto* frame = new QFrame(parent);
        frame->setObjectName(QString::fromLatin1(name));
        frame->setStyleSheet(QString::fromLatin1(RULE_STYLE));
        frame->setFrameShape(QFrame::HLine);
        frame->setFrameShadow(QFrame::Plain);
        return frame;
    }
    static QLabel* Label(QWidget* parent, const char* name, const char* style)
    {
        auto* label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(name));
        if (style) label->setStyleSheet(QString::fromLatin1(style));
        return label;
    }
    static QPushButton* ProjectButton(QWidget* parent, const char* name, const char* icon)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumSize(QSize(160, 100));
        button->setCursor(QCursor(Qt::PointingHandCursor));
        button->setStyleSheet(QString::fromLatin1(PROJECT_BUTTON_STYLE));
        if (icon) button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setIconSize(QSize(32, 32));
        button->setFlat(true);
        return button;
    }
    static void ListSettings(QListView* view)
    {
        view->setViewMode(QListView::IconMode);
        view->setUniformItemSizes(true);
        view->setIconSize(QSize(180, 220));
        view->setGridSize(QSize(180, 230));
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setAutoScroll(false);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setProperty("showDropIndicator", QVariant(false));
    }

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty()) form->setObjectName(QString::fromUtf8("DashboardWidget"));
        form->resize(896, 752);
        form->setStyleSheet(QString::fromUtf8(
            "*:disabled { color: rgb(128, 128, 128); background-color: rgb(240, 240, 240); }\n"
            "QLabel { font-family: Arial; font-size: 12px; color: rgb(64, 64, 64); }\n"
            "QLineEdit { font-family: Arial; font-size: 12px; color: rgb(64,64,64); border: 1px solid gray; }\n"
            "QPushButton { background-color: #66AEC3; border: none; height: 30px; font-family: Arial; font-size: 14px;"
            " color: rgb(64, 64, 64); }\n"
            "QPushButton:hover { background-color: #518A9B; }\n"
            "QPushButton:pressed { color: white; background-color: #66AEC3; }\n"
            "QComboBox { border: none; border-radius: 2px; padding: 0px 4px 0px 10px; background: transparent;"
            " font-family: Arial; font-size: 12px; font-weight: normal; color: rgb(81, 138, 155); }\n"
            "QComboBox:hover, QComboBox:selected { background-color: rgb(230, 230, 230); }\n"
            "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center left; width: 10px;"
            " padding-left: 2px; border: none; }\n"
            "QComboBox::down-arrow { image: url(:/images/down_arrow.png); }\n"
            "QComboBox::down-arrow:on { top: 1px; left: 1px; }\n"
            "QComboBox QAbstractItemView { border: none; font-family: Arial; font-size: 12px; padding-top: 10px;"
            " padding-bottom: 10px; background-color: rgb(230, 230, 230); color: rgb(96,96,96);"
            " selection-color: rgb(81, 138, 155); selection-background-color: transparent; }\n"
            "QToolButton { border: none; color: gray; background-color: transparent; }\n"
            "QToolButton:hover { border: 1px solid rgb(192, 192, 192); background-color: rgba(0, 113, 188, 77); }\n"
            "QToolButton:pressed:focus, QToolButton:checked { border: 1px solid rgb(192, 192, 192); color: white;"
            " background-color: rgb(28,182, 240); padding: 0px; }\n"
            "QToolButton:disabled { background-color: rgba(240,240,240,200); }\n"
            "QListView { background: transparent; border: none; }\n"
            "QPushButton:focus, QToolButton:focus, QComboBox:focus, QListView:focus { border: 2px solid rgb(28, 182, 240); }\n"
            "QScrollBar:vertical { width: 15px; background: rgb(236, 236, 236); border: none; margin: 0px; }\n"
            "QScrollBar::handle:vertical { background: rgb(230, 230, 230); min-height: 30px; }\n"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 20px; background: transparent; }\n"
            "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { width: 0px; height: 0px;"
            " background: transparent; }\n"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));

        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 0, 1, 1);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->addItem(new QSpacerItem(6, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setSpacing(0);

        // Create panel
        create_panel = new QWidget(form);
        create_panel->setObjectName(QString::fromUtf8("create_panel"));
        create_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        create_panel->setMinimumSize(QSize(0, 180));
        create_panel->setMaximumSize(QSize(16777215, 180));
        horizontalLayout_16 = new QHBoxLayout(create_panel);
        horizontalLayout_16->setObjectName(QString::fromUtf8("horizontalLayout_16"));
        // The heading and tiles of the create panel start at the same left edge as the other panels'.
        horizontalLayout_16->setContentsMargins(0, horizontalLayout_16->contentsMargins().top(), 0,
                                                horizontalLayout_16->contentsMargins().bottom());
        createColumn = new QVBoxLayout();
        createRuleRow = new QHBoxLayout();
        line_6 = Rule(create_panel, "line_6");
        line_6->setMinimumWidth(246);
        line_2 = Rule(create_panel, "line_2");
        line_2->setMinimumWidth(220);
        line_2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        createRuleRow->addWidget(line_6);
        createRuleRow->addWidget(line_2);
        createColumn->addLayout(createRuleRow);
        create_label = Label(create_panel, "create_label", HEADING_STYLE);
        createColumn->addWidget(create_label);
        gridLayout_4 = new QGridLayout();
        gridLayout_4->setObjectName(QString::fromUtf8("gridLayout_4"));
        gridLayout_4->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 0, 1, 1);
        new_photo_project_button = ProjectButton(create_panel, "new_photo_project_button", ":/images/db_photo.png");
        gridLayout_4->addWidget(new_photo_project_button, 1, 0, 1, 1);
        gridLayout_4->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 1, 1, 1);
        new_scan_project_button = ProjectButton(create_panel, "new_scan_project_button", ":/images/db_scan.png");
        gridLayout_4->addWidget(new_scan_project_button, 1, 2, 1, 1);
        gridLayout_4->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 3, 1, 1);
        new_artec_project_button = ProjectButton(create_panel, "new_artec_project_button", nullptr);
        gridLayout_4->addWidget(new_artec_project_button, 1, 4, 1, 1);
        gridLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 5, 1, 1);
        gridLayout_4->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0, 1, 1);
        label_8 = Label(create_panel, "label_8", CAPTION_STYLE);
        label_8->setAlignment(Qt::AlignCenter);
        gridLayout_4->addWidget(label_8, 3, 0, 1, 1);
        label_5 = Label(create_panel, "label_5", CAPTION_STYLE);
        label_5->setAlignment(Qt::AlignCenter);
        gridLayout_4->addWidget(label_5, 3, 2, 1, 1);
        label_6 = Label(create_panel, "label_6", CAPTION_STYLE);
        label_6->setAlignment(Qt::AlignCenter);
        gridLayout_4->addWidget(label_6, 3, 4, 1, 1);
        createColumn->addLayout(gridLayout_4);
        horizontalLayout_16->addLayout(createColumn);
        verticalLayout->addWidget(create_panel);

        // Splitter
        splitter = new QSplitter(form);
        splitter->setObjectName(QString::fromUtf8("splitter"));
        splitter->setOrientation(Qt::Vertical);
        splitter->setHandleWidth(10);
        splitter->setChildrenCollapsible(false);
        splitter->setFrameShape(QFrame::NoFrame);
        splitter->setAutoFillBackground(false);

        localwidget = new QWidget(splitter);
        localwidget->setObjectName(QString::fromUtf8("localwidget"));
        localwidget->setMinimumHeight(190);
        auto* localLayout = new QVBoxLayout(localwidget);
        localLayout->setContentsMargins(0, 0, 0, 0);
        line_3 = Rule(localwidget, "line_3");
        localLayout->addWidget(line_3);
        open_label = Label(localwidget, "open_label", HEADING_STYLE);
        localLayout->addWidget(open_label);
        auto* localRow = new QHBoxLayout();
        auto* browseColumn = new QVBoxLayout();
        browse_button = ProjectButton(localwidget, "browse_button", ":/images/hdd_highlight.png");
        browse_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        browseColumn->addWidget(browse_button);
        label_2 = Label(localwidget, "label_2", CAPTION_STYLE);
        label_2->setAlignment(Qt::AlignCenter);
        browseColumn->addWidget(label_2);
        browseColumn->addStretch(1);
        localRow->addLayout(browseColumn);
        recentFilesListView = new QListView(localwidget);
        recentFilesListView->setObjectName(QString::fromUtf8("recentFilesListView"));
        recentFilesListView->setMinimumSize(QSize(0, 0));
        ListSettings(recentFilesListView);
        recentFilesListView->setDragDropMode(QAbstractItemView::DragDrop);
        localRow->addWidget(recentFilesListView);
        localLayout->addLayout(localRow);
        splitter->addWidget(localwidget);

        remotewidget = new QWidget(splitter);
        remotewidget->setObjectName(QString::fromUtf8("remotewidget"));
        remotewidget->setMinimumHeight(240);
        auto* remoteLayout = new QVBoxLayout(remotewidget);
        remoteLayout->setContentsMargins(0, 0, 0, 0);
        line_4 = Rule(remotewidget, "line_4");
        remoteLayout->addWidget(line_4);
        auto* header = new QHBoxLayout();
        label_nimbra = Label(remotewidget, "label_nimbra", HEADING_STYLE);
        label_nimbra->setTextFormat(Qt::RichText);
        label_nimbra->setOpenExternalLinks(true);
        label_nimbra->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                              Qt::LinksAccessibleByKeyboard);
        header->addWidget(label_nimbra);
        refresh_button = new QToolButton(remotewidget);
        refresh_button->setObjectName(QString::fromUtf8("refresh_button"));
        refresh_button->setAutoRaise(true);
        refresh_button->setIcon(QIcon(QString::fromUtf8(":/images/db_refresh.png")));
        refresh_button->setIconSize(QSize(24, 24));
        refresh_button->setStyleSheet(QString::fromUtf8(
            "QToolButton:hover, QToolButton:selected, QToolButton:pressed { border: none;"
            " background-color: rgb(230, 230, 230); }"));
        header->addWidget(refresh_button);
        remoteSpinner = new QLabel(remotewidget);
        remoteSpinner->setObjectName(QString::fromUtf8("remoteSpinner"));
        remoteSpinner->setPixmap(QPixmap(QString::fromUtf8(":/images/loader-24x24.gif")));
        header->addWidget(remoteSpinner);
        sort_type_combobox = new QComboBox(remotewidget);
        sort_type_combobox->setObjectName(QString::fromUtf8("sort_type_combobox"));
        sort_type_combobox->setMinimumWidth(70);
        sort_type_combobox->setMaximumWidth(130);
        sort_type_combobox->setMaxCount(3);
        sort_type_combobox->setMaxVisibleItems(3);
        sort_type_combobox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        sort_type_combobox->addItem(QString());
        sort_type_combobox->addItem(QString());
        sort_type_combobox->addItem(QString());
        header->addWidget(sort_type_combobox);
        sort_direction_combobox = new QComboBox(remotewidget);
        sort_direction_combobox->setObjectName(QString::fromUtf8("sort_direction_combobox"));
        sort_direction_combobox->setMinimumWidth(110);
        sort_direction_combobox->setMaximumWidth(130);
        sort_direction_combobox->setMaxCount(2);
        sort_direction_combobox->setMaxVisibleItems(2);
        sort_direction_combobox->addItem(QString());
        sort_direction_combobox->addItem(QString());
        header->addWidget(sort_direction_combobox);
        header->addStretch(1);
        remoteLayout->addLayout(header);
        auto* remoteRow = new QHBoxLayout();
        auto* driveColumn = new QVBoxLayout();
        nimbradrive_button = ProjectButton(remotewidget, "nimbradrive_button", ":/images/cloud_highlight.png");
        driveColumn->addWidget(nimbradrive_button);
        label_3 = Label(remotewidget, "label_3", CAPTION_STYLE);
        label_3->setAlignment(Qt::AlignCenter);
        driveColumn->addWidget(label_3);
        driveColumn->addStretch(1);
        remoteRow->addLayout(driveColumn);
        remoteFilesListView = new QListView(remotewidget);
        remoteFilesListView->setObjectName(QString::fromUtf8("remoteFilesListView"));
        ListSettings(remoteFilesListView);
        remoteFilesListView->setDragDropMode(QAbstractItemView::NoDragDrop);
        remoteFilesListView->setMovement(QListView::Static);
        remoteFilesListView->setResizeMode(QListView::Adjust);
        remoteFilesListView->setSpacing(0);
        remoteFilesListView->setTabKeyNavigation(true);
        QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
        expanding.setVerticalStretch(1);
        remoteFilesListView->setSizePolicy(expanding);
        remoteRow->addWidget(remoteFilesListView);
        remoteLayout->addLayout(remoteRow);
        auto* footer = new QHBoxLayout();
        line = Rule(remotewidget, "line");
        line->setMinimumWidth(200);
        footer->addWidget(line);
        storage_label = Label(remotewidget, "storage_label", nullptr);
        footer->addWidget(storage_label);
        storage_value_label = Label(remotewidget, "storage_value_label", nullptr);
        footer->addWidget(storage_value_label);
        label = Label(remotewidget, "label", nullptr);
        label->setPixmap(QPixmap(QString::fromUtf8(":/images/separator.png")));
        footer->addWidget(label);
        empty_trash_button = new QToolButton(remotewidget);
        empty_trash_button->setObjectName(QString::fromUtf8("empty_trash_button"));
        empty_trash_button->setIcon(QIcon(QString::fromUtf8(":/images/db_trash.png")));
        empty_trash_button->setIconSize(QSize(16, 16));
        empty_trash_button->setEnabled(false);
        footer->addWidget(empty_trash_button);
        remoteLayout->addLayout(footer);
        splitter->addWidget(remotewidget);
        verticalLayout->addWidget(splitter);

        horizontalLayout->addLayout(verticalLayout);
        horizontalLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        gridLayout->addLayout(horizontalLayout, 1, 0, 1, 1);
        gridLayout->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0, 1, 1);

        retranslateUi(form);
        sort_type_combobox->setCurrentIndex(0);
        sort_direction_combobox->setCurrentIndex(1);
        QMetaObject::connectSlotsByName(form);
    }

    void retranslateUi(QWidget* form)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("DashboardWidget", text, nullptr); };
        form->setWindowTitle(tr("Form"));
        create_label->setText(tr("Create 3D"));
        new_artec_project_button->setText(tr("Handheld Scans"));
        label_8->setText(tr("Photos"));
        label_5->setText(tr("Scans"));
        label_6->setText(tr("Artec"));
        open_label->setText(tr("My Computer"));
        browse_button->setToolTip(tr("Browse for model"));
        label_2->setText(tr("Load a model"));
        label_nimbra->setText(tr("My Cloud Drive"));
        refresh_button->setText(tr("..."));
        refresh_button->setToolTip(tr("Refresh Nimbra projects"));
        sort_type_combobox->setItemText(0, tr("Date"));
        sort_type_combobox->setItemText(1, tr("Name"));
        sort_type_combobox->setItemText(2, tr("Size"));
        sort_direction_combobox->setItemText(0, tr("Ascending"));
        sort_direction_combobox->setItemText(1, tr("Descending"));
        storage_label->setText(tr("Available storage: "));
        storage_value_label->setText(tr("... / ..."));
        empty_trash_button->setText(tr("..."));
        empty_trash_button->setToolTip(tr("Empty trash on storage server"));
    }
};
