#!/usr/bin/python3
# Checks MRC files with the mrcfile package's validator: exit 0 when every file given is valid.
import sys

try:
    import mrcfile
except ImportError:
    print("python3-mrcfile is missing (scripts/setup installs it)")
    sys.exit(2)

results = [mrcfile.validate(path, print_file=sys.stdout) for path in sys.argv[1:]]
sys.exit(0 if results and all(results) else 1)
