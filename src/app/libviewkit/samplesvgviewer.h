#pragma once
// A sample dialog that shows an SVG drawing rendered into a picture, with zoom and a file dialog.

#include "viewkitdefs.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QScrollArea;
class QScrollBar;
class QSvgRenderer;

VIEWKIT_NAMESPACE_BEGIN

class SampleSvgViewerPrivate
{
public:
    virtual ~SampleSvgViewerPrivate() = default;
    QSvgRenderer* renderer = nullptr;
    QScrollArea* scrollArea = nullptr;
    QLabel* label = nullptr;
    QString currentFile;
    QSize renderedSize = QSize(-1, -1);
};

class SampleSvgViewer : public QDialog
{
    Q_OBJECT
public:
    explicit SampleSvgViewer(QWidget* parent = nullptr);
    SampleSvgViewer(SampleSvgViewerPrivate& d, QWidget* parent);
    ~SampleSvgViewer() override;

    void Initialize();
    void SetImage(const QString& file, const QSize& size);
    void ScaleImage(double factor);
    void AdjustScrollBar(QScrollBar* bar, double factor);
    // A null picture when the size is not positive or above the decoding cap.
    QImage RenderSvgToImage(const QSize& size);
    void SetImageLabel(QImage image);
    void OnKeyReleased(Qt::Key key);
    QLabel* PictureLabel() const;
    QScrollArea* ScrollArea() const;
    QString CurrentFile() const;
    QSize RenderedSize() const;

public slots:
    void OnOpenSvgFile();
    void OnZoomIn();
    void OnZoomOut();
    void OnRepaintNeeded();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    SampleSvgViewerPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
