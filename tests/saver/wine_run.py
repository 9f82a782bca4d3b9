#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a Windows test program under Wine with its own X server.

  wine_run.py setup   --prefix DIR       make the session's Wine prefix
  wine_run.py cleanup --prefix DIR       stop its Wine server and remove it
  wine_run.py run --prefix DIR [--timeout S] -- PROGRAM [ARGS...]
"""

import argparse
import os
import subprocess
import sys

import wine_env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["setup", "cleanup", "run"])
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--timeout", type=float, default=300)
    argv = sys.argv[1:]
    command = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)

    if args.action == "setup":
        wine_env.create_prefix(args.prefix)
        return 0
    if args.action == "cleanup":
        wine_env.remove_prefix(args.prefix)
        return 0
    # Run by hand after the session's cleanup: Wine would make a prefix of
    # its own, without the settings the tests rely on.
    if not os.path.isdir(args.prefix):
        wine_env.create_prefix(args.prefix)
    with wine_env.xvfb() as display:
        try:
            result = subprocess.run(["wine"] + command, timeout=args.timeout,
                                    env=wine_env.wine_environment(args.prefix, display))
            return result.returncode
        except subprocess.TimeoutExpired:
            print(f"timed out after {args.timeout} s", file=sys.stderr)
            return 1
        finally:
            wine_env.kill_wineserver(args.prefix)


if __name__ == "__main__":
    sys.exit(main())
