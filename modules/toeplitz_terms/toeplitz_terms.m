%TOEPLITZ_TERMS  Log-determinant, quadratic forms, trace of the inverse and a solve of a symmetric Toeplitz matrix.
%   [R1, R2, R3, R4, R5, R6, R7] = TOEPLITZ_TERMS(A, V) returns, for the
%   symmetric Toeplitz matrix A = toeplitz(a) of order m = numel(a), given by
%   its first column a, the results of GEN_FASTTERMS without a generator and
%   in O(m log^2 m) time instead of O(m^2):
%
%     R1  1-by-1   log(abs(det(A)))
%     R2  1-by-1   -v'*(A\v)
%     R3  1-by-1   -trace(inv(A))
%     R4  1-by-1   v'*inv(A)^2*v              (= R5'*R5)
%     R5  m-by-1   -A\v
%     R6  1-by-1   number of negative pivots of A = L*D*L' (0: A is positive
%                  definite; log(abs(det)) alone hides an even number of them)
%     R7  3-by-1   accuracy record [path; eta_x; eta]:
%                  path 1  superfast factorization, checked (m >= 64);
%                          the check covers ln|det| too
%                       2  Levinson-Durbin factorization (m < 64, or the
%                          superfast one failed its check and m <= 40000)
%                       3  superfast factorization that failed its check
%                          (m > 40000): the error is NOT bounded, ln|det|
%                          included
%                  eta_x  backward error ||e1 - A*x|| / (||A||*||x|| + 1) of
%                         x = A\e1, the column the results are built on
%                  eta    backward error of the solve R5 after refinement
%                  The stated accuracy holds when R7(1) < 3 and eta is below
%                  16*log2(2m)*eps too: a numerically singular A (e.g. a
%                  Gaussian kernel without nugget) can pass the check of x and
%                  still leave eta large. Random indefinite A mostly fail the
%                  check (path 2 up to m = 40000, path 3 above); kept ones
%                  (path 1) had ln|det| within 5*m*eps relative of a long
%                  double Levinson-Durbin (tested to 16*m*eps). On an
%                  indefinite A, Levinson-Durbin (path 2) has the error of its
%                  recursion, which grows with the condition of the leading
%                  minors: up to 5e-9 relative measured on random columns.
%
%   For a Gaussian vector v with mean 0 and covariance A, its log-likelihood
%   is -(m*log(2*pi) + R1 - R2)/2.
%
%   Inputs:
%     A  real double vector a, the first column of A (a row or a column).
%     V  real double vector v; its first m elements are used.
%
%   Method: x = A\e1 and the pivots by the superfast Schur algorithm (m >=
%   64) or Levinson-Durbin (m < 64); every product with inv(A) through
%   its Gohberg-Semencul form in x and real FFTs (FFTW; in the Windows build
%   a radix-4 FFT of our own); A\v refined by residuals v - A*y (entry by
%   entry up to m = 512, by FFT above); trace(inv(A)) = sum((m-2k) x_k^2)/x_0.
%   The check:
%   if the backward error of x as the superfast factorization gave it (before
%   x is refined once) is above 16*log2(2m)*eps, the factorization is redone
%   by Levinson-Durbin (m <= 40000) or R7(1) = 3. That x comes out of the same
%   reflection coefficients as the pivots, so the check bounds ln|det| too.
%
%   Accuracy, measured against 60-digit and long double references (relative
%   error over that of dense chol on the same data): AR(1) up to phi =
%   0.999999 and fractional Gaussian noise up to H = 0.99 (condition up to
%   3e9): within 3x below m = 64 (Levinson-Durbin), within 15x from m =
%   1024 (the tests hold 20x from m = 64); Gaussian kernel with a
%   nugget (condition 5e6 .. 7e12): ln det up to 26x, the other results
%   up to 23x (m = 51 .. 1601; the Windows build up to 18x from m = 1024).
%   The Windows build computes its FFTs with a radix-4 FFT of its own, which
%   rounds differently from FFTW: its results differ from the Linux builds'
%   by rounding, on the cross-target cases (fGn, m = 3 .. 1100; tested to
%   16*log2(4m)*eps*cond) up to 3.4e-15 relative to each result's largest
%   element for the traces, 1.1e-15 for ln det, the quadratic forms and the
%   solves. The 32- and 64-bit Linux builds give the same bits, but for ln
%   det, whose logarithms (the C library's) may differ in the last bit.
%   See tests/superfast_fn.
%
%   Speed (one core, fGn H = 0.8, a shared machine, load 17-24 on 15
%   cores): 9-12 ms at m = 16000 (gen_fastterms: 147 ms), 0.21-0.25 s at
%   256000, 1.0-1.9 s at 1e6 (bench/results/toeplitz_vs_supergauss.md;
%   TOEPLITZ_LOGLIK, without the trace and the second solve, 20-30% less). Faster than GEN_FASTTERMS from
%   m = 1200 on (0.8 ms against 1.3 ms at m = 1500); below that GEN_FASTTERMS is
%   the faster one.
%
%   Memory: at most 22*m doubles of scratch besides the inputs and the
%   results for m >= 1000 (20*m when 2*m is a transform length, such as
%   m = 1e6): one block of 7*L + 5*m, L = 2*m rounded up to a length of
%   the FFT, in which the factorization (about 12*m) runs first and the
%   products with inv(A) then reuse its pages, and m more; FFTW's plans of
%   the transforms hold about 4*m more (kept for the process up to m = 2e6,
%   made per call above). At m = 1e7 a whole process calling
%   TOEPLITZ_LOGLIK, with its own copies of the inputs, peaked at 26.6*m
%   doubles (2.13 GB).
%
%   For m = 0 the scalars are 0, R5 is 0-by-1 and R7 = [2; 0; 0]. A singular
%   leading minor of A, or NaN or Inf in the inputs, gives Inf or NaN results
%   (not an error).
%
%   Errors (Octave puts "toeplitz_terms: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than seven outputs
%     "Input 1 must be a vector ..."  A is a matrix
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char, sparse,
%                                     or complex: "must be real, not complex")
%     "Input 2 must have at least m elements ..."
%     "Out of memory: ..."            scratch (at most 22*m doubles) not available
%
%   Example (log-likelihood of 5000 values of fractional Gaussian noise):
%     m = 5000;  H = 0.8;  k = (0:m-1)';
%     a = 0.5 * (abs(k+1).^(2*H) - 2*abs(k).^(2*H) + abs(k-1).^(2*H));
%     v = randn(m, 1);
%     [r1, r2, r3, r4, r5, r6, r7] = toeplitz_terms(a, v);
%     loglik = -(m*log(2*pi) + r1 - r2) / 2
%     assert(r6 == 0 && r7(1) != 3)     % positive definite, error bounded
%
%   See also TOEPLITZ_SCORE, GEN_FASTTERMS.
