# Shared fixtures of the Python tests: the test data folders and the command-line tool.
import os
import pathlib

import pytest

DATA = pathlib.Path(os.environ.get("VORNASK_TEST_DATA", pathlib.Path(__file__).parents[2] / "tests" / "data"))
EXAMPLES = pathlib.Path(os.environ.get("VORNASK_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples"))
TOOL = os.environ.get("VORNASK_TOOL", "")


def tool_args(opts):
    """The command-line options of vornask.rmsd keyword arguments."""
    args = []
    if "atoms" in opts:
        args += ["--atoms", opts["atoms"]]
    if "match" in opts:
        args += ["--match", opts["match"]]
    if opts.get("superpose"):
        args.append("--superpose")
    if "fit" in opts:
        args += ["--fit", opts["fit"]]
    if "divisor" in opts:
        args += ["--divisor", opts["divisor"]]
    if "chains" in opts:
        args += ["--chains", opts["chains"]]
    return args


@pytest.fixture
def data():
    return DATA


@pytest.fixture
def examples():
    return EXAMPLES
