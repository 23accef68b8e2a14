#!/usr/bin/python3
"""Time from the start of the event loop to the first shown frame of the main window, for
veskaro with every plug-in built in the tree and for a bare QApplication + QMainWindow
program, under Xvfb with a compositing manager; with the ratio and each one's peak memory.

    python3 bench/app/host/run_host_bench.py [build-dir] [runs]
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return False


def finish(process):
    process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss  # KiB


def run_bare(program):
    process = subprocess.Popen([program], stdout=subprocess.PIPE, text=True)
    lines = {}
    for line in process.stdout:
        key, value = line.split()
        lines[key] = int(value)
        if key == "shown":
            break
    return lines["shown"] - lines["exec"], finish(process)


def stamp(line):
    hours, minutes, seconds = line.split(" ", 1)[0].split(":")
    return (int(hours) * 3600 + int(minutes) * 60 + float(seconds)) * 1000.0


def run_host(program, config, log):
    if os.path.exists(log):
        os.remove(log)
    process = subprocess.Popen([program, "--config", config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def lines():
        try:
            with open(log, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    if not wait_for(lambda: any("Main window shown" in l for l in lines()), 120):
        finish(process)
        raise SystemExit("veskaro did not show its window; see " + log)
    text = lines()
    start = next(stamp(l) for l in text if "Event loop starting" in l)
    shown = next(stamp(l) for l in text if "Main window shown" in l)
    return shown - start, finish(process)


def host_config(bin_dir, folder):
    with open(os.path.join(bin_dir, "veskaro.cfg"), encoding="utf-8") as f:
        config = f.read()
    names = re.findall(r"<plugin[^>]*>([A-Za-z0-9_]+)</plugin>", config)
    missing = [n for n in names if not os.path.exists(os.path.join(bin_dir, "lib%s.so" % n))]
    for name in missing:
        config = re.sub(r"\s*<plugin[^>]*>%s</plugin>" % name, "", config)
    log = os.path.join(folder, "veskaro.log")
    config = config.replace("<path>veskaro.log</path>", "<path>%s</path>" % log)
    config = re.sub(r"<pattern>.*?</pattern>", "<pattern>%D{%H:%M:%S.%q} %m%n</pattern>", config)
    path = os.path.join(folder, "veskaro.cfg")
    with open(path, "w", encoding="utf-8") as f:
        f.write(config)
    return path, log, [n for n in names if n not in missing]


def main():
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24 -nolisten tcp",
                               sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    os.environ["LIBGL_ALWAYS_SOFTWARE"] = "1"
    compositor = subprocess.Popen(["xcompmgr"]) if shutil.which("xcompmgr") else None
    time.sleep(0.3)
    try:
        with tempfile.TemporaryDirectory() as folder:
            os.environ["HOME"] = folder  # user settings of the runs stay out of the real home
            config, log, plugins = host_config(os.path.join(build, "bin"), folder)
            bare = [run_bare(os.path.join(build, "bench", "bare_window")) for _ in range(runs)]
            host = [run_host(os.path.join(build, "bin", "veskaro"), config, log) for _ in range(runs)]
    finally:
        if compositor:
            compositor.terminate()
    bare_ms = statistics.median(t for t, _ in bare)
    host_ms = statistics.median(t for t, _ in host)
    print("plug-ins: %s" % " ".join(plugins))
    print("exec to first frame, median of %d: veskaro %.0f ms, bare window %.0f ms, ratio %.2f"
          % (runs, host_ms, bare_ms, host_ms / bare_ms if bare_ms else float("inf")))
    print("peak memory: veskaro %.1f MiB, bare window %.1f MiB"
          % (max(m for _, m in host) / 1024.0, max(m for _, m in bare) / 1024.0))


if __name__ == "__main__":
    main()
