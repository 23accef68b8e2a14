#!/usr/bin/python3
"""bench/bench_table.py on reports made up for each case: which rows it prints and their ratios."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "bench_table.py")


def row(name, seconds, **counters):
    r = {"name": name, "run_type": "iteration", "real_time": seconds, "time_unit": "s"}
    r.update(counters)
    return r


# program, its report's rows, and the rows of the table: a part of the row's name and its ratio.
CASES = [
    # Each size against the peer's run of the same size, the library's run options aside.
    ("bench_retopo_plane_cuts",
     [row("BM_PlaneCutsOurs/20000/iterations:1", 1.0), row("BM_PlaneCutsOurs/500000/iterations:1", 3.0),
      row("BM_PlaneCutsLibrary/20000/iterations:1", 4.0), row("BM_PlaneCutsLibrary/500000/iterations:1", 6.0)],
     [("BM_PlaneCutsOurs/20000/iterations:1 against BM_PlaneCutsLibrary/20000/", 0.25),
      ("BM_PlaneCutsOurs/500000/iterations:1 against BM_PlaneCutsLibrary/500000/", 0.5)]),
    ("tgs_distortion_bench",
     [row("BM_Distort", 0.5), row("BM_ConvertBarrel/iterations:2", 2.0)],
     [("BM_Distort against BM_ConvertBarrel", 0.25)]),
    # A ratio under a counter of its own name, with both sides' times.
    ("editspace_turntable_video_bench",
     [row("BM_TurntableVideo/iterations:1/real_time", 6.0, encode_ratio=3.0, encode_s=9.0, ffmpeg_s=3.0)],
     [("BM_TurntableVideo/iterations:1/real_time (against ffmpeg) 9 s 3 s", 3.0)]),
    ("algorithm_uv_bench",
     [row("BM_FastUVMapping/500/iterations:1", 5.8, time_ratio=1.5, pipeline_s=5.7, plain_lscm_same_charts_s=3.8)],
     [("BM_FastUVMapping/500/iterations:1 (against plain LSCM on the same charts) 5.7 s 3.8 s", 1.5)]),
    # A peer that could not run: its reason in the place of its time.
    ("tgs_edit_bench",
     [row("BM_SmoothTwoHundredThousandFaces/iterations:1", 0.1, ratio=1.5, ours_s=0.09, peer_s=0.06),
      row("BM_FillTwoHundredHoles/iterations:1", 1.5, label="open3d failed: no module")],
     [("BM_SmoothTwoHundredThousandFaces/iterations:1 0.09 s 0.06 s", 1.5),
      ("BM_FillTwoHundredHoles/iterations:1", "open3d failed: no module")]),
]


class BenchTable(unittest.TestCase):
    def test_every_comparison_is_a_row_of_the_same_work(self):
        with tempfile.TemporaryDirectory() as folder:
            reports = []
            for program, rows, _ in CASES:
                reports.append(os.path.join(folder, program + ".json"))
                with open(reports[-1], "w") as out:
                    json.dump({"benchmarks": rows}, out)
            printed = subprocess.run([sys.executable, TABLE, "1 1 1", "2 2 2", *reports], capture_output=True,
                                     text=True, check=True).stdout
        # Columns apart by one blank.
        lines = [" ".join(line.split()) for line in printed.splitlines()]
        for program, _, expected in CASES:
            with self.subTest(program=program):
                mine = [line for line in lines if line.startswith(program + ": ")]
                self.assertEqual(len(mine), len(expected), "\n".join(mine))
                for part, ratio in expected:
                    found = [line for line in mine if part in line]
                    self.assertEqual(len(found), 1, part + "\n" + "\n".join(mine))
                    if isinstance(ratio, str):
                        self.assertTrue(found[0].endswith(ratio), found[0])
                    else:
                        self.assertAlmostEqual(float(found[0].split()[-1]), ratio, places=2, msg=found[0])


if __name__ == "__main__":
    unittest.main()
