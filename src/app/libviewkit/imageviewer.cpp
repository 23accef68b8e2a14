#include "imageviewer.h"

#include "app/libuiresources/Strings.h"
#include "common/Math.h"
#include "imagedecodelimits.h"
#include "imageviewertoolbar.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Dorimund::Common::Math;
namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;

const char* const SCROLL_STYLE =
    "QScrollArea { background-color: white; border: 0px solid rgb(220, 220, 220); }"
    "QLabel#image_label { background-color: white; border: 0px solid rgb(180, 180, 180); }"
    "QScrollBar:vertical { border: 0px solid rgb(192, 192, 192); background: rgb(250, 250, 250); width: 20px; "
    "margin: 0px 0 0px 0; }"
    "QScrollBar:horizontal { border: 0px solid rgb(192, 192, 192); background: rgb(250, 250, 250); height: 20px; "
    "margin: 0px 0 0px 0; }"
    "QScrollBar::handle:vertical { background: rgb(235, 235, 235); min-height: 30px; }"
    "QScrollBar::handle:horizontal { background: rgb(235, 235, 235); min-width: 30px; }"
    "QScrollBar::add-line:vertical { border: 0px solid grey; background: transparent; height: 0px; "
    "subcontrol-position: bottom; subcontrol-origin: margin; }"
    "QScrollBar::add-line:horizontal { border: 0px solid grey; background: transparent; width: 0px; "
    "subcontrol-position: right; subcontrol-origin: margin; }"
    "QScrollBar::sub-line:vertical { border: 0px solid grey; background: transparent; height: 0px; "
    "subcontrol-position: top; subcontrol-origin: margin; }"
    "QScrollBar::sub-line:horizontal { border: 0px solid grey; background: transparent; width: 0px; "
    "subcontrol-position: left; subcontrol-origin: margin; }"
    "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical, QScrollBar::up-arrow:horizontal, "
    "QScrollBar::down-arrow:horizontal { border: 0px solid grey; width: 0px; height: 0px; background: "
    "transparent; color: transparent; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

const char* const CLOSE_STYLE =
    "QToolButton { background-image: url(:/images/sys_close_18.png); background-repeat: no-repeat; "
    "background-position: center; background-color: transparent; border-radius: 0px; }"
    "QToolButton:hover { background-image: url(:/images/sys_close_hover_18.png); background-repeat: no-repeat; "
    "background-position: center; background-color: rgb(224, 67, 67); border: 0px solid transparent; }";

} // namespace

class Ui_ImageViewer
{
public:
    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QLabel* image_name_label = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QToolButton* close_button = nullptr;
    QScrollArea* scrollArea = nullptr;
    QLabel* image_label = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("ImageViewer"));
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->resize(1000, 700);
        dialog->setAutoFillBackground(false);
        dialog->setModal(true);
        dialog->setStyleSheet(QStringLiteral(
            "QWidget { font-family: 'Arial'; font-size: 12px; }"
            "QDialog#ImageViewer { background-color: rgb(240, 240, 240); border: 1px solid rgb(180, 180, 180); }"
            "QLabel { color: gray; }"));
        gridLayout = new QGridLayout(dialog);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(6);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(1, 1, 1, 1);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(-1, 0, -1, 0);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        image_name_label = new QLabel(dialog);
        image_name_label->setObjectName(QStringLiteral("image_name_label"));
        image_name_label->setMinimumSize(100, 0);
        image_name_label->setContextMenuPolicy(Qt::NoContextMenu);
        image_name_label->setAcceptDrops(false);
        image_name_label->setTextInteractionFlags(Qt::NoTextInteraction);
        horizontalLayout->addWidget(image_name_label);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_2);
        close_button = new QToolButton(dialog);
        close_button->setObjectName(QStringLiteral("close_button"));
        close_button->setFixedSize(20, 20);
        close_button->setStyleSheet(QLatin1String(CLOSE_STYLE));
        horizontalLayout->addWidget(close_button);
        verticalLayout->addLayout(horizontalLayout);
        scrollArea = new QScrollArea(dialog);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scrollArea->setWidgetResizable(false);
        scrollArea->setAlignment(Qt::AlignCenter);
        scrollArea->setStyleSheet(QLatin1String(SCROLL_STYLE));
        image_label = new QLabel;
        image_label->setObjectName(QStringLiteral("image_label"));
        image_label->setGeometry(219, 168, 541, 321);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        policy.setHeightForWidth(image_label->sizePolicy().hasHeightForWidth());
        image_label->setSizePolicy(policy);
        image_label->setContextMenuPolicy(Qt::NoContextMenu);
        image_label->setScaledContents(false);
        image_label->setAlignment(Qt::AlignCenter);
        scrollArea->setWidget(image_label);
        verticalLayout->addWidget(scrollArea);
        gridLayout->addLayout(verticalLayout, 0, 0, 1, 1);
        dialog->setWindowTitle(QCoreApplication::translate("ImageViewer", "Image Viewer"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

ImageViewer::ImageViewer(QWidget* parent, bool frameless) : DialogEx(parent, frameless), ui(new Ui_ImageViewer)
{
    ui->setupUi(this);
    connect(this, &ImageViewer::ImageScaled, this, &ImageViewer::OnImageScaled);
    ui->image_name_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->image_name_label->installEventFilter(this);
    SetMoveBarHeight(ui->image_name_label->height());
    EnableMouseTracking(true);
    mToolBar = new ImageViewerToolBar(this);
    connect(mToolBar, &ImageViewerToolBar::ZoomIn, this, &ImageViewer::OnZoomIn);
    connect(mToolBar, &ImageViewerToolBar::ZoomOut, this, &ImageViewer::OnZoomOut);
    connect(mToolBar, &ImageViewerToolBar::OriginalSize, this, &ImageViewer::OnOriginalSize);
    connect(mToolBar, &ImageViewerToolBar::FitToView, this, &ImageViewer::OnFitToView);
    connect(mToolBar, &ImageViewerToolBar::PrevImage, this, &ImageViewer::OnPrevImage);
    connect(mToolBar, &ImageViewerToolBar::NextImage, this, &ImageViewer::OnNextImage);
    connect(mToolBar, &ImageViewerToolBar::KeyReleased, this, &ImageViewer::OnKeyReleased);
    mToolBar->show();
}

ImageViewer::~ImageViewer()
{
    // A run in flight refers to this viewer; let it end first.
    mRun.waitForFinished();
    delete ui;
}

QLabel* ImageViewer::PictureLabel() const { return ui->image_label; }

double ImageViewer::CurrentScale() const
{
    QReadLocker lock(&mLock);
    return mCurrentScale;
}

bool ImageViewer::IsScaling() const
{
    QReadLocker lock(&mLock);
    return mScaling;
}

void ImageViewer::SetImage(const QList<QString>& paths, int index)
{
    mImagePaths = paths;
    mCurrentIndex = index;
    OnCurrentImageSet();
}

void ImageViewer::SetImage(const QString& path)
{
    mImagePaths.append(path);
    mCurrentIndex = mImagePaths.size() - 1;
    OnCurrentImageSet();
}

QString ImageViewer::GetCurrentImagePath() const
{
    if (mCurrentIndex < 0 || mCurrentIndex >= mImagePaths.size())
        return QString();
    return mImagePaths.at(mCurrentIndex);
}

void ImageViewer::OnCurrentImageSet()
{
    const QString path = GetCurrentImagePath();
    if (path.isEmpty())
        return;
    mImagePath = QFileInfo(path).absoluteFilePath();
    ui->image_name_label->setToolTip(mImagePath);
    ui->image_name_label->setText(GetElidedImageName());
    const QImage image = ImageDecodeLimits::Decode(path);
    QWriteLocker lock(&mLock);
    mImage = image;
    const int W = mImage.width(), H = mImage.height();
    mMaxSize = QSize(qMax(W, 10000), qMax(H, 10000));
    mMinSize = QSize(qMin(W, 200), qMin(H, 200));
    if (H == 0) {
        mMinScale = 1.0;
        mMaxScale = 1.0;
        return;
    }
    const double ratio = double(W) / H;
    mMinScale = ratio > double(mMinSize.width()) / mMinSize.height() ? double(mMinSize.height()) / H
                                                                      : double(mMinSize.width()) / W;
    mMaxScale = std::sqrt(double(mMaxSize.width()) * mMaxSize.height() / ratio) / H;
}

QString ImageViewer::GetElidedImageName() const
{
    const QString name = QFileInfo(mImagePath).fileName();
    return ui->image_name_label->fontMetrics().elidedText(name, Qt::ElideRight, ui->close_button->x() - 10);
}

double ImageViewer::GetMinScale() const
{
    QReadLocker lock(&mLock);
    return mMinScale;
}

double ImageViewer::GetMaxScale() const
{
    QReadLocker lock(&mLock);
    return mMaxScale;
}

double ImageViewer::GetScale(EImageViewerAction action)
{
    switch (action) {
    case EImageViewerAction_FitToView: {
        QSize size;
        {
            QReadLocker lock(&mLock);
            size = mImage.size();
        }
        if (size.isEmpty())
            return 0;
        QScrollArea* area = ui->scrollArea;
        double w = area->width(), h = area->height();
        if (area->verticalScrollBar()->isVisible())
            w -= area->verticalScrollBar()->width() + 2;
        if (area->horizontalScrollBar()->isVisible())
            h -= area->horizontalScrollBar()->height() + 2;
        const double W = size.width(), H = size.height();
        const double factor = (W / H > w / h) ? w / W : h / H;
        return ValidateScale(factor);
    }
    case EImageViewerAction_OriginalSize: return ValidateScale(1.0);
    case EImageViewerAction_ZoomIn: return ValidateScale(1.25);
    case EImageViewerAction_ZoomOut: return ValidateScale(0.8);
    case EImageViewerAction_None: return ValidateScale(1.0);
    }
    return 0;
}

double ImageViewer::ValidateScale(double factor)
{
    QReadLocker lock(&mLock);
    const double current = mCurrentScale;
    if (Math::zero(current, 1e-5))
        return 1;
    const qint64 w = qRound(current * factor * mImage.width());
    const qint64 h = qRound(current * factor * mImage.height());
    if (w < mMinSize.width() || h < mMinSize.height())
        return mMinScale / current;
    if (w * h > qint64(mMaxSize.width()) * mMaxSize.height())
        return mMaxScale / current;
    return factor;
}

void ImageViewer::ScaleImage(double factor)
{
    bool start = false;
    {
        QWriteLocker lock(&mLock);
        mPendingFactor = Math::zero(mPendingFactor, 1e-5) ? factor : mPendingFactor * factor;
        start = !mScaling;
    }
    if (start)
        DoBackgroundScaling();
}

void ImageViewer::DoBackgroundScaling()
{
    double factor;
    {
        // The run takes the pending factor over; later requests collect anew.
        QWriteLocker lock(&mLock);
        mScaling = true;
        factor = mPendingFactor;
        mPendingFactor = 0;
    }
    mRun = QtConcurrent::run(QThreadPool::globalInstance(), this, &ImageViewer::ScaleImageInBackground, factor);
}

void ImageViewer::ScaleImageInBackground(double factor)
{
    if (Math::zero(factor, 1e-5)) {
        emit ImageScaled(0);
        return;
    }
    QImage source;
    QSize target;
    {
        QWriteLocker lock(&mLock);
        mCurrentScale *= factor;
        source = mImage;
        target = QSize(qRound(source.width() * mCurrentScale), qRound(source.height() * mCurrentScale));
    }
    // Scaled outside the lock: the GUI thread never waits out a scaling.
    const QImage scaled =
        source.isNull() || target.isEmpty() ? QImage() : source.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    {
        QWriteLocker lock(&mLock);
        if (scaled.isNull()) {
            mCurrentScale /= factor;
            factor = 0;
        } else {
            mScaledImage = scaled;
        }
    }
    emit ImageScaled(factor);
}

void ImageViewer::ShowUnreadable()
{
    ui->image_label->setPixmap(QPixmap());
    ui->image_label->setText(Texts::MSG_PHOTO_FILE_NOT_FOUND);
    ui->image_label->resize(ui->scrollArea->viewport()->size());
}

void ImageViewer::OnImageScaled(double factor)
{
    {
        QWriteLocker lock(&mLock);
        mScaling = false;
    }
    if (!Math::zero(factor, 1e-5)) {
        QPixmap pixmap;
        double current, maxScale, minScale;
        {
            QReadLocker lock(&mLock);
            pixmap = QPixmap::fromImage(mScaledImage);
            current = mCurrentScale;
            maxScale = mMaxScale;
            minScale = mMinScale;
        }
        ui->image_label->setText(QString());
        ui->image_label->resize(pixmap.size());
        ui->image_label->setPixmap(pixmap);
        mToolBar->EnableZoomInButton(current < maxScale && !Math::equals(current, maxScale, 1e-5));
        mToolBar->EnableZoomOutButton(current > minScale && !Math::equals(current, minScale, 1e-5));
        const int count = mImagePaths.size();
        mToolBar->EnablePrevImageButton(mCurrentIndex >= 1 && mCurrentIndex <= count);
        mToolBar->EnableNextImageButton(mCurrentIndex >= -1 && mCurrentIndex < count - 1);
        AdjustScrollBar(ui->scrollArea->horizontalScrollBar(), factor);
        AdjustScrollBar(ui->scrollArea->verticalScrollBar(), factor);
    } else {
        bool unreadable;
        {
            QReadLocker lock(&mLock);
            unreadable = mImage.isNull();
        }
        if (unreadable)
            ShowUnreadable();
    }
    mLastAction = EImageViewerAction_None;
    double pending;
    {
        QReadLocker lock(&mLock);
        pending = mPendingFactor;
    }
    if (!Math::zero(pending, 1e-5))
        DoBackgroundScaling();
}

void ImageViewer::AdjustScrollBar(QScrollBar* bar, double factor)
{
    if (bar)
        bar->setValue(int(bar->pageStep() * (factor - 1) * 0.5 + bar->value() * factor));
}

void ImageViewer::ShowImage()
{
    ScaleImage(GetScale(mLastAction));
}

void ImageViewer::on_close_button_clicked()
{
    close();
}

void ImageViewer::OnFitToView()
{
    {
        QWriteLocker lock(&mLock);
        mCurrentScale = 1.0;
    }
    mLastAction = EImageViewerAction_FitToView;
    ScaleImage(GetScale(EImageViewerAction_FitToView));
}

void ImageViewer::OnOriginalSize()
{
    {
        QWriteLocker lock(&mLock);
        mCurrentScale = 1.0;
    }
    mLastAction = EImageViewerAction_OriginalSize;
    ScaleImage(ValidateScale(1.0));
}

void ImageViewer::OnZoomIn()
{
    mLastAction = EImageViewerAction_ZoomIn;
    ScaleImage(ValidateScale(1.25));
}

void ImageViewer::OnZoomOut()
{
    mLastAction = EImageViewerAction_ZoomOut;
    ScaleImage(ValidateScale(0.8));
}

void ImageViewer::Step(int delta)
{
    if (delta < 0 && mCurrentIndex > 0)
        --mCurrentIndex;
    else if (delta > 0 && mCurrentIndex < mImagePaths.size() - 1)
        ++mCurrentIndex;
    OnCurrentImageSet();
    ScaleImage(GetScale(mLastAction));
}

void ImageViewer::OnPrevImage()
{
    Step(-1);
}

void ImageViewer::OnNextImage()
{
    Step(1);
}

void ImageViewer::OnKeyReleased(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Comma:
        if (!mToolBar->IsPrevImageButtonEnabled())
            QApplication::beep();
        else
            Step(-1);
        break;
    case Qt::Key_Period:
        if (!mToolBar->IsNextImageButtonEnabled())
            QApplication::beep();
        else
            Step(1);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (mToolBar->IsZoomInButtonEnabled())
            OnZoomIn();
        else
            QApplication::beep();
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        if (mToolBar->IsZoomOutButtonEnabled())
            OnZoomOut();
        else
            QApplication::beep();
        break;
    case Qt::Key_F: OnFitToView(); break;
    case Qt::Key_O: OnOriginalSize(); break;
    default: break;
    }
}

void ImageViewer::SetToolBarPosition()
{
    mToolBar->move(width() - mToolBar->width() - 51, height() - mToolBar->height() - 51);
}

void ImageViewer::ShowHideToolBar()
{
    mToolBar->setVisible(rect().contains(mapFromGlobal(QCursor::pos())));
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->image_name_label && event->type() == QEvent::Resize)
        ui->image_name_label->setText(GetElidedImageName());
    return DialogEx::eventFilter(watched, event);
}

void ImageViewer::keyReleaseEvent(QKeyEvent* event)
{
    OnKeyReleased(Qt::Key(event->key()));
    QWidget::keyReleaseEvent(event);
}

void ImageViewer::enterEvent(QEvent* event)
{
    mToolBar->show();
    QWidget::enterEvent(event);
}

void ImageViewer::leaveEvent(QEvent* event)
{
    mToolBar->hide();
    QWidget::leaveEvent(event);
}

void ImageViewer::resizeEvent(QResizeEvent* event)
{
    SetToolBarPosition();
    DialogEx::resizeEvent(event);
}

void ImageViewer::showEvent(QShowEvent* event)
{
    {
        QWriteLocker lock(&mLock);
        mScaling = false;
    }
    ui->image_name_label->setText(GetElidedImageName());
    ScaleImage(GetScale(mLastAction));
    SetToolBarPosition();
    ShowHideToolBar();
    DialogEx::showEvent(event);
}

void ImageViewer::hideEvent(QHideEvent* event)
{
    {
        QWriteLocker lock(&mLock);
        mScaledImage = QImage();
    }
    ui->image_label->setPixmap(QPixmap());
    mImagePaths.clear();
    mCurrentIndex = 0;
    DialogEx::hideEvent(event);
}

ImageViewerCreator::ImageViewerCreator(QWidget* parent) : QObject(parent), d_ptr(new ImageViewerCreatorPrivate)
{
}

ImageViewerCreator::ImageViewerCreator(ImageViewerCreatorPrivate& d, QWidget* parent) : QObject(parent), d_ptr(&d)
{
}

ImageViewerCreator::~ImageViewerCreator()
{
    delete d_ptr;
}

void ImageViewerCreator::Initialize()
{
}

ImageViewer* ImageViewerCreator::CreateImageViewer(bool frameless)
{
    if (!d_ptr->viewer)
        d_ptr->viewer = new ImageViewer(qobject_cast<QWidget*>(parent()), frameless);
    return d_ptr->viewer;
}

void ImageViewerCreator::SetImage(const QString& path)
{
    if (d_ptr->viewer)
        d_ptr->viewer->SetImage(path);
}

void ImageViewerCreator::SetImage(const QList<QString>& paths, int index)
{
    if (d_ptr->viewer)
        d_ptr->viewer->SetImage(paths, index);
}

VIEWKIT_NAMESPACE_END
