%TOEPLITZ_SCORE  Score terms, log-determinant, solves and quadratic forms of symmetric Toeplitz matrices.
%   [R1, ..., R10] = TOEPLITZ_SCORE(A, C, B) returns, for the symmetric
%   Toeplitz matrices A = toeplitz(a) and Bt = toeplitz(c) of order m =
%   numel(a), given by their first columns, and the vector b, the results of
%   GEN_TERMS without a generator and in O(m log^2 m) time instead of O(m^2):
%
%     R1   1-by-1   -trace(A\Bt)
%     R2   1-by-1   b'*inv(A)*Bt*inv(A)*b      (= R4'*R3)
%     R3   m-by-1   -Bt*(A\b)
%     R4   m-by-1   -A\b
%     R5   1-by-1   log(abs(det(A)))
%     R6   1-by-1   -trace(inv(A))
%     R7   1-by-1   -b'*(A\b)
%     R8   1-by-1   b'*inv(A)^2*b              (= R4'*R4)
%     R9   1-by-1   number of negative pivots of A (0: A positive definite)
%     R10  3-by-1   accuracy record [path; eta_x; eta], as R7 of TOEPLITZ_TERMS
%
%   With a = acf(theta), c = d acf / d theta and data b, the Gaussian
%   log-likelihood is -(m*log(2*pi) + R5 - R7)/2 and its derivative in theta
%   is (R1 + R2)/2. R4 .. R9 equal TOEPLITZ_TERMS' results bit for bit.
%
%   Inputs:
%     A  real double vector a, the first column of A (a row or a column).
%     C  real double vector c, the first column of Bt; first m elements used.
%     B  real double vector b; its first m elements are used.
%
%   Method and accuracy as TOEPLITZ_TERMS; trace(A\Bt) = sum over the
%   diagonals of inv(A) (correlations of x = A\e1 by FFT) weighted by c.
%   Measured against 60-digit and long double references: AR(1) and fGn within
%   3x of dense chol's relative error below m = 64 and within 15x from
%   m = 1024 (the tests hold 20x from m = 64);
%   Gaussian kernel (condition 5e6 .. 7e12) trace(A\Bt) up to 290x at
%   m = 51, up to 23x from m = 1024 (18x with the Windows build's FFT, which
%   rounds differently: see TOEPLITZ_TERMS).
%
%   Speed (one core): 12 ms at m = 16000, 130 ms at 128000, 1.9 s at 1e6.
%   Faster than GEN_FASTTERMS from m = 1200 on.
%
%   For m = 0 the scalars are 0, R3 and R4 are 0-by-1 and R10 = [2; 0; 0].
%
%   Errors (Octave puts "toeplitz_score: " in front):
%     "Three inputs required."        unless called with exactly three inputs
%     "Too many  output arguments"    for more than ten outputs
%     "Input 1 must be a vector ..."  A is a matrix
%     "Input k must be ..."           input k not a full real double array
%                                     (complex too: "must be real, not complex")
%     "Input k must have at least m elements ..."   (k = 2, 3)
%     "Out of memory: ..."            scratch (at most 24*m doubles) not available
%
%   Example (score in phi of an AR(1) series, 2000 values, unit innovations):
%     m = 2000;
%     [a, da] = ts_acf('ar1', [0.9; 1], m);        % acf, derivatives in phi and s2
%     b = ts_simulate('ar1', [0.9; 1], m);
%     [r1, r2] = toeplitz_score(a, da(:, 1), b);
%     dloglik = (r1 + r2) / 2
%
%   See also TOEPLITZ_TERMS, GEN_TERMS.
