"""Renders views of a noise-textured sphere of radius 1 at the origin beside a noise-textured
cube (centre (2.3, 0.2, -0.3), side 1.3) as PPM files, from cameras on a ring around them
that rises and falls twice between 10 degrees below and 35 degrees above. Writes "cameras.txt" beside them: per view
its file name and the camera centre.

usage: render_views.py <folder> <count> <width> <height> [<portrait every> [<held out>]]

Held-out views ("held_00.ppm", ...) lie on the ring halfway between views, spread around it.

With a portrait step k, every k-th view (from the second) is rendered with width and height
swapped, as a camera held upright would take it.
"""
import sys

import numpy as np

rng = np.random.default_rng(7)
LATTICE = rng.random((64, 64, 64))
CUBE_CENTRE = np.array([2.3, 0.2, -0.3])
CUBE_HALF = 0.65
TARGET = np.array([1.1, 0.1, -0.1])


def value_noise(p, scale):
    q = p * scale
    i = np.floor(q).astype(np.int64)
    f = q - i
    f = f * f * (3 - 2 * f)
    g = 1 - f
    flat = LATTICE.reshape(-1)
    out = 0.0
    for dx in (0, 1):
        wx = f[..., 0] if dx else g[..., 0]
        ix = ((i[..., 0] + dx) & 63) * 4096
        for dy in (0, 1):
            wxy = wx * (f[..., 1] if dy else g[..., 1])
            ixy = ix + ((i[..., 1] + dy) & 63) * 64
            for dz in (0, 1):
                w = wxy * (f[..., 2] if dz else g[..., 2])
                out = out + w * flat[ixy + ((i[..., 2] + dz) & 63)]
    return out


def texture(p):
    return value_noise(p, 5) * 0.45 + value_noise(p, 13) * 0.35 + value_noise(p, 31) * 0.2


def render(eye, width, height):
    forward = (TARGET - eye) / np.linalg.norm(TARGET - eye)
    right = np.cross(forward, [0, 0, 1.0])
    right /= np.linalg.norm(right)
    down = np.cross(forward, right)
    focal = 0.9 * max(width, height)
    xs, ys = np.meshgrid(np.arange(width) + 0.5 - width / 2, np.arange(height) + 0.5 - height / 2)
    d = forward * focal + xs[..., None] * right + ys[..., None] * down
    d /= np.linalg.norm(d, axis=-1, keepdims=True)
    b = np.sum(d * eye, axis=-1)
    c = np.dot(eye, eye) - 1.0
    disc = b * b - c
    t_ball = np.where(disc > 0, -b - np.sqrt(np.maximum(disc, 0)), np.inf)
    t_ball = np.where(t_ball > 0, t_ball, np.inf)
    with np.errstate(divide="ignore", invalid="ignore"):
        lo = (CUBE_CENTRE - CUBE_HALF - eye) / d
        hi = (CUBE_CENTRE + CUBE_HALF - eye) / d
    near = np.max(np.minimum(lo, hi), axis=-1)
    far = np.min(np.maximum(lo, hi), axis=-1)
    t_cube = np.where((near <= far) & (near > 0), near, np.inf)
    t = np.minimum(t_ball, t_cube)
    hit = eye + d * np.where(np.isfinite(t), t, 0)[..., None]
    value = 0.1 + 0.85 * texture(hit + 5.0)
    tint = np.where((t_ball <= t_cube)[..., None], np.array([1.0, 0.85, 0.7]), np.array([0.7, 0.85, 1.0]))
    rgb = value[..., None] * tint * 255
    rgb = np.where(np.isfinite(t)[..., None], rgb, 204.0)
    return np.clip(rgb, 0, 255).astype(np.uint8)


def write_ppm(path, rgb):
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (rgb.shape[1], rgb.shape[0]))
        f.write(rgb.tobytes())


def main():
    folder, count, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    portrait = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    held = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    lines = []
    poses = [("view_%02d.ppm" % k, 2 * np.pi * k / count, k) for k in range(count)]
    poses += [("held_%02d.ppm" % h, 2 * np.pi * (h * count // held + 0.5) / count, 0) for h in range(held)]
    for name, angle, k in poses:
        elevation = np.radians(12.5 + 22.5 * np.sin(2 * angle))
        eye = TARGET + 4.2 * np.array([np.cos(angle) * np.cos(elevation), np.sin(angle) * np.cos(elevation),
                                       np.sin(elevation)])
        w, h = (height, width) if portrait and k % portrait == 1 else (width, height)
        write_ppm("%s/%s" % (folder, name), render(eye, w, h))
        lines.append("%s %.9f %.9f %.9f\n" % (name, eye[0], eye[1], eye[2]))
    with open("%s/cameras.txt" % folder, "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
