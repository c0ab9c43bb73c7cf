"""Wall time of two commands side by side, in alternating rounds.

    python3 paired.py ROUNDS RUNS NAME_A NAME_B -- COMMAND_A... -- COMMAND_B...

Each round runs A and B RUNS times each (A first in odd rounds, B first in
even ones) and keeps each side's median; the round's ratio is A / B. Every
run is started with posix_spawn, its output dropped, and timed from just
before the spawn to the return of wait4, which also gives its peak RSS. A
run that exits with a status other than 0 fails the measurement. So a slow
spell of a shared machine falls on both sides alike, and the ratio is taken
within each round. Prints one line per round, then a summary line:

    paired: RATIO_MEDIAN RATIO_MIN RATIO_MAX A_MS B_MS A_RSS_KB B_RSS_KB

(medians over the rounds; peak RSS the largest seen).
"""
import os
import shutil
import statistics
import sys
import time


def run(cmd, actions):
    exe = shutil.which(cmd[0]) or cmd[0]
    t0 = time.perf_counter()
    pid = os.posix_spawn(exe, cmd, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    ms = (time.perf_counter() - t0) * 1000
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"paired: {' '.join(cmd)} exited with status {code}")
    return ms, usage.ru_maxrss


def main():
    rounds, runs, name_a, name_b = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    rest = sys.argv[5:]
    if rest[:1] != ["--"] or "--" not in rest[1:]:
        sys.exit("paired: usage: paired.py ROUNDS RUNS NAME_A NAME_B -- COMMAND_A... -- COMMAND_B...")
    split = rest.index("--", 1)
    cmds = {name_a: rest[1:split], name_b: rest[split + 1:]}
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    ratios, medians, rss = [], {name_a: [], name_b: []}, {name_a: 0, name_b: 0}
    for r in range(1, rounds + 1):
        order = [name_a, name_b] if r % 2 else [name_b, name_a]
        med = {}
        for name in order:
            times = []
            for _ in range(runs):
                ms, kb = run(cmds[name], actions)
                times.append(ms)
                rss[name] = max(rss[name], kb)
            med[name] = statistics.median(times)
            medians[name].append(med[name])
        ratios.append(med[name_a] / med[name_b])
        print(f"round {r} ({order[0]} first): {name_a} {med[name_a]:.2f} ms, {name_b} {med[name_b]:.2f} ms, "
              f"ratio {ratios[-1]:.3f}", flush=True)
    print(f"paired: {statistics.median(ratios):.3f} {min(ratios):.3f} {max(ratios):.3f} "
          f"{statistics.median(medians[name_a]):.2f} {statistics.median(medians[name_b]):.2f} "
          f"{rss[name_a]} {rss[name_b]}")


if __name__ == "__main__":
    main()
