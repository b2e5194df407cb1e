#!/usr/bin/env python3
"""The overlay compile command of the toolchain folder: runs the recompiler
named by --recompiler in its overlay mode with the same arguments."""
import os
import sys


def main():
    args = sys.argv[1:]
    recompiler = None
    for i, arg in enumerate(args):
        if arg == "--recompiler" and i + 1 < len(args):
            recompiler = args[i + 1]
        elif arg.startswith("--recompiler="):
            recompiler = arg.split("=", 1)[1]
    if not recompiler:
        print("compile_overlays: --recompiler is required")
        print("PSX_SHARD_RESULT ok=0 failed=1 skipped=0")
        return 2
    sys.stdout.flush()
    os.execv(recompiler, [recompiler, "overlay"] + args)
    return 1


if __name__ == "__main__":
    sys.exit(main())
