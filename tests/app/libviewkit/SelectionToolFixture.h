#pragma once
// The surface tools on a real canvas: the canvas fixture's view and document, a model of 64
// separate small triangles on the plane z = 4 (one in each unit square of [0, 8]^2, covering
// [i + 0.25, i + 0.75] x [j + 0.25, j + 0.75]) seen square-on by a camera at a known pose
// through a 400 x 400 viewport, the pixels of world points, and the faces the viewport's
// selection holds. Whole-unit coordinates lie in the gaps between the triangles, so a region
// with corners there holds every triangle wholly or not at all.

#include "MeshGraphicsViewFixture.h"

#include "graphics/system/CameraController.h"
#include "graphics/system/Viewport.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QPolygonF>
#include <QThread>

#include <cmath>
#include <set>

namespace CanvasTest {

typedef std::set<int> Faces;

inline G::RegionTest::MeshSpec triangleGrid()
{
    G::RegionTest::MeshSpec spec;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const float x = float(i) + 0.25f, y = float(j) + 0.25f;
            const unsigned base = unsigned(spec.xyz.size() / 3);
            spec.xyz.insert(spec.xyz.end(), {x, y, 4, x + 0.5f, y, 4, x, y + 0.5f, 4});
            spec.tris.insert(spec.tris.end(), {base, base + 1, base + 2});
        }
    return spec;
}

// Face f of the grid lies in the unit square (f % 8, f / 8).
inline QPointF gridCorner(int face, int k)
{
    const double x = face % 8 + 0.25, y = face / 8 + 0.25;
    return k == 0 ? QPointF(x, y) : k == 1 ? QPointF(x + 0.5, y) : QPointF(x, y + 0.5);
}

inline QPointF gridCentre(int face) { return QPointF(face % 8 + 0.5, face / 8 + 0.4); }

struct SurfaceFixture : CanvasFixture {
    static constexpr int kSize = 400;
    G::CameraController* camera = nullptr;

    void SetUp() override
    {
        CanvasFixture::SetUp();
        ASSERT_NE(view->GetViewport(), nullptr);
        view->resize(kSize, kSize);
        view->ResizeViewport();
        loadModel(triangleGrid());
        camera = dynamic_cast<G::CameraController*>(view->GetViewport()->cameraController());
        ASSERT_NE(camera, nullptr);
        // The load flies the camera to the model; the tests' pose follows once it has landed.
        settle();
        look(QVector3D(4, 4, 20), QVector3D(4, 4, 4));
        settle();
    }
    // Renders until the camera stays where it is for a few frames.
    void settle()
    {
        int still = 0;
        QElapsedTimer timer;
        timer.start();
        while (still < 5 && timer.elapsed() < 5000) {
            const Zenthor::Objects::Vector3<float> before = camera->position();
            view->GetViewport()->render();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
            const Zenthor::Objects::Vector3<float> after = camera->position();
            still = (before - after).length() < 1e-6f ? still + 1 : 0;
        }
    }
    void look(const QVector3D& eye, const QVector3D& target, const QVector3D& up = QVector3D(0, 1, 0))
    {
        camera->updateAspectRatio(kSize, kSize);
        Dravik::CameraParameters c;
        c.eye = Dravik::Vector3(eye.x(), eye.y(), eye.z());
        c.target = Dravik::Vector3(target.x(), target.y(), target.z());
        c.up = Dravik::Vector3(up.x(), up.y(), up.z());
        c.fovBottom = c.fovTop = c.fovLeft = c.fovRight = 22.5;
        ASSERT_TRUE(camera->ApplyCameraParameters(c));
        sync();
    }
    // The pixel at which a point of the model's plane (z = 4) is seen.
    QPointF pixel(const QPointF& onPlane) { return pixel(QVector3D(float(onPlane.x()), float(onPlane.y()), 4)); }
    QPointF pixel(const QVector3D& p)
    {
        Zenthor::Objects::Vector3<double> world(p.x(), p.y(), p.z());
        Zenthor::Objects::Vector2<double> screen;
        EXPECT_TRUE(camera->worldToScreenPoint(world, screen)) << p.x() << "," << p.y() << "," << p.z();
        return QPointF(screen.x, screen.y);
    }
    QPoint pixelAt(double x, double y) { return pixel(QPointF(x, y)).toPoint(); }

    // The faces of the grid that the viewport's selection holds.
    Faces selected()
    {
        Faces out;
        G::ISelectionManager* manager = view->GetViewport()->selectionManager();
        if (!manager)
            return out;
        std::unique_ptr<G::ZvmSelectionSet> set(manager->GetSelectedResult());
        if (!set)
            return out;
        for (const auto& entry : set->Result()) {
            if (entry.second.empty())
                for (int f = 0; f < 64; ++f)
                    out.insert(f);
            for (int f : entry.second)
                out.insert(f);
        }
        return out;
    }
    // The faces whose three corners project inside the screen polygon.
    Faces facesInside(const QPolygonF& screen)
    {
        Faces out;
        for (int f = 0; f < 64; ++f) {
            bool inside = true;
            for (int k = 0; k < 3; ++k)
                inside = inside && screen.containsPoint(pixel(gridCorner(f, k)), Qt::OddEvenFill);
            if (inside)
                out.insert(f);
        }
        return out;
    }
    // The faces in the squares [x0, x1) x [y0, y1) of the grid.
    static Faces block(int x0, int y0, int x1, int y1)
    {
        Faces out;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                out.insert(y * 8 + x);
        return out;
    }

    static QMouseEvent mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return QMouseEvent(type, at, at, at, button, held, modifiers);
    }
    static QMouseEvent press(QPointF at, Qt::MouseButton button = Qt::LeftButton,
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return mouse(QEvent::MouseButtonPress, at, button, button, modifiers);
    }
    static QMouseEvent move(QPointF at, Qt::MouseButtons held = Qt::NoButton)
    {
        return mouse(QEvent::MouseMove, at, Qt::NoButton, held);
    }
    static QMouseEvent release(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        return mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    static QKeyEvent key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return QKeyEvent(QEvent::KeyPress, k, modifiers);
    }
};

} // namespace CanvasTest
