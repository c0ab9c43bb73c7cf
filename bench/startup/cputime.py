"""CPU time (user + system) of a command, from its start to its exit.

    python3 cputime.py RUNS NAME COMMAND [ARGS...]

Runs COMMAND RUNS times, its output dropped, each time started with
posix_spawn (so no copy of this interpreter's memory is paid for) and its
CPU time read from wait4. Prints the median and the spread in ms on one
line, then `NAME ms: MEDIAN` on its own for the caller to pick up. A run
that exits with a status other than 0 fails the measurement.
"""
import os
import statistics
import sys


def main():
    runs, name, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    times = []
    for _ in range(runs):
        pid = os.posix_spawn(cmd[0], cmd, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"cputime: {' '.join(cmd)} exited with status {os.waitstatus_to_exitcode(status)}")
        times.append((usage.ru_utime + usage.ru_stime) * 1000)
    times.sort()
    q = statistics.quantiles(times, n=10)
    print(f"{name:<44} median {statistics.median(times):6.2f} ms   "
          f"p10 {q[0]:6.2f}   p90 {q[-1]:6.2f}   min {times[0]:6.2f}   ({runs} runs)")
    print(f"{name} ms: {statistics.median(times):.2f}")


if __name__ == "__main__":
    main()
