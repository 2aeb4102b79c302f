# The extension mexschur._core, compiled from the sources the MEX modules are
# compiled from (core/, gateway/, modules/ beside this folder) with their
# floating-point flags, so that its results are theirs to the bit.
import glob
import os

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

# setuptools takes paths relative to this folder only; the repository
# (core/, gateway/, modules/) is its parent.
here = os.path.dirname(os.path.abspath(__file__))
os.chdir(here)
root = ".."

# The step engines of the twelve modules; the superfast Toeplitz engine
# (its FFT, Levinson-Durbin and Gohberg-Semencul products) is not bound here.
toeplitz_engine = ("fft", "levinson_durbin", "superfast_schur", "toeplitz_")
step_engine_sources = [
    path for path in sorted(glob.glob("../core/*.cpp"))
    if not os.path.basename(path).startswith(toeplitz_engine)
]

extension = Pybind11Extension(
    "mexschur._core",
    sources=[os.path.join("ext", name) for name in
             ("binding.cpp", "module_table.cpp", "scratch_allocator.cpp")]
    + step_engine_sources
    + ["../gateway/input_checks.cpp"],
    include_dirs=[root, "ext"],
    cxx_std=17,
    # The numeric flags of the modules (cmake/MexModule.cmake and the Release
    # build): every product rounded (no fused multiply-add), -O3, no asserts.
    extra_compile_args=["-O3", "-DNDEBUG", "-ffp-contract=off",
                        "-fno-tree-loop-distribute-patterns"],
    define_macros=[("MEXSCHUR_SCRATCH_ALLOCATOR", "1")],
)

# Objects compiled side by side: MEXSCHUR_BUILD_JOBS at a time (default 4).
ParallelCompile("MEXSCHUR_BUILD_JOBS", default=4).install()
setup(ext_modules=[extension])
