"""Turns the measurements of bench/run.sh into a markdown table."""
import os
import sys

work, vorlan, exe, rounds, list_rounds, cpus, base = sys.argv[1:8]


def rows(name):
    """Each command's median ms, median page faults and, after the first, the median ratio first/it."""
    with open(os.path.join(work, name)) as f:
        return [[float(x) for x in line.split()] for line in f if line.strip()]


launch = rows("launch")
vorlan_ms, vorlan_faults = launch[0]
floor, vfork, env, bare, shell = launch[1:6]
listing = rows("list")
frames = rows("frame")
single = {}
with open(os.path.join(work, "single")) as f:
    for line in f:
        who, what, value = line.split()
        single[(who, what)] = int(value)


def size(path):
    return f"{os.path.getsize(path):,} B" if os.path.exists(path) else "not built"


table = [
    ("`vorlan work` (trivial static claude)", f"{vorlan_ms:.3f} ms", f"{vorlan_faults:.0f}", ""),
    ("floor: key file, four variables, `posix_spawnp`, wait", f"{floor[0]:.3f} ms", f"{floor[1]:.0f}",
     f"vorlan/floor {floor[2]:.3f} (target ≤ 1.03)"),
    ("floor with `vfork` + `execve`", f"{vfork[0]:.3f} ms", f"{vfork[1]:.0f}", f"vorlan/vfork floor {vfork[2]:.3f}"),
    ("`env` + the four variables + claude", f"{env[0]:.3f} ms", f"{env[1]:.0f}", f"vorlan/env {env[2]:.3f}"),
    ("bare claude", f"{bare[0]:.3f} ms", f"{bare[1]:.0f}", f"vorlan/bare {bare[2]:.3f}"),
    ("`sh -c 'ANTHROPIC_AUTH_TOKEN=$(cat …) exec claude'`", f"{shell[0]:.3f} ms", f"{shell[1]:.0f}",
     f"vorlan/sh {shell[2]:.3f}"),
]
if base:
    old = launch[6]
    table.append(("`vorlan work`, BASE build", f"{old[0]:.3f} ms", f"{old[1]:.0f}", f"new/base {old[2]:.3f}"))
table += [
    ("`vorlan list`, 10,000 groups", f"{listing[0][0]:.3f} ms", f"{listing[0][1]:.0f}", ""),
    ("`ls`, same directory", f"{listing[1][0]:.3f} ms", f"{listing[1][1]:.0f}", f"list/ls {listing[1][2]:.3f}"),
]
if base:
    old = listing[2]
    table.append(("`vorlan list`, BASE build", f"{old[0]:.3f} ms", f"{old[1]:.0f}", f"new/base {old[2]:.3f}"))
table.append(("first frame of the list, 10,000 groups, pty", f"{frames[0][0]:.3f} ms", "", ""))
if base:
    table.append(("first frame, BASE build", f"{frames[1][0]:.3f} ms", "", f"new/base {frames[0][0] / frames[1][0]:.3f}"))
for who, label in (("vorlan", "`vorlan work`"), ("floor", "floor"), ("vfork", "vfork floor"), ("base", "BASE `vorlan work`")):
    if (who, "rss") in single:
        table.append((f"peak RSS, {label}", f"{single[(who, 'rss')]} KiB", "", ""))
    if (who, "instructions") in single:
        table.append((f"instructions, {label} (callgrind, without claude)", f"{single[(who, 'instructions')]:,}", "", ""))
table += [
    ("stripped Linux binary", size(vorlan), "", "target ≤ 900,000 B"),
    ("vorlan.exe", size(exe), "", "target ≤ 400,000 B"),
]
if base:
    table += [
        ("BASE stripped Linux binary", size(os.path.join(base, "build/release/vorlan")), "", ""),
        ("BASE vorlan.exe", size(os.path.join(base, "build/windows/vorlan.exe")), "", ""),
    ]
with open(os.path.join(work, "load")) as f:
    load = " / ".join(line.split("load average:")[1].strip() for line in f)
print(f"Machine: {os.cpu_count()} cores, pinned to {cpus}; load averages before / after: {load}.")
print(f"Launch: {rounds} interleaved rounds; list and first frame: {list_rounds}. Medians; ratios are the median of "
      "the per-round ratios.\n")
print("| measurement | median | page faults | ratio |")
print("|---|---|---|---|")
for name, value, faults, ratio in table:
    print(f"| {name} | {value} | {faults} | {ratio} |")
