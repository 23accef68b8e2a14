#!/bin/sh
# Times the vertex-normal pass on the 5-million-triangle grid mesh against Open3D's
# compute_vertex_normals on the same mesh and prints the ratio (ours / Open3D).
# Usage: run_normals_vs_open3d.sh <build-dir>
set -eu
build="${1:-build}"
bench="$build/bench/objects_normals_bench"
[ -x "$bench" ] || { echo "missing $bench: build objects_normals_bench first" >&2; exit 1; }

report=$("$bench" --benchmark_format=csv 2>/dev/null)
ours_ms=$(printf '%s\n' "$report" | awk -F, '/^"?BM_VertexNormals/ { print $4 }' | tail -1)
tangent_ms=$(printf '%s\n' "$report" | awk -F, '/^"?BM_TangentFrames/ { print $4 }' | tail -1)

if ! /usr/bin/python3 -c "import open3d, numpy" 2>/dev/null; then
    echo "ours: ${ours_ms} ms per normal pass, ${tangent_ms} ms per tangent-frame pass; Open3D is not available to /usr/bin/python3, no ratio"
    exit 0
fi

open3d_ms=$(/usr/bin/python3 - <<'PY'
import time
import numpy as np
import open3d as o3d

side = 1582
ys, xs = np.mgrid[0:side, 0:side].astype(np.float64)
z = (np.sin(0.05 * xs) * np.cos(0.07 * ys)).astype(np.float32).astype(np.float64)
vertices = np.stack([xs.ravel(), ys.ravel(), z.ravel()], axis=1)
i = (np.arange(side - 1)[None, :] + side * np.arange(side - 1)[:, None]).ravel()
triangles = np.concatenate([np.stack([i, i + 1, i + side], 1), np.stack([i + 1, i + side + 1, i + side], 1)])
mesh = o3d.geometry.TriangleMesh(o3d.utility.Vector3dVector(vertices), o3d.utility.Vector3iVector(triangles.astype(np.int32)))
best = None
for _ in range(5):
    mesh.vertex_normals = o3d.utility.Vector3dVector()
    start = time.perf_counter()
    mesh.compute_vertex_normals(normalized=True)
    elapsed = (time.perf_counter() - start) * 1000.0
    best = elapsed if best is None else min(best, elapsed)
print(f"{best:.3f}")
PY
)

echo "triangles: $(( 2 * 1581 * 1581 ))"
echo "ours:      ${ours_ms} ms per vertex-normal pass"
echo "ours:      ${tangent_ms} ms per tangent-frame pass (normals already present)"
echo "Open3D:    ${open3d_ms} ms per compute_vertex_normals"
awk -v a="$ours_ms" -v b="$open3d_ms" 'BEGIN { printf "ratio (ours / Open3D): %.3f\n", a / b }'
