// Graphics headers (TBB) before Qt's.
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ISelectionTools.h"

#include "surveypointcommand.h"

#include "workspacepluginedit.h"

#include "app/libmanipkit/SurveyPointWidget.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mdialogbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiresources/Strings.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstdio>
#include <cwctype>

// The per-point dialog: label and reference coordinate, Delete and Apply.
class Ui_SurveyPointDialog
{
public:
    QGridLayout* gridLayout_2 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QLabel* label_Label_2 = nullptr;
    QLineEdit* label_Line = nullptr;
    QLabel* coord_label = nullptr;
    QLabel* x_Label = nullptr;
    QLineEdit* x_Line = nullptr;
    QLabel* y_Label = nullptr;
    QLineEdit* y_Line = nullptr;
    QLabel* z_Label = nullptr;
    QLineEdit* z_Line = nullptr;
    QFrame* line = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* remove_Button = nullptr;
    QPushButton* apply_button = nullptr;

    static QLabel* Label(QWidget* form, const char* name, const char* text, Qt::Alignment alignment)
    {
        auto* label = new QLabel(QString::fromLatin1(text), form);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(alignment | Qt::AlignVCenter);
        return label;
    }
    static QLineEdit* Line(QWidget* form, const char* name, bool numbers)
    {
        auto* edit = new QLineEdit(form);
        edit->setObjectName(QString::fromLatin1(name));
        if (numbers)
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        return edit;
    }

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("SurveyPointDialog"));
        form->setWindowTitle(QStringLiteral("SurveyPointDialog"));
        form->resize(240, 216);
        form->setMinimumWidth(240);
        form->setStyleSheet(QStringLiteral(
            "QWidget#SurveyPointDialog { background-color: white; border: 1px solid rgb(180, 180, 180); }\n"
            "QLabel { font-size: 12px; color: gray; }\n"
            "QLineEdit { font: 12px \"Arial\"; color: rgb(64,64,64); border: 1px solid gray; }\n"
            "QPushButton { font-size: 12px; color: white; background-color: #66AEC3; }\n"
            "QPushButton:hover { background-color: #518A9B; }\n"
            "QPushButton:pressed { background-color: #66AEC3; }"));
        gridLayout_2 = new QGridLayout(form);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setContentsMargins(3, 12, 3, 3);
        verticalLayout_2 = new QVBoxLayout;
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        gridLayout_3 = new QGridLayout;
        gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
        gridLayout_3->setVerticalSpacing(0);
        label_Label_2 = Label(form, "label_Label_2", "Label:", Qt::AlignLeft);
        label_Line = Line(form, "label_Line", false);
        coord_label = Label(form, "coord_label", "Coordinates:", Qt::AlignRight);
        x_Label = Label(form, "x_Label", "X:", Qt::AlignRight);
        x_Line = Line(form, "x_Line", true);
        y_Label = Label(form, "y_Label", "Y:", Qt::AlignRight);
        y_Line = Line(form, "y_Line", true);
        y_Line->setMinimumWidth(50);
        z_Label = Label(form, "z_Label", "Z:", Qt::AlignRight);
        z_Line = Line(form, "z_Line", true);
        gridLayout_3->addWidget(label_Label_2, 0, 1);
        gridLayout_3->addWidget(label_Line, 0, 5);
        gridLayout_3->addWidget(coord_label, 2, 1);
        gridLayout_3->addWidget(x_Label, 2, 3);
        gridLayout_3->addWidget(x_Line, 2, 5);
        gridLayout_3->addWidget(y_Label, 4, 3);
        gridLayout_3->addWidget(y_Line, 4, 5);
        gridLayout_3->addWidget(z_Label, 6, 3);
        gridLayout_3->addWidget(z_Line, 6, 5);
        for (const auto& cell : {std::pair<int, int>{0, 2}, {1, 1}, {2, 4}, {3, 5}, {5, 5}})
            gridLayout_3->addItem(new QSpacerItem(6, 6, QSizePolicy::Fixed, QSizePolicy::Fixed), cell.first,
                                  cell.second);
        verticalLayout_2->addLayout(gridLayout_3);
        verticalLayout_2->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
        line = new QFrame(form);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        verticalLayout_2->addWidget(line);
        verticalLayout_2->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(10);
        remove_Button = new QPushButton(QStringLiteral("Delete"), form);
        remove_Button->setObjectName(QStringLiteral("remove_Button"));
        remove_Button->setMinimumSize(80, 30);
        apply_button = new QPushButton(QStringLiteral("Apply"), form);
        apply_button->setObjectName(QStringLiteral("apply_button"));
        apply_button->setMinimumSize(80, 30);
        horizontalLayout->addWidget(remove_Button);
        horizontalLayout->addWidget(apply_button);
        verticalLayout_2->addLayout(horizontalLayout);
        gridLayout_2->addLayout(verticalLayout_2, 0, 0);
        QMetaObject::connectSlotsByName(form);
    }
};

// The flyout's instructions.
class Ui_SurveyPointFlyout
{
public:
    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_instructions = nullptr;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("SurveyPointFlyout"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(302, 48);
        form->setMinimumWidth(270);
        form->setStyleSheet(QStringLiteral("QLabel { font: 12px \"Arial\"; color: rgb(96,96,96); }"));
        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(3, 0, 3, 3);
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 15, 0, 15);
        label_instructions = new QLabel(
            QStringLiteral("<html><head/><body><p>Click on the model to add coordinate points.</p></body></html>"), form);
        label_instructions->setObjectName(QStringLiteral("label_instructions"));
        label_instructions->setWordWrap(true);
        verticalLayout->addWidget(label_instructions);
        gridLayout->addLayout(verticalLayout, 0, 0);
        QMetaObject::connectSlotsByName(form);
    }
};

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace UIF = Quarvel::Halvestra::UI;
namespace G = Zenthor::Graphics;
namespace Texts = App::Resource::String;
using Vec3 = Zenthor::Objects::Vector3<float>;

namespace {

SurveyPointCommand::DialogRunner& Runner()
{
    static SurveyPointCommand::DialogRunner runner;
    return runner;
}

G::ZVMRenderNode* MainModelOf(MeshGraphicsView* view)
{
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    G::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    return scene ? scene->getMainModel() : nullptr;
}

KVX::Objects::ADevMatrix WorldOf(G::ZVMRenderNode* model)
{
    KVX::Objects::SharedMatrix* m = model ? model->WorldMatrix() : nullptr;
    return m ? m->Matrix() : KVX::Objects::ADevMatrix();
}

// Row vector times matrix; without translation for directions.
Vec3 Apply(const KVX::Objects::ADevMatrix& m, const Vec3& p, bool point = true)
{
    const float w = point ? 1.0f : 0.0f;
    return Vec3(p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + w * m(3, 0),
                p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + w * m(3, 1),
                p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + w * m(3, 2));
}

KVX::vec3<float> ToVec(const Vec3& v)
{
    return KVX::vec3<float>(v.x, v.y, v.z);
}

Vec3 FromVec(const KVX::vec3<float>& v)
{
    return Vec3(v.x, v.y, v.z);
}

bool SameLabelIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

bool ModelHasLabel(G::ZVMRenderNode* model, const std::wstring& label)
{
    if (!model)
        return false;
    for (const Zenthor::Objects::SurveyPoint& p : model->GetSurveyPoints())
        if (SameLabelIgnoringCase(p.getLabel(), label))
            return true;
    return false;
}

} // namespace

// ----------------------------------------------------------------------------- SurveyPointDialog

SurveyPointDialog::SurveyPointDialog(QWidget* parent) : QWidget(parent), ui(new Ui_SurveyPointDialog)
{
    ui->setupUi(this);
    connect(ui->remove_Button, SIGNAL(clicked()), this, SLOT(removeButtonClicked()));
}

SurveyPointDialog::~SurveyPointDialog()
{
    delete ui;
}

std::wstring SurveyPointDialog::getLabel() const
{
    return ui->label_Line->text().toStdWString();
}

void SurveyPointDialog::setLabel(std::wstring label)
{
    ui->label_Line->setText(QString::fromStdWString(label));
}

Vec3 SurveyPointDialog::getRefCoordinate() const
{
    return Vec3(ui->x_Line->text().toFloat(), ui->y_Line->text().toFloat(), ui->z_Line->text().toFloat());
}

void SurveyPointDialog::setRefCoordinate(const Vec3& c)
{
    ui->x_Line->setText(QString::asprintf("%.4f", double(c.x)));
    ui->y_Line->setText(QString::asprintf("%.4f", double(c.y)));
    ui->z_Line->setText(QString::asprintf("%.4f", double(c.z)));
    mReset = c;
}

QPushButton* SurveyPointDialog::RemoveButton() const
{
    return ui->remove_Button;
}

QPushButton* SurveyPointDialog::ApplyButton() const
{
    return ui->apply_button;
}

void SurveyPointDialog::removeButtonClicked()
{
    mRemove = true;
}

void SurveyPointDialog::onResetValues()
{
    setRefCoordinate(mReset);
}

// ----------------------------------------------------------------------------- SurveyPointFlyout

SurveyPointFlyout::SurveyPointFlyout(QWidget* parent) : QWidget(parent), ui(new Ui_SurveyPointFlyout)
{
    ui->setupUi(this);
}

SurveyPointFlyout::~SurveyPointFlyout()
{
    delete ui;
}

// ---------------------------------------------------------------------------- SurveyPointCommand

#ifdef MW_TEST_AIDS
void SurveyPointCommand::SetDialogRunner(DialogRunner runner)
{
    Runner() = std::move(runner);
}
#endif

SurveyPointCommand::SurveyPointCommand(WorkspacePluginEdit* plugin)
    : SurveyPointCommand(new SurveyPointFlyout(plugin->GetWorkspaceWidget()), plugin)
{
}

SurveyPointCommand::SurveyPointCommand(SurveyPointFlyout* content, WorkspacePluginEdit* plugin)
    : EditFlyoutCommand(UIF::QtViewKit::Instance()->CreateFlyout(Texts::SURVEY_POINT_BUTTON_TEXT, content, nullptr, true,
                                                                 false, true, false, plugin->GetWorkspaceWidget()),
                        plugin, false),
      mFlyout(content)
{
    DescribeCommand(*this, QStringLiteral("surveypointflyout"), QStringLiteral("ap_coordinates"), Texts::SURVEY_POINT_BUTTON_TEXT, Texts::SURVEY_POINT_TOOLTIP);
    if (auto* frame = qobject_cast<UIF::FlyoutBase*>(flyout()))
        frame->SetApplyButtonText(Texts::SURVEY_POINT_APPLY_BUTTON_TEXT);
}

SurveyPointCommand::~SurveyPointCommand()
{
    mFlyout = nullptr;
    mCamera = nullptr;
    mMarkers.clear();
}

void SurveyPointCommand::onStateChanged() {}

bool SurveyPointCommand::sanityCheck() const
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    return workspace() && mCamera && viewport && viewport->getScene();
}

std::shared_ptr<SurveyPointWidget> SurveyPointCommand::makeMarker(const std::wstring& label, const Vec3& position)
{
    MeshGraphicsView* view = meshView();
    auto marker = std::make_shared<SurveyPointWidget>(view ? view->GetWidget3DEventHandler() : nullptr, G::Widgets);
    marker->init();
    marker->setLabel(label);
    marker->setPosition(ToVec(position));
    safeConnect(marker.get(), SIGNAL(surveyPointChanged(std::wstring, QPoint)), this,
                SLOT(onSurveyPointChanged(std::wstring, QPoint)), Qt::QueuedConnection);
    return marker;
}

void SurveyPointCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureSelection | MeshGraphicsView::FeatureMeshActions, false);
    G::IViewport* viewport = view->GetViewport();
    mCamera = viewport ? viewport->cameraController() : nullptr;
    if (!sanityCheck())
        return;
    view->ClearSelection();
    if (G::IToolsControllerTools* tools = view->ToolsController())
        mPickTool = tools->GetPointSelectionTool(viewport, G::Models);
    G::ZVMRenderNode* model = MainModelOf(view);
    if (!model)
        return;
    const std::vector<Zenthor::Objects::SurveyPoint> points = model->GetSurveyPoints();
    const KVX::Objects::ADevMatrix world = WorldOf(model);
    for (const Zenthor::Objects::SurveyPoint& p : points) {
        const Vec3 position = Apply(world, p.getUnitlessCoordinate());
        std::shared_ptr<SurveyPointWidget> marker = makeMarker(p.getLabel(), position);
        Vec3 hit, normal;
        if (mPickTool && mPickTool->GetHitPoint(position, hit, normal, true, nullptr))
            marker->setDirection(ToVec(normal));
        mMarkers[marker->getLabel()] = marker;
    }
}

std::wstring SurveyPointCommand::nextPointLabel()
{
    G::ZVMRenderNode* model = MainModelOf(meshView());
    std::wstring label;
    do {
        ++mCounter;
        label = L"Point " + std::to_wstring(mCounter);
    } while (ModelHasLabel(model, label) && mCounter < 1000000);
    return label;
}

std::wstring SurveyPointCommand::addPointAt(const Vec3& hit, const Vec3& normal)
{
    G::ZVMRenderNode* model = MainModelOf(meshView());
    if (!model)
        return std::wstring();
    const std::wstring label = nextPointLabel();
    std::shared_ptr<SurveyPointWidget> marker = makeMarker(label, hit);
    marker->setDirection(ToVec(normal));
    mMarkers[label] = marker;
    bool ok = false;
    mLastPoint = Apply(KVX::Objects::ADevMatrix::Invert(WorldOf(model), &ok), hit);
    model->AddSurveyPoint(Zenthor::Objects::SurveyPoint(label, mLastPoint));
    return label;
}

bool SurveyPointCommand::mousePressEvent(QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton || !sanityCheck() || !mPickTool)
        return false;
    Vec3 hit, normal;
    const Zenthor::Objects::Vector2<float> screen(float(event->pos().x()), float(event->pos().y()));
    if (!mPickTool->GetHitPoint(screen, hit, normal, true, nullptr))
        return false;
    const std::wstring label = addPointAt(hit, normal);
    if (label.empty())
        return false;
    onSurveyPointChanged(label, event->globalPos());
    return true;
}

bool SurveyPointCommand::applyPointEdit(const std::wstring& label, const std::wstring& newLabel, const Vec3& reference)
{
    G::ZVMRenderNode* model = MainModelOf(meshView());
    auto found = mMarkers.find(label);
    if (!model || found == mMarkers.end())
        return false;
    // A label another point holds would be refused by the model after this point was removed.
    for (const Zenthor::Objects::SurveyPoint& p : model->GetSurveyPoints())
        if (SameLabelIgnoringCase(p.getLabel(), newLabel) && p.getLabel() != label)
            return false;
    if (newLabel.empty())
        return false;
    std::shared_ptr<SurveyPointWidget> marker = found->second;
    bool ok = false;
    const Vec3 position = Apply(KVX::Objects::ADevMatrix::Invert(WorldOf(model), &ok), FromVec(marker->getPosition()));
    Zenthor::Objects::SurveyPoint point(newLabel, position);
    point.setReferenceCoordinate(reference);
    model->RemoveSurveyPoint(label);
    mMarkers.erase(found);
    model->AddSurveyPoint(point);
    marker->setLabel(newLabel);
    mMarkers[newLabel] = marker;
    return true;
}

void SurveyPointCommand::removePoint(const std::wstring& label)
{
    if (G::ZVMRenderNode* model = MainModelOf(meshView()))
        model->RemoveSurveyPoint(label);
    mMarkers.erase(label);
}

void SurveyPointCommand::onSurveyPointChanged(std::wstring label, QPoint pos)
{
    auto found = mMarkers.find(label);
    WorkspacePluginEdit* plugin = workspace();
    if (found == mMarkers.end() || !plugin)
        return;
    const std::shared_ptr<SurveyPointWidget> held = found->second;
    auto* dialog = new SurveyPointDialog(plugin->GetHudWidget());
    UIF::MDialogBase* frame = UIF::QtViewKit::Instance()->CreateFlyoutDialog(
        plugin->GetHudWidget(), tr("Coordinate point"), dialog, static_cast<QWidget*>(nullptr), true, false, false, true);
    if (!frame) {
        delete dialog;
        return;
    }
    frame->SetReferencePoint(pos, QPoint(10, 10));
    frame->SetCancelButton(dialog->RemoveButton());
    frame->SetOKButton(dialog->ApplyButton());
    frame->BindCloseButton(frame, "1reject()");
    frame->BindResetButton(dialog, "1onResetValues()");
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect screen = primary->geometry();
        const QPoint centre((screen.left() + screen.right()) / 2, (screen.top() + screen.bottom()) / 2);
        frame->move(centre - QPoint(frame->width() / 2, frame->height() / 2));
    }
    G::ZVMRenderNode* model = MainModelOf(meshView());
    Zenthor::Objects::SurveyPoint point{std::wstring(), Vec3()};
    const bool known = model && model->GetSurveyPoint(label, point);
    dialog->setLabel(known ? label : std::wstring());
    dialog->setRefCoordinate(known && point.hasReferenceCoordinate() ? point.getReferenceCoordinate() : mLastPoint);

    const int result = Runner() ? Runner()(*frame, *dialog) : frame->exec();
    if (result == QDialog::Accepted)
        applyPointEdit(label, dialog->getLabel(), dialog->getRefCoordinate());
    else if (dialog->removalFlag())
        removePoint(label);
    frame->deleteLater();
}

bool SurveyPointCommand::onExecute(bool)
{
    G::ZVMRenderNode* model = MainModelOf(meshView());
    if (!model)
        return false;
    bool ok = false;
    const KVX::Objects::ADevMatrix inverse = KVX::Objects::ADevMatrix::Invert(WorldOf(model), &ok);
    std::map<std::wstring, Vec3> directions;
    for (const auto& entry : mMarkers)
        directions[entry.first] = Apply(inverse, FromVec(entry.second->getDirection()), false);
    if (!model->AlignUsingSurveyPoints())
        return false;
    const KVX::Objects::ADevMatrix world = WorldOf(model);
    for (const auto& entry : mMarkers) {
        Zenthor::Objects::SurveyPoint point{std::wstring(), Vec3()};
        if (!model->GetSurveyPoint(entry.first, point))
            continue;
        entry.second->setPosition(ToVec(Apply(world, point.getUnitlessCoordinate())));
        entry.second->setDirection(ToVec(Apply(world, directions[entry.first], false)));
    }
    if (MeshGraphicsView* view = meshView())
        view->ZoomToFit(0.65, Zenthor::Objects::Vector3<double>(0, 0, 0), true);
    return true;
}

void SurveyPointCommand::onSafeFinalize()
{
    MeshGraphicsView* view = meshView();
    if (mPickTool) {
        if (G::IToolsControllerTools* tools = view ? view->ToolsController() : nullptr)
            tools->DeleteTool(mPickTool);
        mPickTool = nullptr;
    }
    if (G::ZVMRenderNode* model = MainModelOf(view)) {
        bool ok = false;
        const KVX::Objects::ADevMatrix inverse = KVX::Objects::ADevMatrix::Invert(WorldOf(model), &ok);
        for (const auto& entry : mMarkers) {
            Zenthor::Objects::SurveyPoint old(entry.first, Vec3());
            const bool known = model->GetSurveyPoint(entry.first, old);
            const Vec3 position = Apply(inverse, FromVec(entry.second->getPosition()));
            const Vec3 before = known ? old.getUnitlessCoordinate() : Vec3();
            const bool moved = std::abs(position.x - before.x) > 1e-5f || std::abs(position.y - before.y) > 1e-5f
                || std::abs(position.z - before.z) > 1e-5f;
            if (!moved)
                continue;
            Zenthor::Objects::SurveyPoint point(entry.first, position);
            if (known) {
                point.setReferenceCoordinate(old.getReferenceCoordinate());
                point.hasReferenceCoordinate(old.hasReferenceCoordinate());
            }
            model->RemoveSurveyPoint(entry.first);
            model->AddSurveyPoint(point);
        }
    }
    mMarkers.clear();
}

// The plug-in builds the command with its other commands, once its canvas exists.
namespace {

const bool kSurveyPointRegistered =
    WorkspacePluginEdit::RegisterCommand<SurveyPointCommand>(WorkspacePluginEdit::SlotSurveyPoint);

} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
