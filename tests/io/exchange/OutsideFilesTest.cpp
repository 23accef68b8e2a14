// Files written by other programs (Open3D, meshio through Debian's Python) load with the
// counts those programs report.

#include "TestFiles.h"

#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ExchangeTest;

namespace {

// Prints "name faces vertices" per written file.
const char* kScript = R"PY(
import sys, os
out = sys.argv[1] if len(sys.argv) > 1 else os.environ['MW_OUT']
import numpy as np
try:
    import open3d as o3d
except ImportError:
    o3d = None
try:
    import meshio
except ImportError:
    meshio = None
if o3d is None and meshio is None:
    print('SKIP neither open3d nor meshio')
    sys.exit(0)
if o3d is not None:
    m = o3d.geometry.TriangleMesh.create_sphere(radius=1.0, resolution=24)
    m.compute_vertex_normals()
    nf, nv = len(m.triangles), len(m.vertices)
    for name, kw in [('o3d.obj', {}), ('o3d_bin.stl', {}), ('o3d_bin.ply', {}), ('o3d_ascii.ply', {'write_ascii': True})]:
        o3d.io.write_triangle_mesh(os.path.join(out, name), m, **kw)
        print(name, nf, nv)
if meshio is not None:
    pts = np.array([[x, y, 0.5 * x * y] for y in range(20) for x in range(30)], dtype=float)
    tris = []
    for y in range(19):
        for x in range(29):
            a = y * 30 + x
            tris += [[a, a + 1, a + 31], [a, a + 31, a + 30]]
    tris = np.array(tris)
    for name, kw in [('meshio.obj', {}), ('meshio_ascii.stl', {'binary': False}), ('meshio_bin.stl', {'binary': True}),
                     ('meshio_ascii.ply', {'binary': False}), ('meshio_bin.ply', {'binary': True})]:
        meshio.write(os.path.join(out, name), meshio.Mesh(pts, [('triangle', tris)]), **kw)
        print(name, len(tris), len(pts))
)PY";

}  // namespace

TEST(OutsideFiles, LoadWithTheirCounts) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::string output;
    const std::string script = std::string("import os\nos.environ['MW_OUT'] = '") + root + "'\n" + kScript;
    if (!RunPython(script, output)) MW_SKIP_WITHOUT_JUDGE("Debian's Python with open3d or meshio is missing: " << output);
    if (output.rfind("SKIP", 0) == 0) MW_SKIP_WITHOUT_JUDGE(output);
    std::istringstream lines(output);
    std::string line;
    size_t files = 0;
    while (std::getline(lines, line)) {
        // Other lines are the programs' own messages.
        std::istringstream fields(line);
        std::string name;
        size_t faces = 0, vertices = 0;
        if (!(fields >> name >> faces >> vertices) || name.find('.') == std::string::npos) continue;
        Loaded loaded = Load(root + "/" + name);
        ASSERT_TRUE(loaded.model) << name << " status " << loaded.status;
        EXPECT_EQ(loaded.faces(), faces) << name;
        EXPECT_EQ(loaded.vertices(), vertices) << name;
        ++files;
    }
    EXPECT_GE(files, 4u) << output;
}
