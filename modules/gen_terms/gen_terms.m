%GEN_TERMS  Log-determinant, traces, solves and quadratic forms of a leading block, from a generator.
%   [R1, R2, R3, R4, R5, R6, R7, R8] = GEN_TERMS(G, B) runs floor(N/3) steps
%   of the generalized Schur algorithm on the generator G of a symmetric
%   matrix T and returns, for its leading block A = T11 and the block below
%   it, B = T21, without forming T or an inverse:
%
%     R1  1-by-1   -trace(A\B)
%     R2  1-by-1   b'*inv(A)*B*inv(A)*b        (= R4'*R3)
%     R3  m0-by-1  -B*(A\b)                    (= B*R4)
%     R4  m0-by-1  -A\b
%     R5  1-by-1   log(abs(det(A)))
%     R6  1-by-1   -trace(inv(A))
%     R7  1-by-1   -b'*(A\b)                   (= b'*R4)
%     R8  1-by-1   b'*inv(A)^2*b               (= R4'*R4)
%
%   For a Gaussian log-likelihood with covariance A and data b, R5 and R7 are
%   its log-determinant and quadratic form, and with B = dA/dtheta, R1 and R2
%   are the two terms of its derivative in theta.
%
%   Inputs:
%     G  N-by-n real double generator: T - F*T*F' = G*J*G', where J = +1 on
%        the first floor(n/2) columns and -1 on the others, and the lower
%        shift F is cut at the block starts, rows 1, m0+1 and 2*m0+1 of T
%        (N = 3*m0, m0 = floor(N/3)).
%        GEN_TERMS_INPUTS builds G from autocovariances, GEN_FROM_BLOCKS
%        from blocks, GEN_FROM_MATRIX from a dense T.
%     B  real double vector b; its first m0 elements are used.
%
%   Block form assumed: T = [A, B', I; B, T22, T23; I, T32, T33], blocks of
%   m0 rows, with T31 = I (the identity). T22, T23 and T33 do not enter the
%   results; rows N-m0+2 .. N of G are not read (taken as zero).
%   For N < 3 no step runs: R3 and R4 are 0-by-1 and the scalars 0.
%   A zero pivot (a singular leading minor of A) gives Inf or NaN results.
%
%   Errors (Octave puts "gen_terms: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than eight outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%
%   Example (correlation of m values of an AR(1) series, and its derivative):
%     m = 4;  rho = 0.6;
%     acf = rho .^ (0:m-1)';                    % A = toeplitz(acf)
%     dacf = (0:m-1)' .* rho .^ [0, 0:m-2]';    % B = dA/drho = toeplitz(dacf)
%     [G, b] = gen_terms_inputs(acf, dacf, [0.3; -1.2; 0.4; 0.9]);
%     [r1, r2, r3, r4, r5] = gen_terms(G, b);
%     A = toeplitz(acf);  B = toeplitz(dacf);
%     [r1, -trace(A \ B); r5, log(det(A))]    % equal to rounding
%
%   See also GEN_TERMS_PROPER, GEN_CURV_ALT, GEN_FASTTERMS, GEN_TERMS_INPUTS, GEN_FROM_MATRIX.
