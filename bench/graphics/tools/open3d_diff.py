"""Open3D's side of the difference-analysis benchmark: the distance of every model vertex to
a dense sample of the reference surface (compute_point_cloud_distance). Prints "key value"."""
import sys
import time

import numpy as np
import open3d as o3d


def main(vertices_path, reference_path, samples):
    vertices = o3d.io.read_point_cloud(vertices_path, format="xyz")
    reference = o3d.io.read_triangle_mesh(reference_path)
    start = time.perf_counter()
    sample = reference.sample_points_uniformly(number_of_points=samples)
    sampled = time.perf_counter() - start
    start = time.perf_counter()
    distances = np.asarray(vertices.compute_point_cloud_distance(sample))
    measured = time.perf_counter() - start
    print("sample_s", sampled)
    print("distance_s", measured)
    print("vertices", len(distances))
    print("mean_distance", float(distances.mean()) if len(distances) else 0.0)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
