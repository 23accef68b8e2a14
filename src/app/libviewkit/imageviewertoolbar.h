#pragma once
// The viewer's floating bar: previous, next, fit, original size, zoom in and zoom out.

#include "viewkitdefs.h"

#include <QFrame>

class QToolButton;

VIEWKIT_NAMESPACE_BEGIN

class Ui_ImageViewerToolBar;

class ImageViewerToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit ImageViewerToolBar(QWidget* parent = nullptr);
    ~ImageViewerToolBar() override;

    void EnableZoomInButton(bool enable);
    bool IsZoomInButtonEnabled() const;
    void EnableZoomOutButton(bool enable);
    bool IsZoomOutButtonEnabled() const;
    void EnablePrevImageButton(bool enable);
    bool IsPrevImageButtonEnabled() const;
    void EnableNextImageButton(bool enable);
    bool IsNextImageButtonEnabled() const;

signals:
    void FitToView();
    void OriginalSize();
    void ZoomIn();
    void ZoomOut();
    void PrevImage();
    void NextImage();
    void KeyReleased(Qt::Key key);

public slots:
    void on_zoom_in_button_clicked();
    void on_zoom_out_button_clicked();
    void on_original_size_button_clicked();
    void on_fit_to_view_button_clicked();
    void on_prev_button_clicked();
    void on_next_button_clicked();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    Ui_ImageViewerToolBar* ui;
};

VIEWKIT_NAMESPACE_END
