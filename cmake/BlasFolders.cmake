# The loader folders that put one BLAS (with its LAPACK) under a process
# through LD_LIBRARY_PATH, whichever the system's alternative is: Debian's
# reference BLAS and LAPACK (libblas3, liblapack3) and OpenBLAS
# (libopenblas0-pthread). MEXSCHUR_BLAS_FOLDERS_<reference|OpenBLAS>.
set(mexschur_lib "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
set(MEXSCHUR_BLAS_FOLDERS_reference "${mexschur_lib}/blas:${mexschur_lib}/lapack")
set(MEXSCHUR_BLAS_FOLDERS_OpenBLAS "${mexschur_lib}/openblas-pthread")
