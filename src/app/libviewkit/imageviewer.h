#pragma once
// A modal viewer of one photo of a list: fit, original size, zoom steps and navigation, the
// scaled picture computed on the global thread pool.

#include "dialogex.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QReadWriteLock>
#include <QString>

class QLabel;
class QScrollBar;

VIEWKIT_NAMESPACE_BEGIN

class ImageViewerToolBar;
class Ui_ImageViewer;

class ImageViewer : public DialogEx
{
    Q_OBJECT
public:
    enum EImageViewerAction
    {
        EImageViewerAction_FitToView = 0,
        EImageViewerAction_OriginalSize = 1,
        EImageViewerAction_ZoomIn = 2,
        EImageViewerAction_ZoomOut = 3,
        EImageViewerAction_None = 4
    };

    explicit ImageViewer(QWidget* parent = nullptr, bool frameless = false);
    ~ImageViewer() override;

    void SetImage(const QList<QString>& paths, int index);
    void SetImage(const QString& path);
    void OnCurrentImageSet();
    QString GetCurrentImagePath() const;
    QString GetElidedImageName() const;
    double GetMinScale() const;
    double GetMaxScale() const;
    double GetScale(EImageViewerAction action);
    double ValidateScale(double factor);
    void ScaleImage(double factor);
    void DoBackgroundScaling();
    void ScaleImageInBackground(double factor);
    void AdjustScrollBar(QScrollBar* bar, double factor);
    void ShowImage();
    void SetToolBarPosition();
    void ShowHideToolBar();

    double CurrentScale() const;
    bool IsScaling() const;
    int CurrentIndex() const { return mCurrentIndex; }
    ImageViewerToolBar* ToolBar() const { return mToolBar; }
    QLabel* PictureLabel() const;

signals:
    void ImageScaled(double factor);

public slots:
    void on_close_button_clicked();

private slots:
    void OnFitToView();
    void OnOriginalSize();
    void OnZoomIn();
    void OnZoomOut();
    void OnPrevImage();
    void OnNextImage();
    void OnKeyReleased(Qt::Key key);
    void OnImageScaled(double factor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Step(int delta);
    void ShowUnreadable();

    Ui_ImageViewer* ui;
    double mCurrentScale = 1.0;
    double mPendingFactor = 0;
    QImage mImage;
    QImage mScaledImage;
    mutable QReadWriteLock mLock;
    bool mScaling = false;
    EImageViewerAction mLastAction = EImageViewerAction_FitToView;
    QSize mMaxSize = QSize(-1, -1);
    QSize mMinSize = QSize(-1, -1);
    double mMaxScale = 10.0;
    double mMinScale = 0.1;
    QString mImagePath;
    QList<QString> mImagePaths;
    int mCurrentIndex = 0;
    ImageViewerToolBar* mToolBar = nullptr;
    QFuture<void> mRun;
};

class ImageViewerCreatorPrivate
{
public:
    virtual ~ImageViewerCreatorPrivate() = default;
    ImageViewer* viewer = nullptr;
};

class ImageViewerCreator : public QObject
{
public:
    explicit ImageViewerCreator(QWidget* parent);
    ~ImageViewerCreator() override;

    void Initialize();
    ImageViewer* CreateImageViewer(bool frameless);
    void SetImage(const QString& path);
    void SetImage(const QList<QString>& paths, int index);

protected:
    ImageViewerCreator(ImageViewerCreatorPrivate& d, QWidget* parent);

private:
    ImageViewerCreatorPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
