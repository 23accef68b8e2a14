#!/usr/bin/python3
"""Open3D's read times for the exchange-format benchmarks.

  open3d_reference.py <mesh.obj> <mesh.stl> <mesh.ply>

Reads each file with read_triangle_mesh, best of three runs, and prints one
"read_<format> <seconds>" line per file, then "faces_<format> <count>".
"""
import sys
import time

import open3d as o3d


def best_read(path):
    best, faces = None, 0
    for _ in range(3):
        start = time.perf_counter()
        mesh = o3d.io.read_triangle_mesh(path)
        elapsed = time.perf_counter() - start
        faces = len(mesh.triangles)
        best = elapsed if best is None else min(best, elapsed)
    return best, faces


def main(arguments):
    for path in arguments:
        key = path.rsplit(".", 1)[-1].lower()
        seconds, faces = best_read(path)
        print("read_" + key, seconds)
        print("faces_" + key, faces)


if __name__ == "__main__":
    main(sys.argv[1:])
