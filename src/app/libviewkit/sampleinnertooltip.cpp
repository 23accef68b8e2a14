#include "sampleinnertooltip.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

class Ui_SampleInnerTooltip
{
public:
    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_text = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label_picture = nullptr;

    void setupUi(QWidget* w)
    {
        if (w->objectName().isEmpty())
            w->setObjectName(QStringLiteral("SampleInnerTooltip"));
        w->resize(400, 300);
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        policy.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
        w->setSizePolicy(policy);
        w->setMinimumSize(400, 250);
        w->setMaximumSize(1028, 834);
        w->setContextMenuPolicy(Qt::NoContextMenu);
        w->setAutoFillBackground(false);
        w->setStyleSheet(QStringLiteral(
            "QLabel { font-family:'Arial'; font-size:12px; color:rgb(96,96,96); }"
            "QLineEdit { font: 12px 'Arial'; color: rgb(64,64,64); }"
            "QPushButton { background-color: rgba(255, 255, 255, 230); border: 0px; height: 38px; font: 16px 'Arial'; }"
            "QPushButton:hover { background-color: rgba(149, 196, 228, 255); }"
            "QPushButton:pressed { background-color: rgba(0, 113, 188, 230); }"
            "QMenu { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #aca9a6, stop:1 #8d8b8a); "
            "color: #ffffff; border: 0px; font-size: 12px; }"
            "QMenu::item { padding: 3px 3px 3px 30px; border: 3px solid transparent; spacing: 20px; }"
            "QMenu::item:disabled { color: rgb(196, 196, 196); }"
            "QMenu::item:selected { background: rgba(100, 100, 100, 150); }"
            "QComboBox { border: 1px solid gray; border-radius: 2px; padding: 0px 4px 0px 4px; background: transparent; "
            "font-family: 'Arial'; font-size: 12px; font-style: normal; color: rgb(81, 138, 155); }"
            "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center left; width: 10px; "
            "border-width: 0px; padding-left: 2px; }"
            "QComboBox::down-arrow { image: url(:/images/down_arrow.png); }"
            "QComboBox::down-arrow:on { top: 1px; left: 1px; }"
            "QComboBox QAbstractItemView { border: 1px solid gray; font-family: 'Arial'; font-size: 12px; "
            "font-style: normal; padding: 10px 0px 10px 0px; background-color: white; color: rgb(96,96,96); "
            "selection-color: rgb(81, 138, 155); selection-background-color: transparent; }"
            "QLineEdit { border: 1px solid gray; }"));
        gridLayout = new QGridLayout(w);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(11, 11, 11, 11);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(6);
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
        verticalLayout->setContentsMargins(-1, -1, -1, 0);
        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(6);
        label_text = new QLabel(w);
        label_text->setObjectName(QStringLiteral("label_text"));
        QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
        expanding.setHeightForWidth(label_text->sizePolicy().hasHeightForWidth());
        label_text->setSizePolicy(expanding);
        label_text->setTextFormat(Qt::AutoText);
        label_text->setWordWrap(true);
        horizontalLayout_2->addWidget(label_text);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);
        horizontalLayout_2->setStretch(0, 1);
        verticalLayout->addLayout(horizontalLayout_2);
        verticalLayout_2 = new QVBoxLayout;
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(6);
        verticalLayout_2->setSizeConstraint(QLayout::SetFixedSize);
        verticalLayout_2->setContentsMargins(-1, 10, -1, -1);
        label_picture = new QLabel(w);
        label_picture->setObjectName(QStringLiteral("label_picture"));
        label_picture->setPixmap(QPixmap(QStringLiteral(":/images/sample.png")));
        label_picture->setScaledContents(true);
        verticalLayout_2->addWidget(label_picture);
        verticalLayout->addLayout(verticalLayout_2);
        gridLayout->addLayout(verticalLayout, 0, 0, 1, 1);
        retranslateUi(w);
        QMetaObject::connectSlotsByName(w);
    }

    void retranslateUi(QWidget* w)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("SampleInnerTooltip", text); };
        w->setWindowTitle(tr("Sample Inner Tooltip"));
        label_text->setText(tr("<html><head/><body><p>This is the advanced part of the tooltip! <br /><br /><b>Here "
                               "is a sample image:</b></p></body></html>"));
        label_picture->setText(QString());
    }
};

SampleInnerTooltip::SampleInnerTooltip(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()), ui(new Ui_SampleInnerTooltip)
{
    ui->setupUi(this);
}

SampleInnerTooltip::~SampleInnerTooltip()
{
    delete ui;
}

void SampleInnerTooltip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void SampleInnerTooltip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.end();
}

VIEWKIT_NAMESPACE_END
