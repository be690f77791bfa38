"""Exact instructions per token of the streaming figures, each beside its floor, from callgrind.

Time on a shared machine is noisy; instruction counts are not. Each stream runs under
`valgrind --tool=callgrind` once with one pass and once with three; the difference divided by two
passes and the token count is the per-token cost, start-up and set-up cancelled out.

    python3 bench/instructions.py [BUILD_DIR]

BUILD_DIR (default: build) needs -DVT_BENCH=ON for bench_filter and -DVT_PYTHON=ON for the
Python figure; a figure whose program is missing is skipped.
"""

import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COLLECTED = re.compile(r"Collected\s*:\s*(\d+)")


def collected(command, env=None):
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command],
        capture_output=True,
        text=True,
        env=env,
        check=True,
    )
    tokens = int(run.stdout.split()[0])
    return int(COLLECTED.search(run.stderr).group(1)), tokens


def per_token(command, env=None):
    one, tokens = collected(command + ["1"], env)
    three, _ = collected(command + ["3"], env)
    return (three - one) / 2 / tokens


def show(label, ours, floor):
    print(f"{label:40s} {ours:7.0f} instructions/token   floor {floor:5.0f}   ratio {ours / floor:5.2f}x")


def python312():
    return subprocess.run([ROOT / "scripts" / "python312"], capture_output=True, text=True, check=True).stdout.strip()


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    module_dir = build / "src" / "python"
    if list(module_dir.glob("varrow_tarvo*.so")):
        env = dict(os.environ, PYTHONPATH=str(module_dir))
        script = [python312(), str(ROOT / "bench" / "python" / "write_decoded.py"), "--count"]
        show(
            "Python write_decoded, format 4",
            per_token(script + ["stream"], env),
            per_token(script + ["floor"], env),
        )
    bench = build / "bench" / "bench_filter"
    if bench.exists():
        for label, name in [("core filter, plain text", "plain"), ("core filter, format 4 with citations", "format4")]:
            show(label, per_token([str(bench), "--count", name]), per_token([str(bench), "--count", name + "-floor"]))


if __name__ == "__main__":
    main()
