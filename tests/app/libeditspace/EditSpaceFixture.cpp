// The shared workspace of the tests, made on first use.
#include "EditSpaceFixture.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libuiframe/commandbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/taskdialog.h"
#include "app/libeditspace/editstates.h"
#include "app/libviewkit/progressbarpanel.h"
#include "app/libviewkit/progressbarstage.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "EditSpaceCommands.h"

namespace EditSpaceTest {

namespace G = Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

class RecordingIcons : public UI::IIconProvider
{
public:
    QIcon CreateIcon(const QString& name) const override
    {
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::gray);
        QIcon icon(pixmap);
        Workspace::Get().iconNames.insert(icon.cacheKey(), name);
        return icon;
    }
};

AutoPtr<KVX::Graphics::ZVMRenderNode>& Model()
{
    static AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    return model;
}

void Build(Workspace& w)
{
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    ASSERT_FALSE(tgs->initialized());
    tgs->configController()->VirtualDevice(VirtualDevice());
    ASSERT_EQ(tgs->Initialize(), 0);

    static QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath("settings"));
    QCoreApplication::setOrganizationName(QStringLiteral("EditSpaceTest"));
    QCoreApplication::setApplicationName(QStringLiteral("EditSpaceTest"));

    // The base folder: the plug-in under its own name, two stand-ins under the hand-over names.
    const QDir base(folder.filePath("base"));
    ASSERT_TRUE(QDir().mkpath(base.path()));
    ASSERT_TRUE(QFile::link(QStringLiteral(EDITSPACE_PLUGIN_PATH), base.filePath("liblibeditspace.so")));
    ASSERT_TRUE(QFile::link(QStringLiteral(GOODSPACE_PLUGIN_PATH), base.filePath("liblibprintspace.so")));
    ASSERT_TRUE(QFile::link(QStringLiteral(OTHERSPACE_PLUGIN_PATH), base.filePath("liblibcreatespace.so")));

    // The toolkit owns its icon provider.
    UI::QtViewKit::Instance()->IconProvider(new RecordingIcons);
    InstallCommandFactories();

    App::ApplicationService* service = App::ApplicationService::GetInstance();
    service->SetBaseFolderPath(base.path());
    service->SetConfigFilePath(QString::fromUtf8(TestConfigFile()));
    ASSERT_TRUE(service->Initialize());
    App::IWorkspacePluginManager* manager = service->GetWorkspacePluginManager();
    w.root = manager->GetPlugin(QStringLiteral("libeditspace"));
    ASSERT_NE(w.root, nullptr);
    w.plugin = qobject_cast<WP::WorkspacePluginEdit*>(w.root);
    ASSERT_NE(w.plugin, nullptr);
    w.printSpace = manager->GetPlugin(QStringLiteral("libprintspace"));
    w.createSpace = manager->GetPlugin(QStringLiteral("libcreatespace"));
    ASSERT_TRUE(w.printSpace && w.createSpace);

    QObject::connect(w.root, &App::IWorkspacePlugin::TransitionTriggered, w.root,
                     [&w](App::IWorkspacePlugin* target, UI::ETransitionDirection direction,
                          QEasingCurve::Type easing, int duration, QVariant) {
                         w.transitions.append({target, int(direction), easing, duration});
                     });
    // The window and its widgets go while the application object still exists, then the
    // workspaces, whose scene's working folder goes with them.
    qAddPostRoutine([] {
        delete Workspace::Get().window;
        App::ApplicationService::GetInstance()->GetWorkspacePluginManager()->UnloadPlugins();
    });
    w.window = new HostWindow;
    w.window->resize(800, 600);
    w.host = new QWidget(w.window);
    w.window->setCentralWidget(w.host);
    ASSERT_TRUE(w.plugin->Initialize(w.host));
}

} // namespace

Workspace& Workspace::Get()
{
    static Workspace workspace;
    static bool built = false;
    if (!built) {
        built = true;
        Build(workspace);
    }
    return workspace;
}

DialogAnswers::DialogAnswers(QList<int> given) : answers(std::move(given))
{
    VK::TaskDialog::SetRunFunction([this](VK::TaskDialog& dialog) {
        titles << dialog.Title();
        QStringList texts;
        for (QPushButton* button : dialog.Buttons())
            texts << button->text();
        buttons << texts;
        return answers.isEmpty() ? 0 : answers.takeFirst();
    });
}

DialogAnswers::~DialogAnswers()
{
    VK::TaskDialog::SetRunFunction({});
}

void LoadBoxModel()
{
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    static G::RegionTest::MaterialFactoryScope materials;
    G::RegionTest::MeshSpec spec;
    spec.xyz = {1, 1, 1, 7, 1, 1, 7, 7, 1, 1, 7, 1, 1, 1, 7, 7, 1, 7, 7, 7, 7, 1, 7, 7};
    spec.tris = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    AutoPtr<KVX::Graphics::ZVMRenderNode>& model = Model();
    model = AutoPtr<KVX::Graphics::ZVMRenderNode>(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(
        new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), Zenthor::Objects::OctreeCellAdress()));
    cell->AddLodMesh(G::RegionTest::makeMesh(spec).get(), 15);
    cell->MaterialInst(G::RegionTest::material(L"M").get());
    model->AddChild(cell.get());
    model->GetBorderInfo()->SetInitialized(true);
    tgs->mainScene()->addSceneItem(model.get(), G::Models);
    tgs->mainScene()->syncChanges();
    Workspace::Get().plugin->GetMeshScene()->LoadFromResourceManager();
}

void EnsureModelLoaded()
{
    if (!Workspace::Get().plugin->GetMeshScene()->IsSceneLoaded())
        LoadBoxModel();
}

void EnsureEditStage()
{
    VK::ProgressBarPanel* panel = Workspace::Get().plugin->GetProgressBarPanel();
    auto controller = [panel]() -> VK::ProgressBarStageController* {
        VK::ProgressBarStage* stage = panel->ActiveMainStage();
        return stage ? stage->Controller() : nullptr;
    };
    if (auto* load = qobject_cast<WP::LoadState*>(controller()))
        load->OnLoadMeshFailed();
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return qobject_cast<WP::EditState*>(controller()) != nullptr; }));
}

void UnloadModels()
{
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    if (tgs && tgs->mainScene()) {
        tgs->mainScene()->unloadAllModels();
        tgs->mainScene()->syncChanges();
    }
    Model() = AutoPtr<KVX::Graphics::ZVMRenderNode>();
}

} // namespace EditSpaceTest
