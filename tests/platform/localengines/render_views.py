"""Renders views around a noise-textured ball on a noise-textured floor as PPM files.

usage: render_views.py <folder> <count> <width> <height> [<portrait every>]

With a portrait step k, every k-th view (from the second) is rendered with width and height
swapped, as a camera held upright would take it.
"""
import sys

import numpy as np

rng = np.random.default_rng(7)
LATTICE = rng.random((64, 64, 64))


def value_noise(p, scale):
    q = p * scale
    i = np.floor(q).astype(np.int64)
    f = q - i
    f = f * f * (3 - 2 * f)
    g = 1 - f
    # Lattice corners by flat index; the weights multiplied in the order x, y, z.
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
    return (value_noise(p, 3) * 0.4 + value_noise(p, 9) * 0.35 + value_noise(p, 27) * 0.25)


def render(eye, width, height):
    forward = -eye / np.linalg.norm(eye)
    right = np.cross(forward, [0, 0, 1.0])
    right /= np.linalg.norm(right)
    up = np.cross(right, forward)
    focal = 0.5 * width / np.tan(np.radians(25))
    xs, ys = np.meshgrid(np.arange(width) - width / 2 + 0.5, np.arange(height) - height / 2 + 0.5)
    d = forward * focal + xs[..., None] * right - ys[..., None] * up
    d /= np.linalg.norm(d, axis=-1, keepdims=True)
    # Ball of radius 1 at the origin.
    b = np.sum(d * eye, axis=-1)
    c = np.dot(eye, eye) - 1.0
    disc = b * b - c
    t_ball = np.where(disc > 0, -b - np.sqrt(np.maximum(disc, 0)), np.inf)
    t_ball = np.where(t_ball > 0, t_ball, np.inf)
    # Floor at z = -1.
    with np.errstate(divide="ignore", invalid="ignore"):
        t_floor = np.where(d[..., 2] < -1e-6, (-1.0 - eye[2]) / d[..., 2], np.inf)
    t = np.minimum(t_ball, t_floor)
    hit = eye + d * np.where(np.isfinite(t), t, 0)[..., None]
    light = np.array([0.4, 0.3, 0.85])
    light /= np.linalg.norm(light)
    normal = np.where((t_ball <= t_floor)[..., None], hit, np.array([0, 0, 1.0]))
    shade = 0.35 + 0.65 * np.clip(np.sum(normal * light, axis=-1), 0, 1)
    value = texture(hit + 5.0) * shade
    tint = np.where((t_ball <= t_floor)[..., None], np.array([1.0, 0.8, 0.6]), np.array([0.6, 0.8, 1.0]))
    rgb = value[..., None] * tint * 255
    rgb = np.where(np.isfinite(t)[..., None], rgb, 200.0)
    return np.clip(rgb, 0, 255).astype(np.uint8)


def write_ppm(path, rgb):
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (rgb.shape[1], rgb.shape[0]))
        f.write(rgb.tobytes())


def main():
    folder, count, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    portrait = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    for k in range(count):
        angle = 2 * np.pi * k / count
        eye = np.array([4.0 * np.cos(angle), 4.0 * np.sin(angle), 1.6])
        w, h = (height, width) if portrait and k % portrait == 1 else (width, height)
        write_ppm("%s/view_%02d.ppm" % (folder, k), render(eye, w, h))


if __name__ == "__main__":
    main()
