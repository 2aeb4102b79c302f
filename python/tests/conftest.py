import os
import sys

# Dense reference computations on one OpenBLAS thread, the same roundings on
# every run (read when numpy loads OpenBLAS, so before any test imports it).
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
