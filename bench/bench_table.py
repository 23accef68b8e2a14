#!/usr/bin/python3
"""Reads the JSON reports of the benchmark programs (Google Benchmark's --benchmark_format=json)
and prints one table: each comparison with its peer as ours, the peer and their ratio, always
our time over the peer's for the same work (below 1: ours is faster).

A program's rows are compared in one of two ways:
- the canvas benchmarks pair rows of their own (the canvas against the bare GL loop at equal
  camera and samples, time a frame; the open against Open3D's read and render);
- any other row with a counter named ratio or ratio_<what> gives that ratio (our time over the
  peer's); ours is the row's own time and the peer's time follows from the ratio, unless the row
  names both times of the same work (counters ours_s and peer_s);
- rows of ours and of a peer doing the same work as separate benchmarks: BM_<what>_Ours against
  each BM_<what>_<peer>, and the pairs of PAIRS; the ratio of their mean times.
A comparison that failed (a row with an error, or a peer that could not run and says why in its
label) is a row too, its reason in the place of the peer's time.

Usage: bench_table.py <load-before> <load-after> report.json...
"""
import json
import os
import sys


def all_rows_of(path):
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return []
    return [b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]


def merged(rows):
    """One row a benchmark: with repetitions, the mean of each figure over them, so that both
    sides of a comparison give the same statistic."""
    groups = {}
    for r in rows:
        groups.setdefault(r["name"], []).append(r)
    out = []
    for name, group in groups.items():
        row = dict(group[-1])
        for key, value in group[-1].items():
            if isinstance(value, (int, float)) and not isinstance(value, bool) and key not in (
                    "repetitions", "repetition_index", "threads", "family_index", "per_family_instance_index"):
                values = [g[key] for g in group if isinstance(g.get(key), (int, float))]
                row[key] = sum(values) / len(values)
        out.append(row)
    return out


def rows_of(path):
    return merged([b for b in all_rows_of(path) if not b.get("error_occurred")])


# Labels by which a row says that its peer could not run.
PEER_FAILED = ("open3d failed", "open3d printed no rate", "xmllint could not run", "Open3D", "open3d", "bare GL loop not run", "ffmpeg not available")


def failed(rows):
    """Rows whose measurement or peer failed, with the reason."""
    out = []
    for r in rows:
        if r.get("error_occurred"):
            out.append((r["name"], "failed", r.get("error_message", "no reason given")))
        elif r.get("label", "").startswith(PEER_FAILED):
            out.append((r["name"], "%.3g %s" % (r.get("real_time", 0), r.get("time_unit", "ns")), r["label"]))
    return out


# Benchmarks of one program whose rows do the same work, ours first; rows of the two with the
# same arguments are paired.
PAIRS = {
    "basicutil_compress_bench": [("BM_UnzipFile", "BM_UnzipProgram"), ("BM_UnzipFile", "BM_BsdtarExtract"),
                                 ("BM_CompressFiles", "BM_ZipProgram"), ("BM_DecompressFile", "BM_GzipProgram")],
    "algorithm_repair_bench": [("BM_HoleFillSurface", "BM_HoleFillCgalDirect")],
    "bench_package": [("BM_StreamLoad", "BM_UnzipMeshEntries"), ("BM_Write", "BM_ZipStoreSameEntries")],
    "bench_retopo_plane_cuts": [("BM_PlaneCutsOurs", "BM_PlaneCutsLibrary")],
    "bench_retopo_tess_remesh": [("BM_RemeshOurs", "BM_RemeshLibrary")],
    "bench_taskmanager": [("BM_TaskManagerTasks", "BM_BareConcurrentTasks"), ("BM_TaskManagerGroups", "BM_BareConcurrentGroups")],
    "bench_zvpload": [("BM_ZvpLoad", "BM_UnzipCommand")],
    "kvx_devices_bench": [("BM_DeviceFrame", "BM_BareGLFrame")],
    "tgs_distortion_bench": [("BM_Distort", "BM_ConvertBarrel")],
}

# Counters of other names that give our time over the peer's for the same work: the counter, the
# counters of our time and of the peer's (or None), and the peer's name.
RATIO_COUNTERS = {
    "algorithm_uv_bench": [("time_ratio", "pipeline_s", "plain_lscm_same_charts_s", "plain LSCM on the same charts")],
    "bench_retopo_region_paths": [("time_ratio", None, None, "Boost.Graph's Dijkstra")],
    "editspace_turntable_video_bench": [("encode_ratio", "encode_s", "ffmpeg_s", "ffmpeg")],
    "printspace_print_road_bench": [("pack_ratio", "packing_s", "bsdtar_alone_s", "bsdtar"),
                                    ("stl_ratio", "stl_job_s", "open3d_s", "Open3D")],
    "tgs_video_bench": [("encode_vs_ffmpeg", "encode_s", "ffmpeg_from_png_s", "ffmpeg")],
    "viewkit_photo_grid_bench": [("time_ratio", None, None, "plain scaled QImageReader decoding")],
    "viewkit_progress_indicator_bench": [("vs_conical_fill", None, None, "one QConicalGradient fill")],
}

# The library's own parts of a benchmark's name (after its arguments).
RUN_OPTIONS = ("iterations:", "repeats:", "min_time:", "min_warmup_time:", "real_time", "manual_time")


def arguments(name):
    """A benchmark's arguments: its name after the function's, without the library's run options."""
    return "/".join(p for p in name.split("/")[1:] if not p.startswith(RUN_OPTIONS))


def seconds(r):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}.get(r.get("time_unit", "ns"), 1e-9)
    return r.get("real_time", 0) * scale


def paired(program, rows):
    """Ours against a peer where each is a benchmark of its own."""
    by_name = {r["name"]: r for r in rows}
    pairs = [(x["name"], y["name"]) for a, b in PAIRS.get(program, []) for x in rows for y in rows
             if x["name"].split("/")[0] == a and y["name"].split("/")[0] == b and arguments(x["name"]) == arguments(y["name"])]
    for name in by_name:
        if name.startswith("BM_") and "_Ours" in name:
            stem, rest = name.split("_Ours", 1)
            for other in by_name:
                if other != name and other.startswith(stem + "_") and "_Ours" not in other:
                    pairs.append((name, other))
    out = []
    for a, b in pairs:
        if a in by_name and b in by_name and seconds(by_name[a]) > 0 and seconds(by_name[b]) > 0:
            ours, peer = seconds(by_name[a]), seconds(by_name[b])
            out.append(("%s against %s" % (a, b), "%.3g s" % ours, "%.3g s" % peer, ours / peer))
    return out


def canvas_orbit(rows):
    """The canvas's time a frame against the bare loop's, for each size and view. The bare loop
    draws every cell at full resolution; the canvas its levels of detail, whose triangles a
    frame are named when fewer. Then the canvas at its chosen levels against itself at full
    resolution (the peer column) for the same camera."""
    ours = {r["name"].split("/", 1)[1]: r for r in rows if r["name"].startswith("BM_CanvasOrbitDrag/")}
    out = []
    for r in rows:
        if not r["name"].startswith("BM_BareGLOrbit/"):
            continue
        key = r["name"].split("/", 1)[1]
        if key in ours and r.get("fps", 0) > 0 and ours[key].get("fps", 0) > 0:
            a, b = ours[key]["fps"], r["fps"]
            name = "orbit %s triangles, %s" % (key.split("/")[0], ours[key].get("label", ""))
            full = ours[key].get("triangles", 0)
            drawn = ours[key].get("drawn_triangles", 0)
            if 0 < drawn < full:
                name += " (canvas drew %.0f a frame at coarser levels; peer all %.0f)" % (drawn, full)
            elif drawn >= full > 0:
                name += " (both at full resolution)"
            else:
                name += " (canvas at its levels of detail; peer at full resolution)"
            out.append((name, "%.2f ms" % (1e3 / a), "%.2f ms" % (1e3 / b), b / a))
    # The canvas at the levels it chose against the canvas with every cell at full resolution,
    # at the last camera of its orbit: triangles of each frame and how much of the picture differs.
    for key, r in sorted(ours.items()):
        chosen, full, fps_full = r.get("chosen_triangles", 0), r.get("full_triangles", 0), r.get("full_fps", 0)
        if full > 0 and fps_full > 0 and r.get("fps", 0) > 0:
            name = "orbit %s triangles, %s: ours at the chosen levels (%.0f triangles) vs full resolution " \
                   "(%.0f triangles), %.4f %% of the pixels differ" % (
                       key.split("/")[0], r.get("label", ""), chosen, full, r.get("differ_percent", -1))
            if r.get("covered_pixels", 0) > 0:
                name += "; the model covers %.0f pixels, %.2f chosen triangles a covered pixel" % (
                    r["covered_pixels"], r.get("triangles_per_pixel", chosen / r["covered_pixels"]))
            out.append((name, "%.2f ms" % (1e3 / r["fps"]), "%.2f ms" % (1e3 / fps_full), fps_full / r["fps"]))
    return out


def canvas_open(rows):
    """The open to the framed picture against Open3D's read and render of the same file (its
    Python start-up and import left out, and named)."""
    out = []
    for r in rows:
        peer = r.get("o3d_read_s", 0) + r.get("o3d_render_s", 0)
        if r.get("total_s", 0) > 0 and peer > 0:
            name = "open %s faces, %s" % (r["name"].split("/")[1], r.get("label", "").split(",")[0])
            if "o3d_startup_s" in r:
                name += " (peer: read and render; its Python start-up and import, %.2f s, left out)" % r["o3d_startup_s"]
            out.append((name, "%.2f s" % r["total_s"], "%.2f s" % peer, r["total_s"] / peer))
    return out


def generic(rows, program=""):
    out = []
    for r in rows:
        unit = r.get("time_unit", "ns")
        ours = r.get("real_time", 0)
        for key, ours_key, peer_key, peer in RATIO_COUNTERS.get(program, []):
            value = r.get(key, 0)
            if isinstance(value, (int, float)) and value > 0:
                a, b = r.get(ours_key, 0) if ours_key else 0, r.get(peer_key, 0) if peer_key else 0
                out.append(("%s (against %s)" % (r["name"], peer), "%.3g s" % a if a > 0 else "-",
                            "%.3g s" % b if b > 0 else "-", value))
        for key, value in sorted(r.items()):
            if not (key == "ratio" or key.startswith("ratio_")) or not isinstance(value, (int, float)) or value <= 0:
                continue
            name = r["name"] + ("" if key == "ratio" else " (" + key[6:] + ")")
            if key == "ratio" and r.get("ours_s", 0) > 0 and r.get("peer_s", 0) > 0:
                out.append((name, "%.3g s" % r["ours_s"], "%.3g s" % r["peer_s"], value))
                continue
            peer = ours / value if key == "ratio" else 0
            out.append((name, "%.3g %s" % (ours, unit), "%.3g %s" % (peer, unit) if peer else "-", value))
    return out


def reconstruction(rows):
    """Best and Draft through the adapters against the bare structure-from-motion chain on the
    same photos (features, every pair matched, the mapper)."""
    out = []
    for r in rows:
        parts = dict(p.split(":", 1) for p in r["name"].split("/")[1:] if ":" in p)
        views = "%s views at %s x %s" % (parts.get("views", "?"), parts.get("width", "?"), parts.get("height", "?"))
        bare = r.get("bare_s", 0)
        for quality in ("best", "draft"):
            ours = r.get(quality + "_s", 0)
            if ours > 0 and bare > 0:
                out.append(("%s, %s against the bare sparse run" % (views, quality.capitalize()),
                            "%.1f s" % ours, "%.1f s" % bare, ours / bare))
    return out


SPECIAL = {"viewkit_canvas_orbit_bench": canvas_orbit, "viewkit_canvas_open_bench": canvas_open,
           "localengines_reconstruction_bench": reconstruction}


def main():
    before, after, reports = sys.argv[1], sys.argv[2], sys.argv[3:]
    table, broken = [], []
    for path in reports:
        program = os.path.basename(path).rsplit(".", 1)[0]
        rows = rows_of(path)
        rows_of_program = SPECIAL[program](rows) if program in SPECIAL else generic(rows, program)
        for name, ours, peer, ratio in rows_of_program + paired(program, rows):
            table.append((program, name, ours, peer, ratio))
        for name, ours, why in failed(all_rows_of(path)):
            broken.append((program, name, ours, why))
    width = max([len(p) + len(n) + 2 for p, n, _, _, _ in table] + [20])
    print("load average before: %s, after: %s" % (before, after))
    print("ratio: our time over the peer's for the same work (below 1: ours is faster)")
    print("%-*s %14s %14s %8s" % (width, "benchmark", "ours", "peer", "ratio"))
    for program, name, ours, peer, ratio in table:
        print("%-*s %14s %14s %8.2f" % (width, program + ": " + name, ours, peer, ratio))
    for program, name, ours, why in broken:
        print("%-*s %14s %14s %8s  %s" % (width, program + ": " + name, ours, "-", "-", why))
    if not table and not broken:
        print("(no benchmark reported a comparison)")


if __name__ == "__main__":
    main()
