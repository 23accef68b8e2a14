#!/usr/bin/env bash
# Runs the picture and video benchmarks and the ffmpeg program on the same
# inputs, and prints the two side by side.
#   bench/common/compare_with_ffmpeg.sh [build-dir]
set -euo pipefail

build=${1:-build}
bench="$build/bench/common_media_bench"
[ -x "$bench" ] || { echo "not built: $bench" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/mw-media-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --write-inputs "$work"
"$bench" --benchmark_out="$work/ours.json" --benchmark_out_format=json --benchmark_repetitions=3 >/dev/null

# Best wall-clock seconds of three runs of one ffmpeg command line; the
# benchmark side is also the best of three repetitions.
best_of_three() {
  local best=0 start end t
  for _ in 1 2 3; do
    start=${EPOCHREALTIME/./}
    ffmpeg -nostdin -v error -y "$@"
    end=${EPOCHREALTIME/./}
    t=$((end - start))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  printf '%d.%06d\n' $((best / 1000000)) $((best % 1000000))
}

pic=(-f rawvideo -pix_fmt rgb24 -s 4096x4096 -i "$work/picture.rgb" -frames:v 1)
png_save=$(best_of_three "${pic[@]}" -c:v png -pred mixed -compression_level 6 "$work/ff.png")
png_load=$(best_of_three -i "$work/picture.png" -f null -)
jpeg_save=$(best_of_three "${pic[@]}" -c:v mjpeg -q:v 1 -pix_fmt yuvj420p "$work/ff.jpg")
jpeg_load=$(best_of_three -i "$work/picture.jpg" -f null -)
frames=120
video=$(best_of_three -f rawvideo -pix_fmt rgba -s 1920x1080 -r 30 -stream_loop 9 -i "$work/frames.rgba" \
        -c:v mjpeg -q:v 1 -pix_fmt yuvj420p "$work/ff.avi")

/usr/bin/python3 - "$work/ours.json" "$png_save" "$png_load" "$jpeg_save" "$jpeg_load" "$video" "$frames" \
  "$(stat -c %s "$work/picture.jpg")" "$(stat -c %s "$work/ff.jpg")" <<'PY'
import json, sys
# Best of the three repetitions, as for ffmpeg.
ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b.get("run_name", b["name"])
    if name not in ours or b["real_time"] < ours[name]["real_time"]:
        ours[name] = b
png_save, png_load, jpeg_save, jpeg_load, video = (float(v) for v in sys.argv[2:7])
frames = int(sys.argv[7])
def ms(name):
    b = ours[name]
    return b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1e6
rows = [
    ("PNG save 4096x4096 (level 6, mixed filters)", "%.0f ms" % ms("BM_PngSave/6/real_time"), "%.0f ms" % (png_save * 1000)),
    ("PNG load 4096x4096", "%.0f ms" % ms("BM_PngLoad/real_time"), "%.0f ms" % (png_load * 1000)),
    ("JPEG save 4096x4096", "%.0f ms" % ms("BM_JpegSave/real_time"), "%.0f ms" % (jpeg_save * 1000)),
    ("JPEG load 4096x4096", "%.0f ms" % ms("BM_JpegLoad/real_time"), "%.0f ms" % (jpeg_load * 1000)),
    ("MJPEG encode 1080p", "%.1f fps" % ours["BM_MjpegEncode1080p/min_time:3.000/real_time"]["items_per_second"], "%.1f fps" % (frames / video)),
]
print("%-44s %14s %14s" % ("", "this library", "ffmpeg"))
for r in rows:
    print("%-44s %14s %14s" % r)
print("JPEG file size: ours %s bytes (quality 95), ffmpeg %s bytes (-q:v 1)" % (sys.argv[8], sys.argv[9]))
print("ffmpeg times include its start-up and reading the raw input.")
PY
