"""Builds the compiled module vornask._core with CMake for the interpreter running the build.

The version is the CMake project's. Environment:
  VORNASK_CMAKE_BUILD_DIR  a configured CMake build folder to build the module in (reused as it
                           is, e.g. the test build); default: a folder of setuptools' own
  VORNASK_CMAKE_ARGS       further arguments for the CMake configure step
  CMAKE_BUILD_PARALLEL_LEVEL  parallel compile jobs (default: every core)
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*vornask\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt gives no project(vornask VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        reuse = os.environ.get("VORNASK_CMAKE_BUILD_DIR")
        if reuse:
            build_dir = pathlib.Path(reuse).resolve()
            if not (build_dir / "CMakeCache.txt").exists():
                raise RuntimeError(f"VORNASK_CMAKE_BUILD_DIR={reuse} is not a configured CMake build folder")
        else:
            build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
            build_dir.mkdir(parents=True, exist_ok=True)
            configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir),
                         "-DCMAKE_BUILD_TYPE=Release", "-DVORNASK_PYTHON=ON",
                         f"-DVORNASK_PYTHON_EXECUTABLE={sys.executable}",
                         "-DVORNASK_BUILD_TESTS=OFF", "-DVORNASK_BUILD_BENCH=OFF",
                         "-DVORNASK_BUILD_EXAMPLES=OFF"]
            configure += shlex.split(os.environ.get("VORNASK_CMAKE_ARGS", ""))
            subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "vornask_python", "-j", jobs], check=True)
        # The module's file name carries the interpreter's ABI tag: a module built for another
        # interpreter is not taken.
        built = build_dir / "python" / "vornask" / self.get_ext_filename("_core")
        if not built.exists():
            raise RuntimeError(f"{built} was not built: is {build_dir} configured for {sys.executable}?")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[Extension("vornask._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # setuptools' own folders beside the CMake ones, not inside them.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
)
