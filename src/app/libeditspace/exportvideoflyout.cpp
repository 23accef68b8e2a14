// Graphics headers (TBB) before Qt's.
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/system/Viewport.h"

#include "exportvideoflyout.h"

#include "activeeditcanvas.h"
#include "turntablewidget.h"
#include "ui_exportvideoflyout.h"

#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libviewkit/meshgraphicsview.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QShowEvent>
#include <QToolButton>

#include <chrono>

namespace Quarvel::Veskaro::EditWorkspace {

namespace G = Zenthor::Graphics;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using Vec3f = Zenthor::Objects::Vector3<float>;

namespace {

const QString MARK_KEY_FRAME = QCoreApplication::translate("ExportVideoFlyout", "Mark key frame");
const QString MARK_KEY_FRAME_N = QCoreApplication::translate("ExportVideoFlyout", "Mark key frame (%1)");
const QString BG_COLOR_STYLESHEET = QStringLiteral("border: 1px solid gray;background-color:%1");

// The canvas's viewport and camera controller; false when any is missing.
bool Camera(G::IViewport*& viewport, G::ICameraController*& camera)
{
    VK::MeshGraphicsView* view = ActiveEditMeshView();
    viewport = view ? view->GetViewport() : nullptr;
    camera = viewport ? viewport->cameraController() : nullptr;
    return camera != nullptr;
}

} // namespace

ExportVideoFlyout::ExportVideoFlyout(QActionGroup* displayModes, QWidget* parent)
    : QWidget(parent), ui(new Ui::exportvideoflyout)
{
    ui->setupUi(this);
    for (int i = 0; i < 3; ++i)
        ui->resolution_option->setItemData(i, i);
    ui->resolution_option->setCurrentIndex(Resolution1080p);
    mBackgroundColor = Qt::white;
    ui->bcg_color->setStyleSheet(BG_COLOR_STYLESHEET.arg(mBackgroundColor.name()));
    if (displayModes) {
        QToolButton* byPosition[] = {ui->solid_button, ui->solid_wireframe_button, ui->texture_button,
                                     ui->texture_wireframe_button, ui->xray_button};
        const QList<QAction*> modes = displayModes->actions();
        for (int i = 0; i < 5 && i < modes.size(); ++i)
            byPosition[i]->setDefaultAction(modes[i]);
        mTurnTable = new vsko::editspace::TurnTableWidget;
    }
}

ExportVideoFlyout::~ExportVideoFlyout()
{
    delete mTurnTable;
    delete ui;
}

ExportVideoFlyout::EVideoResolution ExportVideoFlyout::getVideoResolution() const
{
    return EVideoResolution(ui->resolution_option->currentData().toInt());
}

void ExportVideoFlyout::getVideoSize(EVideoResolution resolution, int& width, int& height)
{
    switch (resolution) {
    case Resolution4K:
        width = 3840, height = 2160;
        break;
    case Resolution1080p:
        width = 1920, height = 1080;
        break;
    case Resolution720p:
        width = 1280, height = 720;
        break;
    }
}

void ExportVideoFlyout::durationSliderVisible(bool visible)
{
    ui->duration_frame->setVisible(visible);
}

void ExportVideoFlyout::getParameters(AVIExportParameters& parameters)
{
    const int code = ui->resolution_option->currentData().toInt();
    if (code == Resolution720p)
        parameters.Width = 1280, parameters.Height = 720;
    else if (code == Resolution1080p)
        parameters.Width = 1920, parameters.Height = 1080;
    else
        parameters.Width = 3840, parameters.Height = 2160;
    parameters.Duration = ui->duration_slider->value();
    parameters.BackgroundColor = mBackgroundColor;
    if (ui->turntableRadioButton->isChecked()) {
        mKeyFrames.clear();
        G::IViewport* viewport = nullptr;
        G::ICameraController* camera = nullptr;
        if (!Camera(viewport, camera))
            return;
        if (mTurnTable && mTurnTable->gimbal() && mTurnTable->orbitCircle()) {
            AVIExportParameters::KeyFrame key;
            key.Position = mTurnTable->orbitCircle()->getGrabberPosition();
            key.Target = mTurnTable->gimbal()->getPosition();
            key.Up = mTurnTable->gimbal()->getDirection();
            key.Interval = 0;
            if (G::IRenderSettingController* render = viewport->renderSettingController())
                key.DisplayMode = render->displayMode();
            mKeyFrames.append(key);
        }
    }
    parameters.KeyFrames = mKeyFrames;
}

QString ExportVideoFlyout::cameraPathProblem() const
{
    if (ui->keyFrameRadioButton->isChecked() && mKeyFrames.isEmpty())
        return tr("Mark at least one key frame before exporting the video.");
    if (ui->turntableRadioButton->isChecked() && !(mTurnTable && mTurnTable->gimbal() && mTurnTable->orbitCircle()))
        return tr("The turntable is not shown in the canvas, so the video has no camera path.");
    return QString();
}

void ExportVideoFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateKeyFrameInterval(ui->kfIntervalSlider->value());
    updateCameraPathOptions();
}

void ExportVideoFlyout::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (mTurnTable)
        mTurnTable->Show(false);
}

void ExportVideoFlyout::updateKeyFrameInterval(int milliseconds)
{
    ui->kfIntervalLabel->setText(QString::number(milliseconds / 1000.0, 'f', 1));
}

void ExportVideoFlyout::on_duration_slider_valueChanged(int value)
{
    ui->video_duration->setText(QLocale::system().toString(value));
}

void ExportVideoFlyout::on_duration_slider_sliderMoved(int value)
{
    ui->video_duration->setText(QLocale::system().toString(value));
}

void ExportVideoFlyout::on_kfIntervalSlider_sliderMoved(int value)
{
    updateKeyFrameInterval(value);
}

void ExportVideoFlyout::on_kfIntervalSlider_valueChanged(int value)
{
    updateKeyFrameInterval(value);
}

void ExportVideoFlyout::on_turntableRadioButton_clicked()
{
    updateCameraPathOptions();
}

void ExportVideoFlyout::on_keyFrameRadioButton_clicked()
{
    updateCameraPathOptions();
}

void ExportVideoFlyout::updateCameraPathOptions()
{
    mKeyFrames.clear();
    if (ui->turntableRadioButton->isChecked()) {
        ui->duration_frame->show();
        ui->keyframes_frame->hide();
        if (mTurnTable) {
            mTurnTable->InitWidgets();
            if (!mTurnTable->isActive())
                mTurnTable->ResetWidgets();
            mTurnTable->Show(true);
        }
    } else if (ui->keyFrameRadioButton->isChecked()) {
        if (mTurnTable)
            mTurnTable->Show(false);
        updateKeyframeButtonText();
        ui->duration_frame->hide();
        ui->keyframes_frame->show();
    }
}

void ExportVideoFlyout::on_kfButton_clicked()
{
    G::IViewport* viewport = nullptr;
    G::ICameraController* camera = nullptr;
    if (!Camera(viewport, camera))
        return;
    AVIExportParameters::KeyFrame key;
    key.Position = camera->position();
    key.Target = camera->target();
    key.Up = camera->up();
    key.Interval = unsigned(ui->kfIntervalSlider->value());
    if (G::IRenderSettingController* render = viewport->renderSettingController())
        key.DisplayMode = render->displayMode();
    mKeyFrames.append(key);
    updateKeyframeButtonText();
}

void ExportVideoFlyout::updateKeyframeButtonText()
{
    ui->kfButton->setText(mKeyFrames.isEmpty() ? MARK_KEY_FRAME : MARK_KEY_FRAME_N.arg(mKeyFrames.size()));
}

void ExportVideoFlyout::on_bcg_color_clicked()
{
    if (!mColorDialog)
        mColorDialog = new QColorDialog(this);
    mColorDialog->setStyleSheet(QStringLiteral("QPushButton { padding-left: 10px; padding-right: 10px; }"));
    mColorDialog->setWindowModality(Qt::WindowModal);
    mColorDialog->open(this, SLOT(OnColorDialogColorSelected(QColor)));
}

void ExportVideoFlyout::OnColorDialogColorSelected(const QColor& colour)
{
    if (!colour.isValid())
        return;
    mBackgroundColor = colour;
    ui->bcg_color->setStyleSheet(BG_COLOR_STYLESHEET.arg(colour.name()));
}

void ExportVideoFlyout::OnStopPreview()
{
    mStopPreview = true;
}

void ExportVideoFlyout::on_previewButton_clicked()
{
    VK::MeshGraphicsView* view = ActiveEditMeshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    G::ICameraController* camera = viewport ? viewport->cameraController() : nullptr;
    if (!camera || !mTurnTable || !mTurnTable->gimbal() || !mTurnTable->orbitCircle() || !mTurnTable->cameraSymbol())
        return;
    auto* gimbal = mTurnTable->gimbal();
    auto* circle = mTurnTable->orbitCircle();
    auto* symbol = mTurnTable->cameraSymbol();

    Dravik::CameraParameters saved = camera->GetCameraParameters();
    Dravik::CameraParameters start = saved;
    const KVX::vec3<float> eye = circle->getGrabberPosition(), target = gimbal->getPosition(),
                           up = gimbal->getDirection();
    start.eye = Dravik::Vector3(eye.x, eye.y, eye.z);
    start.target = Dravik::Vector3(target.x, target.y, target.z);
    start.up = Dravik::Vector3(up.x, up.y, up.z);
    camera->ApplyCameraParameters(start);

    const int d = ui->duration_slider->value();
    mStopPreview = false;

    const KVX::vec3<float> circlePosition = circle->getPosition(), circleDirection = circle->getDirection(),
                           grabber = circle->getGrabberPosition();
    const float circleScale = circle->getScale();
    const KVX::vec3<float> gimbalPosition = gimbal->getPosition(), gimbalDirection = gimbal->getDirection();
    const float gimbalScale = gimbal->getScale();
    const KVX::vec3<float> symbolPosition = symbol->getPosition(), symbolDirection = symbol->getZDirection();
    const float symbolLength = symbol->getZLength();

    mTurnTable->Show(false);
    view->HideCanvasWidgets(true);

    using Clock = std::chrono::steady_clock;
    const double step = 6.28318 / d / 60;
    Vec3f axis(gimbalDirection);
    const Clock::time_point t0 = Clock::now();
    Clock::time_point last = t0;
    int n = 20;
    double pending = 0;
    const double tick = 1.0 / 60;
    QPointer<ExportVideoFlyout> self(this);
    while (!mStopPreview && std::chrono::duration<double>(last - t0).count() <= d) {
        const Clock::time_point now = Clock::now();
        pending += std::chrono::duration<double>(now - last).count();
        last = now;
        if (pending <= tick)
            continue;
        do {
            camera->rotate(axis, step);
            pending -= tick;
        } while (pending > tick);
        if (n % 20 == 0) {
            QCoreApplication::processEvents();
            if (!self || ActiveEditMeshView() != view || view->GetViewport() != viewport)
                return;
        }
        ++n;
        viewport->render();
    }

    mTurnTable->Show(true);
    view->ShowCanvasWidgets();
    if ((circle = mTurnTable->orbitCircle())) {
        circle->setPosition(circlePosition);
        circle->setDirection(circleDirection);
        circle->setScale(circleScale);
        circle->setGrabberPosition(grabber);
    }
    if ((gimbal = mTurnTable->gimbal())) {
        gimbal->setPosition(gimbalPosition);
        gimbal->setDirection(gimbalDirection);
        gimbal->setScale(gimbalScale);
    }
    if ((symbol = mTurnTable->cameraSymbol())) {
        symbol->setPosition(symbolPosition);
        symbol->setZDirection(symbolDirection);
        symbol->scaleUniformlyUsingZLength(symbolLength);
    }
    camera->ApplyCameraParameters(saved);
}

} // namespace Quarvel::Veskaro::EditWorkspace
