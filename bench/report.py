"""Turns the measurements of bench/run.sh into a markdown table."""
import json
import os
import statistics
import sys

work, vorlan, exe, rss_vorlan, rss_env, frame = sys.argv[1:7]


def medians(name):
    with open(os.path.join(work, name + ".json")) as f:
        return [statistics.median(r["times"]) * 1000 for r in json.load(f)["results"]]


launch, env_launch, bare, floor, shell = medians("launch")
vorlan_list, ls = medians("list")
frame = float(frame)
size_linux, size_exe = os.path.getsize(vorlan), os.path.getsize(exe)
mib = 1024 * 1024

rows = [
    ("`vorlan work` (trivial static claude)", f"{launch:.2f} ms", ""),
    ("`env` + the four variables + claude", f"{env_launch:.2f} ms", f"vorlan/env {launch / env_launch:.2f} (target ≤ 1.0)"),
    ("bare claude", f"{bare:.2f} ms", f"vorlan/bare {launch / bare:.2f} (target ≤ 2.0)"),
    ("least possible launcher (static C, spawn + wait)", f"{floor:.2f} ms", f"vorlan/least {launch / floor:.2f}"),
    ("`sh -c 'ANTHROPIC_AUTH_TOKEN=$(cat …) exec claude'`", f"{shell:.2f} ms", f"vorlan/sh {launch / shell:.2f} (target < 1.0)"),
    ("`vorlan list`, 10,000 groups", f"{vorlan_list:.2f} ms", ""),
    ("`ls`, same directory", f"{ls:.2f} ms", f"list/ls {vorlan_list / ls:.2f} (target ≤ 2.0)"),
    ("first frame of the list, 10,000 groups, pty", f"{frame:.2f} ms", f"frame/list {frame / vorlan_list:.2f} (target < 2.0)"),
    ("peak RSS `vorlan work`", f"{rss_vorlan} KiB", f"vorlan/env {int(rss_vorlan) / int(rss_env):.2f} (target ≤ 1.0)"),
    ("peak RSS `env` launch", f"{rss_env} KiB", ""),
    ("stripped Linux binary", f"{size_linux:,} B", f"{size_linux / mib:.2f} MiB (target < 1)"),
    ("vorlan.exe", f"{size_exe:,} B", f"{size_exe / mib:.2f} MiB (target < 1)"),
]
print(f"Machine: {os.cpu_count()} cores, load {os.getloadavg()[0]:.2f}; medians of ≥ 300 runs (first frame: 100).\n")
print("| measurement | median | ratio |")
print("|---|---|---|")
for name, value, ratio in rows:
    print(f"| {name} | {value} | {ratio} |")
