#pragma once
// The edit workspace plug-in made active with its canvas over a grid of a given number of
// triangles (graphics system on the null device), for panels that find the canvas through the
// active workspace.
#include "tests/app/libviewkit/MeshGraphicsViewFixture.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libuiframe/mainwindow.h"
#include "workspacepluginedit.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

struct ExportPanelsFixture : CanvasTest::CanvasFixture {
    // The main window around the host, for tests that need the left panel and its flyouts.
    std::unique_ptr<Quarvel::Halvestra::UI::MainWindow> window;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit> plugin;

    static Quarvel::Halvestra::Tarnquist::Application::IWorkspacePluginManager* manager()
    {
        return Quarvel::Halvestra::Tarnquist::Application::ApplicationService::GetInstance()->GetWorkspacePluginManager();
    }
    // A flat grid of `triangles` (even) faces inside the world box.
    static CanvasTest::G::RegionTest::MeshSpec grid(int triangles)
    {
        const int quads = triangles / 2;
        const int columns = std::min(1000, std::max(1, quads));
        const int rows = quads / columns;
        CanvasTest::G::RegionTest::MeshSpec spec;
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= columns; ++c) {
                spec.xyz.push_back(1.0f + 6.0f * float(c) / float(columns));
                spec.xyz.push_back(1.0f + 6.0f * float(r) / float(std::max(rows, 1)));
                spec.xyz.push_back(4.0f);
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const unsigned a = unsigned(r * (columns + 1) + c), b = a + 1, d = a + unsigned(columns + 1), e = d + 1;
                spec.tris.insert(spec.tris.end(), {a, b, e, a, e, d});
            }
        return spec;
    }
    // The plug-in's canvas holds the grid and the plug-in is the active workspace.
    bool activateCanvasWithTriangles(int triangles)
    {
        return activateCanvasWith(grid(triangles)) && plugin->GetMeshScene()->GetTriangleCount() == quint64(triangles);
    }
    // The same with a mesh of one's own; in `window` when given (the host is its central widget).
    bool activateCanvasWith(const CanvasTest::G::RegionTest::MeshSpec& spec,
                            Quarvel::Halvestra::UI::MainWindow* inWindow = nullptr)
    {
        host.reset(new QWidget(inWindow));
        if (inWindow)
            inWindow->setCentralWidget(host.get());
        else
            host->resize(800, 600);
        plugin.reset(new Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit);
        if (!plugin->Initialize(host.get()) || !plugin->GetMeshView() || !plugin->GetMeshScene())
            return false;
        loadModel(spec);
        plugin->GetMeshScene()->LoadFromResourceManager();
        manager()->SetActivePlugin(plugin.get());
        return plugin->GetMeshScene()->GetTriangleCount() == quint64(spec.tris.size() / 3);
    }
    // The host has no layout of its own: the workspace's page fills it, so the canvas gets the
    // host's size (`size` when given), and the host is shown and exposed.
    bool showWorkspaceFillingHost(const QSize& size = QSize())
    {
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(plugin->GetWorkspaceWidget());
        if (size.isValid())
            host->resize(size);
        host->show();
        return QTest::qWaitForWindowExposed(host.get());
    }
    void TearDown() override
    {
        manager()->SetActivePlugin(nullptr);
        // A window goes first, with the host and the plug-in's layer widgets it holds.
        if (window) {
            (void)host.release();
            window.reset();
        }
        plugin.reset();
        host.reset();
        CanvasTest::CanvasFixture::TearDown();
    }
};
