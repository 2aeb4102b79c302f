# The extension mexschur._core, compiled from the sources the MEX modules are
# compiled from (core/, gateway/, modules/ beside this folder) with their
# floating-point flags, so that its results are theirs to the bit.
import glob
import os
import sysconfig

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

# setuptools takes paths relative to this folder only; the repository
# (core/, gateway/, modules/) is its parent.
here = os.path.dirname(os.path.abspath(__file__))
os.chdir(here)
root = ".."

# All of core/ (the step engines, the superfast Toeplitz engine and its FFT
# over FFTW, as on Linux the MEX modules have it) and the stationary model.
core_sources = [path for path in sorted(glob.glob("../core/*.cpp"))
                if os.path.basename(path) != "fft_radix2.cpp"]
model_sources = sorted(glob.glob("../stationary/*.cpp"))

# FFTW's static archive, as the modules link it: the same code (hence the same
# plans and bits), and no libfftw3.so to find at run time. Its symbols stay
# inside the extension (--exclude-libs), apart from any other FFTW the
# process loads.
multiarch = sysconfig.get_config_var("MULTIARCH") or ""
fftw_archive = next((path for path in (os.path.join("/usr/lib", multiarch, "libfftw3.a"),
                                       "/usr/lib/libfftw3.a", "/usr/local/lib/libfftw3.a")
                     if os.path.exists(path)), None)
if fftw_archive is None:
    raise SystemExit("libfftw3.a not found (Debian: libfftw3-dev)")

extension = Pybind11Extension(
    "mexschur._core",
    sources=[os.path.join("ext", name) for name in
             ("binding.cpp", "module_table.cpp", "model_binding.cpp", "families_binding.cpp",
              "structured_binding.cpp", "scratch_allocator.cpp")]
    + core_sources
    + model_sources
    + ["../gateway/input_checks.cpp"],
    include_dirs=[root, "ext"],
    cxx_std=17,
    # The numeric flags of the modules (cmake/MexModule.cmake and the Release
    # build): every product rounded (no fused multiply-add), -O3, no asserts.
    extra_compile_args=["-O3", "-DNDEBUG", "-ffp-contract=off",
                        "-fno-tree-loop-distribute-patterns"],
    # Scratch through the binding's counting allocator; the kernels' tables
    # without the host API (the binding checks its arrays itself).
    define_macros=[("MEXSCHUR_SCRATCH_ALLOCATOR", "1"), ("MEXSCHUR_WITHOUT_HOST_API", "1")],
    extra_objects=[fftw_archive],
    extra_link_args=["-Wl,--exclude-libs,ALL"],
)

# Objects compiled side by side: MEXSCHUR_BUILD_JOBS at a time (default 4).
ParallelCompile("MEXSCHUR_BUILD_JOBS", default=4).install()
setup(ext_modules=[extension])
