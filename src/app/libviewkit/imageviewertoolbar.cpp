#include "imageviewertoolbar.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

VIEWKIT_NAMESPACE_BEGIN

class Ui_ImageViewerToolBar
{
public:
    QGridLayout* gridLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QToolButton* prev_button = nullptr;
    QToolButton* next_button = nullptr;
    QToolButton* fit_to_view_button = nullptr;
    QToolButton* original_size_button = nullptr;
    QToolButton* zoom_in_button = nullptr;
    QToolButton* zoom_out_button = nullptr;

    void setupUi(QFrame* frame)
    {
        if (frame->objectName().isEmpty())
            frame->setObjectName(QStringLiteral("ImageViewerToolBar"));
        frame->resize(146, 28);
        frame->setMinimumSize(0, 28);
        frame->setAutoFillBackground(false);
        frame->setStyleSheet(QStringLiteral(
            "QFrame { font-family: 'Arial'; font-size: 12px; }"
            "QWidget#ImageViewerToolBar { background-color: white; border: 1px solid rgb(128, 128, 128); }"
            "QToolButton { border: 0px solid rgb(160, 160, 160); color: rgb(0, 113, 188); background-color: "
            "rgb(240, 240, 240); }"
            "QToolButton:hover { border: 1px solid rgb(192, 192, 192); color: white; background-color: "
            "rgba(0, 113, 188, 77); }"
            "QToolButton:focus:pressed { border: 1px solid rgb(192, 192, 192); background-color: rgb(28,182, 240); "
            "color: white; padding: 0px; }"
            "QToolButton:checked { border: 1px solid rgb(192, 192, 192); background-color: rgb(28,182, 240); "
            "color: white; padding: 0px; }"
            "QToolButton:disabled { background-color: rgba(220,220,220,220); padding: 0px; }"));
        gridLayout = new QGridLayout(frame);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        auto make = [&](QToolButton*& button, const char* name) {
            button = new QToolButton(frame);
            button->setObjectName(QLatin1String(name));
            button->setMinimumSize(24, 24);
            horizontalLayout->addWidget(button);
        };
        make(prev_button, "prev_button");
        make(next_button, "next_button");
        make(fit_to_view_button, "fit_to_view_button");
        make(original_size_button, "original_size_button");
        make(zoom_in_button, "zoom_in_button");
        make(zoom_out_button, "zoom_out_button");
        gridLayout->addLayout(horizontalLayout, 0, 0, 1, 1);
        retranslateUi(frame);
        QMetaObject::connectSlotsByName(frame);
    }

    void retranslateUi(QFrame* frame)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("ImageViewerToolBar", text); };
        frame->setWindowTitle(tr("Image Viewer Tool Bar"));
        prev_button->setText(tr("<"));
        prev_button->setToolTip(tr("<html><head/><body><p>Previous image<br/>Shortcut: &lt;</p></body></html>"));
        next_button->setText(tr(">"));
        next_button->setToolTip(tr("<html><head/><body><p>Next image<br/>Shortcut: &gt;</p></body></html>"));
        fit_to_view_button->setText(tr("F"));
        fit_to_view_button->setToolTip(
            tr("<html><head/><body><p>Fit in the image<br/>Shortcut: F</p></body></html>"));
        original_size_button->setText(tr("O"));
        original_size_button->setToolTip(
            tr("<html><head/><body><p>Show image in its original size<br />Shortcut: O</p></body></html>"));
        zoom_in_button->setText(tr("+"));
        zoom_in_button->setToolTip(tr("<html><head/><body><p>Zoom in<br />Shortcut: +</p></body></html>"));
        zoom_out_button->setText(tr("-"));
        zoom_out_button->setToolTip(tr("<html><head/><body><p>Zoom Out<br />Shortcut: -</p></body></html>"));
    }
};

ImageViewerToolBar::ImageViewerToolBar(QWidget* parent) : QFrame(parent, Qt::WindowFlags()), ui(new Ui_ImageViewerToolBar)
{
    ui->setupUi(this);
}

ImageViewerToolBar::~ImageViewerToolBar()
{
    delete ui;
}

void ImageViewerToolBar::EnableZoomInButton(bool enable) { ui->zoom_in_button->setEnabled(enable); }
bool ImageViewerToolBar::IsZoomInButtonEnabled() const { return ui->zoom_in_button->isEnabled(); }
void ImageViewerToolBar::EnableZoomOutButton(bool enable) { ui->zoom_out_button->setEnabled(enable); }
bool ImageViewerToolBar::IsZoomOutButtonEnabled() const { return ui->zoom_out_button->isEnabled(); }
void ImageViewerToolBar::EnablePrevImageButton(bool enable) { ui->prev_button->setEnabled(enable); }
bool ImageViewerToolBar::IsPrevImageButtonEnabled() const { return ui->prev_button->isEnabled(); }
void ImageViewerToolBar::EnableNextImageButton(bool enable) { ui->next_button->setEnabled(enable); }
bool ImageViewerToolBar::IsNextImageButtonEnabled() const { return ui->next_button->isEnabled(); }

void ImageViewerToolBar::on_zoom_in_button_clicked() { emit ZoomIn(); }
void ImageViewerToolBar::on_zoom_out_button_clicked() { emit ZoomOut(); }
void ImageViewerToolBar::on_original_size_button_clicked() { emit OriginalSize(); }
void ImageViewerToolBar::on_fit_to_view_button_clicked() { emit FitToView(); }
void ImageViewerToolBar::on_prev_button_clicked() { emit PrevImage(); }
void ImageViewerToolBar::on_next_button_clicked() { emit NextImage(); }

void ImageViewerToolBar::keyReleaseEvent(QKeyEvent* event)
{
    emit KeyReleased(Qt::Key(event->key()));
}

VIEWKIT_NAMESPACE_END
