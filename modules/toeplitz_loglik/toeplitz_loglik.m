%TOEPLITZ_LOGLIK  Log-determinant and quadratic form of a symmetric Toeplitz matrix, for a Gaussian log-likelihood.
%   [R1, R2, R3, R4] = TOEPLITZ_LOGLIK(A, V) returns, for the symmetric
%   Toeplitz matrix A = toeplitz(a) of order m = numel(a), given by its first
%   column a, what the log-likelihood of a Gaussian vector with covariance A
%   needs, in O(m log^2 m) time:
%
%     R1  1-by-1   log(abs(det(A)))
%     R2  1-by-1   -v'*(A\v)
%     R3  1-by-1   number of negative pivots of A = L*D*L' (0: A is positive
%                  definite; log(abs(det)) alone hides an even number of them)
%     R4  3-by-1   accuracy record [path; eta_x; eta], as TOEPLITZ_TERMS' R7:
%                  path 1 superfast factorization, checked (m >= 64);
%                  2 Levinson-Durbin; 3 superfast factorization that failed
%                  its check (m > 40000): the error is NOT bounded. eta is the
%                  backward error of the solve A\v the quadratic form is
%                  built on.
%
%   The log-likelihood of v (mean 0, covariance A) is
%   -(m*log(2*pi) + R1 - R2)/2. R1, R3 and R4(1:2) are those of
%   TOEPLITZ_TERMS(A, V) bit for bit; R2 agrees with its R2 to the accuracy
%   below. TOEPLITZ_TERMS also gives the trace of the inverse and the solve;
%   this function computes neither.
%
%   Inputs:
%     A  real double vector a, the first column of A (a row or a column).
%     V  real double vector v; its first m elements are used.
%
%   Method: the factorization and its check of TOEPLITZ_TERMS; then one solve
%   y = A\v by the Gohberg-Semencul form and its residual r = v - A*y, and
%   R2 = -(v'*y + y'*r), whose error is of second order in r. y is refined by
%   residuals (as in TOEPLITZ_TERMS) only when its backward error is above
%   16*log2(2m)*eps.
%
%   Accuracy: ln det as TOEPLITZ_TERMS; the quadratic form held to the same
%   bounds as TOEPLITZ_TERMS' (tests/superfast_fn). Across targets as
%   TOEPLITZ_TERMS: the Windows build's own FFT rounds differently (results
%   within 1.1e-15 relative of the Linux builds' on the cross-target cases).
%
%   Memory: at most 23*m doubles of scratch besides the inputs for m >= 1000
%   (21*m when 2*m is a transform length, such as m = 1e6): one block of
%   7*L + 5*m, L = 2*m rounded up to a length of the FFT, in which the
%   factorization (about 12*m) runs first and the products with inv(A) then
%   reuse its pages, and 2*m more; FFTW's plans, about 4*m more (kept for
%   the process up to m = 2e6). At m = 1e7 a whole process calling it, with
%   its own copies of the inputs, peaked at 26.6*m doubles (2.13 GB).
%
%   Speed (one core, fGn H = 0.8, a shared machine, load 17-24 on 15
%   cores): 0.25-0.34 ms at m = 1000, 7-9 ms at 16000, 0.15-0.17 s at
%   256000, 0.7-1.25 s at 1e6, 17-19 s at 1e7 (bench/results/superfast.md).
%
%   For m = 0, R1 = R2 = R3 = 0 and R4 = [2; 0; 0]. A singular leading minor
%   of A, or NaN or Inf in the inputs, gives Inf or NaN results (not an error).
%
%   Errors (Octave puts "toeplitz_loglik: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than four outputs
%     "Input 1 must be a vector ..."  A is a matrix
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char, sparse,
%                                     or complex: "must be real, not complex")
%     "Input 2 must have at least m elements ..."
%     "Out of memory: ..."            scratch (at most 23*m doubles) not available
%
%   Example (log-likelihood of 10^6 values of fractional Gaussian noise):
%     m = 1e6;  H = 0.8;  k = (0:m-1)';
%     a = 0.5 * (abs(k+1).^(2*H) - 2*abs(k).^(2*H) + abs(k-1).^(2*H));
%     v = randn(m, 1);
%     [r1, r2, r3, r4] = toeplitz_loglik(a, v);
%     loglik = -(m*log(2*pi) + r1 - r2) / 2
%     assert(r3 == 0 && r4(1) != 3)     % positive definite, error bounded
%
%   See also TOEPLITZ_TERMS, TOEPLITZ_SCORE.
