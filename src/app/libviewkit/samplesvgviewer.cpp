#include "samplesvgviewer.h"

#include "imagedecodelimits.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

SampleSvgViewer::SampleSvgViewer(QWidget* parent) : QDialog(parent, Qt::WindowFlags()), d_ptr(new SampleSvgViewerPrivate)
{
    Initialize();
}

SampleSvgViewer::SampleSvgViewer(SampleSvgViewerPrivate& d, QWidget* parent)
    : QDialog(parent, Qt::WindowFlags()), d_ptr(&d)
{
    Initialize();
}

SampleSvgViewer::~SampleSvgViewer()
{
    delete d_ptr;
}

void SampleSvgViewer::Initialize()
{
    auto* layout = new QVBoxLayout(this);
    d_ptr->scrollArea = new QScrollArea;
    d_ptr->scrollArea->setBackgroundRole(QPalette::Dark);
    d_ptr->label = new QLabel;
    d_ptr->label->setBackgroundRole(QPalette::Base);
    d_ptr->label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    d_ptr->label->setScaledContents(true);
    d_ptr->scrollArea->setWidget(d_ptr->label);
    layout->addWidget(d_ptr->scrollArea);
    adjustSize();
}

QLabel* SampleSvgViewer::PictureLabel() const { return d_ptr->label; }
QScrollArea* SampleSvgViewer::ScrollArea() const { return d_ptr->scrollArea; }
QString SampleSvgViewer::CurrentFile() const { return d_ptr->currentFile; }
QSize SampleSvgViewer::RenderedSize() const { return d_ptr->renderedSize; }

void SampleSvgViewer::SetImage(const QString& file, const QSize& size)
{
    if (!d_ptr->renderer) {
        d_ptr->renderer = new QSvgRenderer(this);
        connect(d_ptr->renderer, &QSvgRenderer::repaintNeeded, this, &SampleSvgViewer::OnRepaintNeeded);
    }
    if (file != d_ptr->currentFile) {
        d_ptr->currentFile = file;
        if (!d_ptr->renderer->load(file) || !d_ptr->renderer->isValid() || d_ptr->renderer->animated())
            return;
    } else if (!d_ptr->renderer->isValid()) {
        return;
    }
    const QImage image = RenderSvgToImage(size);
    if (!image.isNull())
        SetImageLabel(image);
}

QImage SampleSvgViewer::RenderSvgToImage(const QSize& size)
{
    if (!d_ptr->renderer)
        return QImage();
    const QSize target = size == QSize(-1, -1) ? d_ptr->renderer->defaultSize() : size;
    // The drawing decides its default size and the zoom multiplies it: keep both under the cap.
    if (target.isEmpty() || qint64(target.width()) * target.height() > ImageDecodeLimits::MaxPixels())
        return QImage();
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    d_ptr->renderer->render(&painter);
    painter.end();
    d_ptr->renderedSize = target;
    return image;
}

void SampleSvgViewer::SetImageLabel(QImage image)
{
    const QPixmap pixmap = QPixmap::fromImage(image);
    d_ptr->label->setPixmap(pixmap);
    d_ptr->label->resize(pixmap.size());
}

void SampleSvgViewer::ScaleImage(double factor)
{
    const QPixmap* shown = d_ptr->label->pixmap();
    if (!shown || shown->isNull())
        return; // nothing shown yet: nothing to zoom
    const QSize size(qRound(shown->width() * factor), qRound(shown->height() * factor));
    SetImage(d_ptr->currentFile, size);
    AdjustScrollBar(d_ptr->scrollArea->horizontalScrollBar(), factor);
    AdjustScrollBar(d_ptr->scrollArea->verticalScrollBar(), factor);
}

void SampleSvgViewer::AdjustScrollBar(QScrollBar* bar, double factor)
{
    if (bar)
        bar->setValue(int(factor * bar->value() + (factor - 1) * bar->pageStep() / 2));
}

void SampleSvgViewer::OnKeyReleased(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: ScaleImage(1.2); break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: ScaleImage(0.8); break;
    case Qt::Key_O: OnOpenSvgFile(); break;
    default: break;
    }
}

void SampleSvgViewer::keyReleaseEvent(QKeyEvent* event)
{
    OnKeyReleased(Qt::Key(event->key()));
    QWidget::keyReleaseEvent(event);
}

void SampleSvgViewer::OnZoomIn() { ScaleImage(1.2); }
void SampleSvgViewer::OnZoomOut() { ScaleImage(0.8); }

void SampleSvgViewer::OnOpenSvgFile()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Open an SVG file"),
                                                      QDir(d_ptr->currentFile).absolutePath(),
                                                      tr("SVG files (*.svg *.svgz)"));
    if (file.isEmpty())
        return;
    d_ptr->renderedSize = QSize(-1, -1);
    SetImage(file, QSize(-1, -1));
}

void SampleSvgViewer::OnRepaintNeeded()
{
    const QImage image = RenderSvgToImage(d_ptr->renderedSize);
    if (!image.isNull())
        SetImageLabel(image);
}

VIEWKIT_NAMESPACE_END
