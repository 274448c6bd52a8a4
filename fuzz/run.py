"""corvane's fuzz driver: random and mutated inputs through every Python entry point.

    /usr/bin/python3 fuzz/run.py --count 10000 --seed 1 --jobs 8 [--entries date,json]
    /usr/bin/python3 fuzz/run.py --replay records 1234 [--seed 1]

Input `index` of entry `entry` under `seed` is always the same input, so any one can be
replayed alone. Inputs run in batches in worker processes; the parent sees each worker's
current input and its start time in shared memory, so a crash (the worker dies), a hang
(an input over the time limit; the worker is killed) or a worker over its memory limit is
pinned to one input, saved under fuzz/findings/, and the worker restarted. The rest of the
batch is run again by a new worker, so every input is counted once.

The exit status is 1 when there is any finding, 0 otherwise.
"""
import argparse
import collections
import faulthandler
import multiprocessing
import multiprocessing.connection
import os
import pathlib
import random
import resource
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# Generation walks and copies nested values: the same limit in every process, so an input
# is generated alike in the parent, the workers and a replay.
sys.setrecursionlimit(10_000)

import entries  # noqa: E402
import market_entries  # noqa: E402
import outcomes  # noqa: E402

ENTRIES = {**entries.ENTRIES, **market_entries.ENTRIES}

FUZZ_DIR = pathlib.Path(__file__).resolve().parent
PAGE = os.sysconf("SC_PAGE_SIZE")


def make_case(entry_name, seed, index):
    """The input `index` of an entry: drawn from a generator seeded by all three."""
    rng = random.Random(f"corvane-fuzz:{seed}:{entry_name}:{index}")
    return ENTRIES[entry_name].make(rng)


def _rss_bytes(pid):
    try:
        with open(f"/proc/{pid}/statm") as statm:
            return int(statm.read().split()[1]) * PAGE
    except (OSError, IndexError, ValueError):
        return 0


def _limit_address_space(megabytes):
    """Caps the worker's address space above what it has mapped already, so an allocation
    from input fails (MemoryError, or a crash) instead of taking the machine. Not under the
    sanitizers, whose shadow memory maps terabytes; the parent's RSS watch covers them."""
    if os.environ.get("LD_PRELOAD", "").find("asan") >= 0:
        return
    with open("/proc/self/statm") as statm:
        mapped = int(statm.read().split()[0]) * PAGE
    limit = mapped + megabytes * 1024 * 1024
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def worker_main(connection, slot, seed, memory_mb, timeout, folder):
    """Runs the batches the parent sends: (entry, start, end) -> counts and findings."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    env = entries.Env(folder)
    env.context()  # bootstrapped before any timing starts
    import pandas  # noqa: F401 - loaded once here, not inside the first timed input
    _limit_address_space(memory_mb)
    connection.send("ready")
    while True:
        batch = connection.recv()
        if batch is None:
            return
        entry_name, start, end = batch
        entry = ENTRIES[entry_name]
        counts = collections.Counter()
        findings = []
        if entry.prepare is not None:
            entry.prepare(env)
        for index in range(start, end):
            slot[2] = slot[0]
            slot[0] = index
            try:
                case = make_case(entry_name, seed, index)
            except Exception as error:  # a fault of the fuzzer itself: shown, never hidden
                counts["other"] += 1
                findings.append((index, "other", f"fuzz generator failed: {error!r}"))
                continue
            slot[1] = time.monotonic()
            outcome, detail = outcomes.run_one(entry, case, env)
            elapsed = time.monotonic() - slot[1]
            slot[1] = 0.0
            if elapsed > timeout and outcome not in outcomes.FINDINGS:
                outcome, detail = "hang", f"took {elapsed:.2f} s (ended as {outcome}: {detail})"
            counts[outcome] += 1
            if outcome in outcomes.FINDINGS:
                findings.append((index, outcome, detail))
        connection.send((counts, findings))


class Worker:
    def __init__(self, context, seed, memory_mb, timeout, folder):
        # [current input, its start time (0 between inputs), the input before it]
        self.slot = context.RawArray("d", [-1.0, 0.0, -1.0])
        self.connection, child = context.Pipe()
        self.process = context.Process(target=worker_main, args=(child, self.slot, seed, memory_mb, timeout, folder),
                                       daemon=True)
        self.process.start()
        child.close()
        self.batch = None
        self.ready = False

    def send(self, batch):
        self.batch = batch
        self.slot[0] = self.slot[2] = -1.0
        self.slot[1] = 0.0
        self.connection.send(batch)

    def kill(self):
        if self.process.is_alive():
            self.process.kill()
        self.process.join()
        self.connection.close()


class Fuzzer:
    def __init__(self, args):
        self.args = args
        self.context = multiprocessing.get_context("spawn")
        self.findings_dir = pathlib.Path(args.findings)
        self.all_findings = []
        # The workers' JSON files go under one folder of the run's, removed when the run ends:
        # a worker that is killed cannot remove its own.
        self.folder = tempfile.TemporaryDirectory(prefix="corvane-fuzz-")

    def run(self, entry_names):
        # One pool for every entry point: a worker starts in about a second.
        workers = [self.start_worker() for _ in range(self.args.jobs)]
        rows = []
        try:
            for name in entry_names:
                rows.append(self.run_entry(name, workers))
                # A long run shows each entry point as it ends; the table comes at the end.
                done_name, done_counts, seconds = rows[-1]
                print(f"{done_name}: {sum(done_counts.values())} inputs in {seconds:.1f} s, "
                      + ", ".join(f"{k} {v}" for k, v in sorted(done_counts.items())), file=sys.stderr, flush=True)
        finally:
            for worker in workers:
                if worker.process.is_alive():
                    try:
                        worker.connection.send(None)
                    except OSError:
                        pass
                worker.kill()
        print_table(rows)
        if self.all_findings:
            print(f"\n{len(self.all_findings)} finding(s), saved under {self.findings_dir}:")
            for finding in self.all_findings[:50]:
                print("  " + finding)
            if len(self.all_findings) > 50:
                print(f"  ... and {len(self.all_findings) - 50} more")
        return 1 if self.all_findings else 0

    def run_entry(self, name, workers):
        entry = ENTRIES[name]
        count, jobs = self.args.count, self.args.jobs
        size = max(1, min(entry.batch, count // (jobs * 4) or 1))
        pending = collections.deque((name, start, min(start + size, count)) for start in range(0, count, size))
        counts = collections.Counter()
        started = time.monotonic()
        idle = list(workers)
        while pending or len(idle) < len(workers):
            for worker in list(idle):
                if worker.ready and pending:
                    worker.send(pending.popleft())
                    idle.remove(worker)
            self.wait(workers, idle, pending, counts)
        return name, counts, time.monotonic() - started

    def start_worker(self):
        return Worker(self.context, self.args.seed, self.args.memory_mb, self.args.timeout, self.folder.name)

    def wait(self, workers, idle, pending, counts):
        connections = {w.connection: w for w in workers}
        ready = multiprocessing.connection.wait(list(connections), timeout=0.05)
        for connection in ready:
            worker = connections[connection]
            try:
                message = connection.recv()
            except (EOFError, OSError):
                self.replace(workers, idle, pending, counts, worker, "crash", self.death_detail(worker))
                continue
            if message == "ready":
                worker.ready = True
                continue
            batch_counts, findings = message
            counts.update(batch_counts)
            for index, outcome, detail in findings:
                self.save(worker.batch[0], index, outcome, detail)
            worker.batch = None
            idle.append(worker)
        now = time.monotonic()
        for worker in list(workers):
            if worker.batch is None:
                continue
            started = worker.slot[1]
            if started and now - started > self.args.timeout:
                self.replace(workers, idle, pending, counts, worker, "hang",
                             f"still running after {now - started:.2f} s; worker killed")
            elif _rss_bytes(worker.process.pid) > (self.args.memory_mb + 1024) * 1024 * 1024:
                self.replace(workers, idle, pending, counts, worker, "memory",
                             f"worker over {self.args.memory_mb + 1024} MB resident; killed")

    def death_detail(self, worker):
        worker.process.join(5)
        code = worker.process.exitcode
        if code is not None and code < 0:
            return f"worker killed by signal {signal.Signals(-code).name}"
        return f"worker exited with status {code}"

    def replace(self, workers, idle, pending, counts, worker, outcome, detail):
        """Pins the worker's current input as a finding, restarts the worker and puts the
        rest of its batch (before and after that input) back in the queue."""
        if worker.batch is None:  # ended between batches: nothing to pin it on
            raise SystemExit(f"a fuzz worker ended outside any input ({detail})")
        entry_name, start, end = worker.batch
        worker.kill()
        if not worker.ready:  # died while starting: nothing to pin on an input
            raise SystemExit(f"a fuzz worker could not start ({detail})")
        index = int(worker.slot[0])
        if not start <= index < end:
            index = start
        previous = None
        if outcome == "crash" and start <= worker.slot[2] < index:
            # Heap damage done by one input can bring the process down in a later one.
            previous = int(worker.slot[2])
            detail += (f" (if the replay does not crash, try the input before it, {previous},"
                       " or the sanitizer build)")
        counts[outcome] += 1
        self.save(entry_name, index, outcome, detail, previous)
        if index + 1 < end:
            pending.appendleft((entry_name, index + 1, end))
        if start < index:
            pending.appendleft((entry_name, start, index))
        fresh = self.start_worker()
        workers[workers.index(worker)] = fresh
        if worker in idle:
            idle.remove(worker)
        idle.append(fresh)

    def describe(self, entry_name, index):
        try:
            return make_case(entry_name, self.args.seed, index).describe()
        except Exception as error:
            return f"<cannot describe: {error!r}>"

    def save(self, entry_name, index, outcome, detail, previous=None):
        self.findings_dir.mkdir(parents=True, exist_ok=True)
        description = self.describe(entry_name, index)
        if previous is not None:
            description += f"\nprevious input ({previous}): {self.describe(entry_name, previous)}"
        path = self.findings_dir / f"{entry_name}-{self.args.seed}-{index}-{outcome}.txt"
        path.write_text(
            f"entry: {entry_name}\nseed: {self.args.seed}\nindex: {index}\noutcome: {outcome}\n"
            f"replay: /usr/bin/python3 fuzz/run.py --seed {self.args.seed} --replay {entry_name} {index}\n"
            f"detail: {detail}\ninput: {description}\n", encoding="utf-8", errors="backslashreplace")
        first_line = detail.splitlines()[0] if detail else ""
        self.all_findings.append(f"{entry_name} #{index}: {outcome}: {first_line[:200]}")


def print_table(rows):
    header = ["entry"] + outcomes.OUTCOMES + ["inputs", "seconds", "inputs/s"]
    lines = [header]
    totals = collections.Counter()
    for name, counts, elapsed in rows:
        total = sum(counts.values())
        totals.update(counts)
        lines.append([name] + [str(counts.get(o, 0)) for o in outcomes.OUTCOMES]
                     + [str(total), f"{elapsed:.1f}", f"{total / elapsed:.0f}" if elapsed else "-"])
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    for n, line in enumerate(lines):
        print("  ".join(cell.rjust(w) if i else cell.ljust(w) for i, (cell, w) in enumerate(zip(line, widths))))
        if n == 0:
            print("  ".join("-" * w for w in widths))


def replay(args):
    """Runs one input in this process and prints it, its outcome and its detail."""
    name, index = args.replay[0], int(args.replay[1])
    print(f"entry {name}, seed {args.seed}, index {index}")
    # A generator fault shows its traceback here. The input shown and the input run are two
    # copies: running may change the input (a hostile value clearing its owner).
    print(f"input: {make_case(name, args.seed, index).describe()}", flush=True)
    case = make_case(name, args.seed, index)
    env = entries.Env()
    env.context()
    entry = ENTRIES[name]
    if entry.prepare is not None:
        entry.prepare(env)
    import pandas  # noqa: F401 - as in a worker, loaded before the input is timed
    # A call hanging in C++ holds the interpreter lock; faulthandler's watchdog is a native
    # thread, which shows where the input is stuck and ends the process.
    patience = 10 * args.timeout
    print(f"(a hang ends the replay after {patience:.0f} s)", flush=True)
    faulthandler.dump_traceback_later(patience, exit=True)
    started = time.monotonic()
    outcome, detail = outcomes.run_one(entry, case, env)
    faulthandler.cancel_dump_traceback_later()
    elapsed = time.monotonic() - started
    if elapsed > args.timeout and outcome not in outcomes.FINDINGS:
        outcome, detail = "hang", f"took {elapsed:.2f} s (ended as {outcome}: {detail})"
    print(f"outcome: {outcome} ({elapsed:.3f} s)\n{detail}")
    return 1 if outcome in outcomes.FINDINGS else 0


def parse_arguments(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--count", type=int, default=int(os.environ.get("FUZZ_COUNT", 1_000_000)),
                        help="inputs per entry point (FUZZ_COUNT)")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("FUZZ_SEED", 1)), help="run seed (FUZZ_SEED)")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("FUZZ_JOBS") or os.cpu_count()),
                        help="worker processes (FUZZ_JOBS)")
    parser.add_argument("--entries", default=",".join(ENTRIES),
                        help="comma-separated entry points: " + ", ".join(ENTRIES))
    parser.add_argument("--timeout", type=float, default=1.0, help="seconds one input may take")
    parser.add_argument("--memory-mb", type=int, default=2048, help="memory one worker may add while fuzzing")
    parser.add_argument("--findings", default=str(FUZZ_DIR / "findings"), help="where findings are saved")
    parser.add_argument("--replay", nargs=2, metavar=("ENTRY", "INDEX"), help="run one input alone and show it")
    args = parser.parse_args(argv)
    names = args.replay[:1] if args.replay else args.entries.split(",")
    unknown = [n for n in names if n not in ENTRIES]
    if unknown:
        parser.error(f"unknown entry point(s): {', '.join(unknown)}")
    return args


def main(argv=None):
    args = parse_arguments(argv)
    if args.replay:
        return replay(args)
    return Fuzzer(args).run(args.entries.split(","))


if __name__ == "__main__":
    sys.exit(main())
