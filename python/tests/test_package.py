# The package as users meet it: every public name in the stub, docstrings, the logger, installation.
import ast
import importlib.metadata
import logging
import os
import pathlib
import re
import subprocess
import sys

import pytest

import vornask

STUB = pathlib.Path(vornask.__file__).with_name("__init__.pyi")


def stub_names():
    tree = ast.parse(STUB.read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            members = set()
            if isinstance(node, ast.ClassDef):
                for item in node.body:
                    if isinstance(item, ast.FunctionDef):
                        members.add(item.name)
                    elif isinstance(item, ast.AnnAssign):
                        members.add(item.target.id)
            names[node.name] = members
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = set()
    return names


def test_stub_covers_the_module_and_everything_is_documented():
    names = stub_names()
    public = [n for n in vornask.__all__ if not n.startswith("_")]
    assert sorted(set(public) - set(names)) == []
    for name in public:
        obj = getattr(vornask, name)
        if callable(obj):
            assert obj.__doc__, name
        if isinstance(obj, type):
            members = {m for m in vars(obj) if not m.startswith("_")}
            assert sorted(members - names[name]) == [], name


def test_messages_go_to_the_logger_not_standard_output(capfd, caplog):
    from vornask import _core

    with caplog.at_level(logging.INFO, logger="vornask"):
        _core._emit("error", "first line\nsecond line\n")
        _core._emit("warning", "a repair\n")
        _core._emit("progress", "atom 1 of 9\n")  # below the level: not even queued
    assert capfd.readouterr().out == ""
    got = [(r.levelname, r.getMessage()) for r in caplog.records if r.name == "vornask"]
    assert got == [("ERROR", "first line"), ("ERROR", "second line"), ("WARNING", "a repair")]
    caplog.clear()
    with caplog.at_level(logging.DEBUG, logger="vornask"):
        _core._emit("progress", "atom 2 of 9\n")
    assert [(r.levelname, r.getMessage()) for r in caplog.records] == [("DEBUG", "atom 2 of 9")]


def test_installed_package_imports_from_the_prefix(tmp_path):
    build = pathlib.Path(os.environ.get("PYTHONPATH", "")).parent if os.environ.get("PYTHONPATH") else None
    if build is None or not (build / "CMakeCache.txt").exists():
        pytest.skip("not run from a build tree")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix), "--component", "python"],
                   check=True, capture_output=True)
    site = prefix / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "site-packages"
    assert (site / "vornask" / "__init__.pyi").exists()
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    run = subprocess.run([sys.executable, "-c", "import vornask; print(vornask.__file__, vornask.fft([1, 2]))"],
                         env=env, capture_output=True, text=True, check=True, cwd=tmp_path)
    assert run.stdout.startswith(str(site))


def test_version_is_the_cmake_projects():
    cmake = pathlib.Path(__file__).parents[2] / "CMakeLists.txt"
    declared = re.search(r"project\(\s*vornask\s+VERSION\s+([0-9.]+)", cmake.read_text()).group(1)
    assert vornask.__version__ == declared


@pytest.mark.skipif(os.environ.get("VORNASK_INSTALLED") != "1", reason="run against the build tree")
def test_pip_install_gives_the_package_and_its_metadata():
    # The install, not the source or build tree, is what was imported.
    assert pathlib.Path(vornask.__file__).resolve().is_relative_to(pathlib.Path(sys.prefix).resolve())
    assert importlib.metadata.version("vornask") == vornask.__version__
    files = {str(f) for f in importlib.metadata.files("vornask")}
    assert {"vornask/__init__.pyi", "vornask/py.typed"} <= files
    assert any(f.startswith("vornask/_core.") for f in files)
