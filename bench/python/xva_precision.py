"""The seed-to-seed spread of long-dated XVA figures: the figures behind docs/xva.md's
"Long-dated runs" section.

Each cell is a run of the example market (SOFR, `lambda` 3 % and `sigma` 1 % unless the cell
says otherwise, `Annual`, no margin unless it says so) of one swap of 10 million at 4 % from
2025-01-15, received unless the cell says paid, repeated on every seed of a range; its spread
is the standard deviation of the seeds' CVAs over their mean. A spread measured on a few seeds
is itself noisy (the CVA's error has a heavy tail: see the page), so every cell is given over
all the seeds and as the range of its spread over consecutive blocks of 8 seeds. The rate is
b in spread ~ paths^-b over 1,000, 4,000 and 16,000 paths.

Not part of `make bench`: the default 64 seeds take about half an hour on 3 idle cores, an
hour on a busy machine. Run it by hand from the repository root, on a module built in Release:

    PYTHONPATH=build/python taskset -c 0-2 python3 bench/python/xva_precision.py \
        --seeds 1-64 --out /tmp/xva_precision.jsonl

(`taskset` bounds the cores the run's worker pool takes.) Every run's figure is appended to
the --out file as one JSON line as soon as it is made, and runs already in the file are
skipped, so an interrupted measurement goes on where it stopped; `--report` alone prints the
tables of a file. The seeds run one after another, every cell on each, so a file cut short
holds every cell on the same seeds. `--cells maturity` runs the first table's cells alone
(`--seeds 101-132 --cells maturity` gives the page's figure on seeds 101 to 132).
"""
import argparse
import json
import math
import pathlib
import statistics
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
TODAY = "2025-01-15"
IN_2055 = "2055-01-15"
MATURITIES = (10, 20, 30, 40, 50)
PATHS = (1000, 4000, 16000)
LAMBDAS = (0.01, 0.03, 0.05)
SIGMAS = (0.005, 0.01, 0.015)
GRIDS = ("Annual", "Semiannual", "Quarterly", "Monthly")
BLOCK = 8


def cells():
    """Every run of one seed: (key, maturity, paths, lambda, sigma, frequency, side, margined).
    The keys are what the report reads back."""
    found = []
    for years in MATURITIES:
        for n in PATHS:
            found.append((f"maturity/{years}/{n}", years, n, 0.03, 0.01, "Annual", "Receive", False))
    for lam in LAMBDAS:
        for sigma in SIGMAS:
            if (lam, sigma) != (0.03, 0.01):  # the maturity table's 50-year column
                found.append((f"params/{lam}/{sigma}/1000", 50, 1000, lam, sigma, "Annual", "Receive", False))
    # The widest cell, followed along the paths as the maturities are.
    for n in PATHS[1:]:
        found.append((f"params/0.01/0.015/{n}", 50, n, 0.01, 0.015, "Annual", "Receive", False))
    for grid in GRIDS[1:]:
        found.append((f"grid/{grid}/1000", 50, 1000, 0.03, 0.01, grid, "Receive", False))
    found.append(("payer/50/1000", 50, 1000, 0.03, 0.01, "Annual", "Pay", False))
    found.append(("margined/50/1000", 50, 1000, 0.03, 0.01, "Annual", "Receive", True))
    return found


def measure(seeds, out, only):
    import corvane

    done = set()
    if out.exists():
        for line in out.read_text().splitlines():
            row = json.loads(line)
            done.add((row["cell"], row["seed"]))
    settings = json.loads((ROOT / "examples/xva/xva_config.json").read_text())
    quotes = corvane.QuoteStore.from_json(str(ROOT / "examples/market/quotes_usd.json"))
    curves = corvane.CurveConfiguration.from_json(str(ROOT / "examples/config/curves.json"))
    market = dict(fixings=corvane.FixingStore.from_json(str(ROOT / "examples/market/fixings.json")),
                  fx=corvane.FxStore.from_json(str(ROOT / "examples/market/fx_rates.json")))
    example = corvane.CsaTerms.from_json(str(ROOT / "examples/xva/csa_terms.json"))
    unmargined = corvane.CsaTerms("SOFR", "USD", example.credit_spread, example.recovery, example.funding_spread)
    with corvane.PricingContext(quotes, curves, **market) as context, out.open("a") as sink:
        in_2055 = context.curve("SOFR").discount_factor(IN_2055)
        for seed in seeds:
            for key, years, n, lam, sigma, grid, side, margined in cells():
                if (key, seed) in done or not key.startswith(only):
                    continue
                swap = corvane.Swap(f"REC-{years}Y", TODAY, f"{2025 + years}-01-15", 10_000_000, 0.04, "USD", "SOFR")
                trade = corvane.Trade(swap, TODAY, side)
                model = {"market_index": "SOFR", "lambda": lam, "parameter_source": {"Fixed": {"sigma": sigma}}}
                config = corvane.XvaConfig.from_dict(settings | {"model_configs": [model], "frequency": grid,
                                                                 "n_paths": n, "seed": seed})
                run = context.run_xva(config, [corvane.NettingSet("LONG", [trade], example if margined else unmargined)])
                row = {"cell": key, "seed": seed,
                       "cva": float(run.xva_values.set_index("measure").loc["CVA", "value"])}
                if years == 50 and key.startswith("maturity/"):
                    profile = run.exposures[0].to_dataframe().set_index("date")
                    row["ev_2055"] = float(profile.loc[IN_2055, "ee"] * in_2055)
                sink.write(json.dumps(row) + "\n")
                sink.flush()
            print(f"seed {seed} done", file=sys.stderr, flush=True)


def spread(values):
    return statistics.stdev(values) / statistics.mean(values)


def read(out):
    by_cell = {}
    for line in out.read_text().splitlines():
        row = json.loads(line)
        by_cell.setdefault(row["cell"], {})[row["seed"]] = row
    return by_cell


def blocks(seeds, size=BLOCK):
    seeds = sorted(seeds)
    return [seeds[i:i + size] for i in range(0, len(seeds) - size + 1, size)]


def describe(rows, field="cva"):
    """The spread over all the seeds, and its range over blocks of 8 of them, in percent."""
    seeds = sorted(rows)
    whole = 100 * spread([rows[s][field] for s in seeds])
    parts = [100 * spread([rows[s][field] for s in block]) for block in blocks(seeds)]
    return whole, min(parts), max(parts), len(seeds)


def cell_text(rows):
    whole, low, high, _ = describe(rows)
    return f"{whole:.2g} % ({low:.2g} to {high:.2g})"


def fall(spreads):
    """b in spread ~ paths^-b through the spreads at 1,000, 4,000 and 16,000 paths (least
    squares on the logarithms): 0.5 is one over the square root of the paths."""
    xs = [math.log(n) for n in PATHS]
    ys = [math.log(s) for s in spreads]
    mx, my = statistics.mean(xs), statistics.mean(ys)
    return -sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def exponent(by_cell, prefix):
    """The rate over all the seeds, and its range over the blocks of 8 (each block's spreads at
    the three path counts)."""
    rows = [by_cell[f"{prefix}/{n}"] for n in PATHS]
    seeds = sorted(set.intersection(*(set(r) for r in rows)))
    whole = fall([spread([r[s]["cva"] for s in seeds]) for r in rows])
    parts = [fall([spread([r[s]["cva"] for s in block]) for r in rows]) for block in blocks(seeds)]
    return f"{whole:.2f} ({min(parts):.2f} to {max(parts):.2f})"


def report(out):
    """Prints the tables of the cells the file holds; a file of some cells (--cells) gives
    those alone."""
    by_cell = read(out)
    has = lambda *keys: all(key in by_cell for key in keys)
    seeds = sorted({seed for rows in by_cell.values() for seed in rows})
    print(f"seeds {seeds[0]} to {seeds[-1]} ({len(seeds)}), blocks of {BLOCK}: spread over all seeds "
          "(lowest to highest over the blocks); rate: b in spread ~ paths^-b\n")
    maturities = [y for y in MATURITIES if has(*(f"maturity/{y}/{n}" for n in PATHS))]
    if maturities:
        print("| maturity | " + " | ".join(f"{n:,} paths" for n in PATHS) + " | rate |")
        print("|---|" + "---|" * (len(PATHS) + 1))
        for years in maturities:
            row = " | ".join(cell_text(by_cell[f"maturity/{years}/{n}"]) for n in PATHS)
            print(f"| {years} years | {row} | {exponent(by_cell, f'maturity/{years}')} |")
        print()
        # Even 32 seeds give a spread that differs from block to block.
        for years in maturities:
            ranges = []
            for n in PATHS:
                rows = by_cell[f"maturity/{years}/{n}"]
                parts = [100 * spread([rows[s]["cva"] for s in block]) for block in blocks(rows, 4 * BLOCK)]
                ranges.append(f"{min(parts):.2g} to {max(parts):.2g} %")
            print(f"{years} years over blocks of {4 * BLOCK} seeds: " + ", ".join(ranges))
        print()
    grid_keys = {(lam, sigma): "maturity/50/1000" if (lam, sigma) == (0.03, 0.01) else f"params/{lam}/{sigma}/1000"
                 for lam in LAMBDAS for sigma in SIGMAS}
    if has(*grid_keys.values()):
        print("| `lambda` | " + " | ".join(f"`sigma` {100 * s:g} %" for s in SIGMAS) + " |")
        print("|---|" + "---|" * len(SIGMAS))
        for lam in LAMBDAS:
            print(f"| {100 * lam:g} % | " + " | ".join(cell_text(by_cell[grid_keys[lam, s]]) for s in SIGMAS) + " |")
        print()
    if has(*(f"params/0.01/0.015/{n}" for n in PATHS)):
        widest = [cell_text(by_cell[f"params/0.01/0.015/{n}"]) for n in PATHS]
        print(f"lambda 1 %, sigma 1.5 %, at {', '.join(f'{n:,}' for n in PATHS)} paths: {', '.join(widest)};"
              f" rate {exponent(by_cell, 'params/0.01/0.015')}")
    grid_cells = {g: "maturity/50/1000" if g == "Annual" else f"grid/{g}/1000" for g in GRIDS}
    if has(*grid_cells.values()):
        print("grids at 1,000 paths: " + "; ".join(f"{g} {cell_text(by_cell[k])}" for g, k in grid_cells.items()))
    for name, key in (("payer", "payer/50/1000"), ("example CSA", "margined/50/1000")):
        if has(key):
            print(f"{name} at 1,000 paths: {cell_text(by_cell[key])}")
    for n in (PATHS[0], PATHS[-1]):
        if not has(f"maturity/50/{n}"):
            continue
        rows = by_cell[f"maturity/50/{n}"]
        values = [rows[s]["ev_2055"] for s in sorted(rows)]
        mean, deviation = statistics.mean(values), statistics.stdev(values)
        centre = [statistics.mean(values[i:i + BLOCK]) for i in range(0, len(values) - BLOCK + 1, BLOCK)]
        print(f"E[V/N] in 2055 at {n:,} paths: seeds {min(values):,.0f} to {max(values):,.0f}, mean {mean:,.0f},"
              f" standard deviation {deviation:,.0f} ({100 * deviation / mean:.2g} %),"
              f" standard error {deviation / math.sqrt(len(values)):,.0f};"
              f" means of blocks of {BLOCK}: {min(centre):,.0f} to {max(centre):,.0f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", default="1-64", help="first-last, inclusive (default 1-64)")
    parser.add_argument("--out", default="xva_precision.jsonl", help="the runs' figures, one JSON line each")
    parser.add_argument("--cells", default="", help="run only the cells whose key starts with this (maturity/50)")
    parser.add_argument("--report", action="store_true", help="print the tables of --out without running")
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    if not args.report:
        first, last = (int(part) for part in args.seeds.split("-"))
        measure(range(first, last + 1), out, args.cells)
    report(out)


if __name__ == "__main__":
    main()
