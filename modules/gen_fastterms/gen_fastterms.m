%GEN_FASTTERMS  Log-determinant, trace of the inverse and a solve of the leading half block.
%   [R1, R2, R3, R4, R5] = GEN_FASTTERMS(G, V) runs m = floor(N/2) steps of
%   the generalized Schur algorithm on the generator G of a symmetric matrix
%   T and returns, for its leading block A = T(1:m, 1:m), without forming T
%   or an inverse:
%
%     R1  1-by-1   log(abs(det(A)))
%     R2  1-by-1   -v'*(A\v)
%     R3  1-by-1   -trace(inv(A))
%     R4  1-by-1   v'*inv(A)^2*v              (= R5'*R5)
%     R5  m-by-1   -A\v
%
%   For a Gaussian vector v with covariance A, its log-likelihood is
%   -(m*log(2*pi) + R1 - R2)/2.
%
%   Inputs:
%     G  N-by-n real double generator: T - F*T*F' = G*J*G', where J = +1 on
%        the first floor(n/2) columns and -1 on the others, and the lower
%        shift F is cut at the block starts: rows 1 and m+1 of T for N = 2*m,
%        rows 1, 2 and m+2 for N = 2*m+1.
%        GEN_FASTTERMS_INPUTS builds G from autocovariances, GEN_FROM_BLOCKS
%        from blocks, GEN_FROM_MATRIX from a dense T.
%     V  real double vector v; its first m elements are used.
%
%   Block form assumed: T(1:m, N-m+1:N) = I (the identity), as in
%   T = [A, I; I, T22] for N = 2*m. The last row of G is not read (taken as
%   zero). There is no proper variant.
%   For N < 2 no step runs: R1 .. R4 are 0 and R5 is 0-by-1. A zero pivot (a
%   singular leading minor of A) gives Inf or NaN results.
%
%   Errors (Octave puts "gen_fastterms: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than five outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m elements ..."
%
%   Example (Gaussian log-likelihood of 6 values of an AR(1) series):
%     m = 6;  acf = 0.7 .^ (0:m-1)';            % A = toeplitz(acf)
%     [G, v] = gen_fastterms_inputs(acf, [0.5; 0.1; -0.3; 0.8; 1.1; 0.4]);
%     [r1, r2, r3, r4, r5] = gen_fastterms(G, v);
%     loglik = -(m*log(2*pi) + r1 - r2) / 2
%     A = toeplitz(acf);
%     [r1, log(det(A)); r3, -trace(inv(A))]     % equal to rounding
%
%   See also GEN_TERMS, GEN_FASTTERMS_INPUTS, GEN_FROM_MATRIX.
