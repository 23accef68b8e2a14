#!/usr/bin/python3
"""Converter benchmark: a 2M-face OBJ and binary PLY converted into packages, and a 10 %
decimation, each beside Open3D on the same file, on 2 and on 8 processors: wall time,
CPU-seconds and peak memory (as ratios), and, where perf can sample the run, the share of the
CPU time spent in the quadric decimater itself.

Usage: [MW_BENCH_PROCESSORS="2 8"] [MW_BENCH_FACES=2000000] [MW_BENCH_MODEL=grid|sphere] [MW_BENCH_PERF=0]
       /usr/bin/python3 bench/tools/converter/run_converter_bench.py [build-dir] [work-dir]

MW_BENCH_FACES sets about how many triangles the input holds; MW_BENCH_MODEL=sphere makes a
closed sphere of them instead of the open height field. Either may list several (for example
MW_BENCH_FACES="2000000 10000000" MW_BENCH_MODEL="grid sphere"): the first model at the first size
is converted from the OBJ and the PLY and decimated, every other input only from its binary PLY. MW_BENCH_JSON names a file that gets each
comparison with Open3D as a benchmark row (wall seconds, and the ratio of ours to Open3D's), as
scripts/bench's table reads them. MW_BENCH_PERF=0 leaves out the sampled runs (an extra run of
the converter for each row, for the decimater's share alone).
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="convbench")
converter = os.path.join(build, "bin", "ZVMConverter")
if not os.access(converter, os.X_OK):
    sys.exit("converter not built: " + converter)
try:
    import open3d  # noqa: F401
    have_open3d = True
except ImportError:
    have_open3d = False
    print("open3d missing (python3-open3d): only the converter is timed")

SIZES = [int(f) for f in os.environ.get("MW_BENCH_FACES", "2000000").replace(",", " ").split()]
MODELS = os.environ.get("MW_BENCH_MODEL", "grid").replace(",", " ").split()
if not SIZES or not MODELS or min(SIZES) <= 0 or any(m not in ("grid", "sphere") for m in MODELS):
    sys.exit("MW_BENCH_FACES takes face counts, MW_BENCH_MODEL grid or sphere")


def height_field(size):
    N = max(2, int(round((size / 2) ** 0.5)))  # N x N quads: 2 N^2 triangles
    xs, ys = np.meshgrid(np.arange(N + 1, dtype=np.float32), np.arange(N + 1, dtype=np.float32))
    zs = (np.sin(xs * 0.05) * np.cos(ys * 0.07) * 20.0).astype(np.float32)
    points = np.stack([xs.ravel(), ys.ravel(), zs.ravel()], axis=1)
    a = (np.arange(N)[None, :] + (N + 1) * np.arange(N)[:, None]).ravel()
    faces = np.concatenate([np.stack([a, a + 1, a + N + 2], 1), np.stack([a, a + N + 2, a + N + 1], 1)])
    return points, faces


def sphere(size):
    """Rings of S vertices between two poles: 2 S (R - 1) triangles."""
    s = max(3, int(round((size * 2) ** 0.5)))
    r = max(3, size // (2 * s) + 1)
    theta, phi = np.meshgrid(np.linspace(0, np.pi, r + 1)[1:-1], np.arange(s) * (2 * np.pi / s), indexing="ij")
    points = np.stack([np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), np.cos(theta)], -1).reshape(-1, 3)
    points = (np.concatenate([points, [[0, 0, 1.0], [0, 0, -1.0]]]) * 100.0).astype(np.float32)
    rings = r - 1
    ring, step = np.arange(rings - 1)[:, None], np.arange(s)[None, :]
    a, b = ring * s + step, ring * s + (step + 1) % s
    c, d = b + s, a + s
    around = np.arange(s)
    top, bottom = len(points) - 2, len(points) - 1
    faces = np.concatenate([np.stack([np.full(s, top), around, (around + 1) % s], 1),
                            np.stack([a, d, c], -1).reshape(-1, 3), np.stack([a, c, b], -1).reshape(-1, 3),
                            np.stack([np.full(s, bottom), (rings - 1) * s + (around + 1) % s, (rings - 1) * s + around], 1)])
    return points, faces


def make_inputs(model, size, with_obj):
    """The binary PLY of the input (and its OBJ when asked): their paths, the face count and the
    bytes the mesh holds in memory."""
    points, faces = sphere(size) if model == "sphere" else height_field(size)
    stem = "big" if (model, size) == ("grid", 2000000) else "%s-%d" % (model, size)
    obj = os.path.join(work, stem + ".obj") if with_obj else None
    if obj and not os.path.exists(obj):
        with open(obj, "w") as out:
            np.savetxt(out, points, fmt="v %.4f %.4f %.4f")
            np.savetxt(out, faces + 1, fmt="f %d %d %d")
    ply = os.path.join(work, stem + ".ply")
    if not os.path.exists(ply):
        with open(ply, "wb") as out:
            out.write(("ply\nformat binary_little_endian 1.0\nelement vertex %d\n"
                       "property float x\nproperty float y\nproperty float z\n"
                       "element face %d\nproperty list uchar int vertex_indices\nend_header\n"
                       % (len(points), len(faces))).encode())
            out.write(points.astype("<f4").tobytes())
            rec = np.zeros(len(faces), dtype=[("n", "u1"), ("v", "<i4", 3)])
            rec["n"] = 3
            rec["v"] = faces
            out.write(rec.tobytes())
    # Positions, normals and 32-bit indices as held in memory.
    in_memory = len(points) * 24 + len(faces) * 12
    return obj, ply, len(faces), in_memory


def processors(count):
    """The first `count` processors this process may use (all of them when there are fewer)."""
    allowed = sorted(os.sched_getaffinity(0))
    return set(allowed[:count])


def run(argv, cpus):
    """Wall seconds, CPU-seconds and peak resident bytes of one run on the given processors."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(argv), err))
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def decimater_share(argv, cpus):
    """Share of the sampled CPU time spent inside the decimater's decimate() (or
    decimate_to_faces()) calls, callees
    included (stacks unwound from DWARF data), or None without perf or with MW_BENCH_PERF=0."""
    if os.environ.get("MW_BENCH_PERF") == "0" or not os.access("/usr/bin/perf", os.X_OK):
        return None
    data = os.path.join(work, "perf.data")
    record = subprocess.run(["/usr/bin/perf", "record", "--call-graph", "dwarf,8192", "-F", "40", "-o", data, "--"]
                            + argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    if record.returncode != 0:
        return None
    report = subprocess.run(["/usr/bin/perf", "report", "-i", data, "--children", "--sort", "sym", "--stdio",
                             "-g", "none"], capture_output=True, text=True)
    for line in report.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[0].endswith("%") and "ZvmDecimater::run" in line:
            return float(parts[0][:-1]) / 100.0
    return 0.0


def open3d_script(src, dst, decimate_to=0):
    code = ("import open3d as o3d\nm=o3d.io.read_triangle_mesh(%r)\n" % src)
    if decimate_to:
        code += "m=m.simplify_quadric_decimation(%d)\n" % decimate_to
    code += "o3d.io.write_triangle_mesh(%r, m, write_ascii=False)\n" % dst
    return ["/usr/bin/python3", "-c", code]


rows = []


def report(label, ours, theirs, in_memory, share, faces, model, peer="read and write"):
    if theirs:
        rows.append({"name": "%s, %d faces, %s, %d processors (peer: Open3D's %s, Python's start-up included)" % (
            label, faces, model, len(cpus), peer), "run_type": "iteration", "real_time": ours[0], "time_unit": "s",
            "ratio": ours[0] / theirs[0]})
    line = "%-30s %7.2f s %7.1f CPU-s %6.0f MB" % (label, ours[0], ours[1], ours[2] / 2**20)
    if in_memory:
        line += "  peak/in-memory %.2f" % (ours[2] / in_memory)
    if share is not None:
        line += "  decimater %.0f %% of CPU (%.1f CPU-s outside it)" % (100.0 * share, ours[1] * (1.0 - share))
    if theirs:
        line += "  | open3d %7.2f s %7.1f CPU-s %6.0f MB  time ratio %.2f  CPU ratio %.2f  memory ratio %.2f" % (
            theirs[0], theirs[1], theirs[2] / 2**20, ours[0] / theirs[0], ours[1] / max(theirs[1], 1e-9),
            ours[2] / theirs[2])
    print(line, flush=True)


inputs = []
for model in MODELS:
    for size in SIZES:
        obj, ply, faces, in_memory = make_inputs(model, size, not inputs)
        print("input: %s, %d faces, %.0f MB in memory" % (model, faces, in_memory / 2**20))
        inputs.append((model, obj, ply, faces, in_memory))
# MW_BENCH_PROCESSORS="2" limits the runs to a shared machine's fair part.
for count in [int(c) for c in os.environ.get("MW_BENCH_PROCESSORS", "2 8").split()]:
    cpus = processors(count)
    print("--- %d processors" % len(cpus), flush=True)
    for model, obj, ply, faces, in_memory in inputs:
        for src in (obj, ply):
            if not src:
                continue
            argv = [converter, "--input=" + src, "--output=" + os.path.join(work, "out.zvm")]
            ours = run(argv, cpus)
            theirs = run(open3d_script(src, os.path.join(work, "o3d.ply")), cpus) if have_open3d else None
            report("package from " + os.path.basename(src), ours, theirs, in_memory, decimater_share(argv, cpus),
                   faces, model)
    model, _, ply, faces, _ = inputs[0]
    target = faces // 10
    argv = [converter, "--input=" + ply, "--output=" + os.path.join(work, "dec.ply"), "--decimateTargetF=%d" % target]
    ours = run(argv, cpus)
    theirs = run(open3d_script(ply, os.path.join(work, "o3d-dec.ply"), target), cpus) if have_open3d else None
    report("decimation to 10 %", ours, theirs, 0, decimater_share(argv, cpus), faces, model,
           "read, quadric decimation and write")
if os.environ.get("MW_BENCH_JSON"):
    with open(os.environ["MW_BENCH_JSON"], "w") as out:
        json.dump({"benchmarks": rows}, out)
