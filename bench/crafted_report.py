#!/usr/bin/env python3
"""A saved sweep crafted against `pi_compare report`: RUNS counted runs of
pi_serial_plain (valid at any team), each with its own team and its own
configuration, so that every pairing of configurations and teams would be
a cell of its own. Prints the JSON; pipe it to a file and time `report`:

    bench/crafted_report.py 1000 > crafted.json
    /usr/bin/time -v build/bin/pi_compare report crafted.json --quiet
"""
import json
import sys

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
stdout = ("This program is not compiled with OpenMP\n"
          "computed pi =        3.141592653589731\n"
          "CPU time (clock)                =       0.0141 sec\n"
          "wall clock time (gettimeofday)  =       0.0142 sec\n")
report = {"cpu_seconds": 0.0141, "greetings": [],
          "result": 3.141592653589731, "result_text": "3.141592653589731",
          "timeofday_seconds": 0.0142, "variant": "plain",
          "wtime_seconds": None}
placement = {"chosen_by": "tool",
             "variables": {"OMP_PLACES": "cores", "OMP_PROC_BIND": "close"}}


def run(k):
    return {"config": f"c{k}", "exit_status": 0, "max_rss_kib": 3000,
            "order": k, "parse_problem": "", "placement": placement,
            "process_seconds": 0.015, "program": "pi_serial_plain",
            "repeat": 0, "report": report, "signal": 0, "start_error": "",
            "stderr": "", "stderr_dropped_bytes": 0, "stdout": stdout,
            "stdout_dropped_bytes": 0, "system_seconds": 0.0,
            "team": k + 1, "timed_out": False, "user_seconds": 0.014,
            "valid": True, "warmup": False}


sweep = {
    "schema_version": 2, "label": "crafted", "error": None,
    "interrupted": False, "interruption_signal": None,
    "machine": {"build_flags": "-O3", "build_type": "Release",
                "compiler": "GNU 12.2.0", "cores": 4, "cpu_model": "any",
                "date_utc": "2024-01-01T00:00:00Z", "load_average": 0.0,
                "openmp_environment": {}},
    "sweep": {"configurations": [
                  {"bin_dir": "/bin", "env": {"X": str(k)}, "label": f"c{k}",
                   "placement": placement} for k in range(runs)],
              "env": {}, "max_cell_seconds": None, "max_runs": None,
              "placement": placement, "planned_runs": runs,
              "precision_percent": None, "programs": ["pi_serial_plain"],
              "runs": 1, "seed": 1, "sweep_seconds": 1.0,
              "teams": list(range(1, runs + 1)), "timeout_seconds": 120.0,
              "warmup": 0},
    "runs": [run(k) for k in range(runs)],
    "summary": [], "violations": [], "warnings": []}
json.dump(sweep, sys.stdout, indent=1)
