#!/usr/bin/env python3
"""Which sources clang-tidy has passed before, unchanged.

A translation unit's result depends only on what the compiler sees (its
preprocessed text, comments kept so that NOLINT marks count), its compile
flags, the checks' settings and the tool's version; each passed unit is
recorded under the hash of those, with the clone's own path taken out, so
that a clone anywhere finds it.

  tidy_cache.py stale DB CACHE REGEX KEYS   prints the matching units with
                                            no record, their keys into KEYS
  tidy_cache.py record CACHE KEYS           records them, once they passed
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def units(db, pattern):
    with open(os.path.join(db, "compile_commands.json")) as f:
        entries = json.load(f)
    wanted = re.compile(pattern)
    return [e for e in entries if wanted.search(e["file"])]


def key(entry, root, tool_version, settings):
    args = entry.get("arguments") or shlex.split(entry["command"])
    # The compiler, asked for the preprocessed text instead of an object.
    preprocess, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        preprocess.append(arg)
    text = subprocess.run(preprocess + ["-E", "-P", "-C", "-o", "-"],
                          cwd=entry["directory"], capture_output=True,
                          check=True).stdout
    digest = hashlib.sha256()
    for part in (tool_version, settings,
                 " ".join(preprocess).replace(root, ".").encode()):
        digest.update(part)
        digest.update(b"\0")
    digest.update(text.replace(root.encode(), b"."))
    return digest.hexdigest()


def keyed(db, entries):
    root = os.getcwd()
    tool_version = subprocess.run(["clang-tidy", "--version"],
                                  capture_output=True, check=True).stdout
    with open(".clang-tidy", "rb") as f:
        settings = f.read()
    workers = os.cpu_count() or 1
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        keys = pool.map(lambda e: key(e, root, tool_version, settings),
                        entries)
        return list(zip((e["file"] for e in entries), keys))


def main():
    mode = sys.argv[1]
    if mode == "stale":
        db, cache, pattern, keys = sys.argv[2:6]
        chosen = units(db, pattern)
        stale = 0
        with open(keys, "w") as out:
            for path, digest in keyed(db, chosen):
                if not os.path.exists(os.path.join(cache, digest)):
                    stale += 1
                    print(path)
                    out.write(digest + "\n")
        print(f"clang-tidy: {stale} of {len(chosen)} units changed since "
              "they last passed", file=sys.stderr)
    elif mode == "record":
        cache, keys = sys.argv[2:4]
        os.makedirs(cache, exist_ok=True)
        with open(keys) as f:
            for digest in f.read().split():
                open(os.path.join(cache, digest), "w").close()
    else:
        sys.exit(f"tidy_cache.py: no mode '{mode}'")


if __name__ == "__main__":
    main()
