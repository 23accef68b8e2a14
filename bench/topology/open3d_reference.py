#!/usr/bin/python3
"""Reference figures from Open3D for the topology benchmarks.

  open3d_reference.py timings <mesh.ply> <mesh.stl> <out-dir>
      read/write times of binary PLY and STL
  open3d_reference.py decimate <mesh.ply> <out-dir> <target-triangles>
      quadric decimation to the target (border weighted heavily, as ours keeps the border);
      writes <out-dir>/open3d_decimated.ply; run beside each of ours
  open3d_reference.py hausdorff <reference.ply> <mesh.ply>
      symmetric Hausdorff distance, estimated on uniformly sampled surface points

Output: one "key value" pair per line.
"""
import sys
import time

import numpy as np
import open3d as o3d


def timed(function):
    start = time.perf_counter()
    result = function()
    return result, time.perf_counter() - start


def timings(ply, stl, out_dir):
    mesh, read_ply = timed(lambda: o3d.io.read_triangle_mesh(ply))
    _, write_ply = timed(lambda: o3d.io.write_triangle_mesh(
        out_dir + "/open3d_out.ply", mesh, write_ascii=False, compressed=False,
        write_vertex_normals=False, write_vertex_colors=False, write_triangle_uvs=False))
    _, read_stl = timed(lambda: o3d.io.read_triangle_mesh(stl))
    mesh.compute_triangle_normals()  # the STL writer needs them; not part of the timing
    _, write_stl = timed(lambda: o3d.io.write_triangle_mesh(out_dir + "/open3d_out.stl", mesh))
    for key, value in (("read_ply", read_ply), ("write_ply", write_ply), ("read_stl", read_stl),
                       ("write_stl", write_stl)):
        print(key, value)


def decimate(ply, out_dir, target):
    mesh = o3d.io.read_triangle_mesh(ply)
    decimated, seconds = timed(lambda: mesh.simplify_quadric_decimation(
        target_number_of_triangles=target, boundary_weight=1.0e6))
    o3d.io.write_triangle_mesh(out_dir + "/open3d_decimated.ply", decimated, write_ascii=False)
    print("decimate", seconds)
    print("decimated_faces", len(decimated.triangles))


def one_sided(points, mesh):
    scene = o3d.t.geometry.RaycastingScene()
    scene.add_triangles(o3d.t.geometry.TriangleMesh.from_legacy(mesh))
    query = o3d.core.Tensor(np.asarray(points, dtype=np.float32))
    return float(scene.compute_distance(query).numpy().max())


def hausdorff(reference, candidate, samples=200000):
    a = o3d.io.read_triangle_mesh(reference)
    b = o3d.io.read_triangle_mesh(candidate)
    pa = np.vstack([np.asarray(a.vertices), np.asarray(a.sample_points_uniformly(samples).points)])
    pb = np.vstack([np.asarray(b.vertices), np.asarray(b.sample_points_uniformly(samples).points)])
    print("hausdorff", max(one_sided(pa, b), one_sided(pb, a)))


if __name__ == "__main__":
    if sys.argv[1] == "timings":
        timings(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "decimate":
        decimate(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "hausdorff":
        hausdorff(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown mode " + sys.argv[1])
