%GEN_QUAD  -trace(inv(C)) and -C\y for the Schur complement C of T11, from a generator.
%   [R1, R2] = GEN_QUAD(G, Y) runs 2*m0 steps (m0 = floor(N/3)) of the
%   generalized Schur algorithm on the generator G of a symmetric matrix T.
%   The first m0 steps eliminate T11; the last m0 factor
%   C = T22 - T21*(T11\T12), the Schur complement of T11 in the leading
%   two-block part of T, and return
%
%     R1  1-by-1   -trace(inv(C))
%     R2  m0-by-1  -C\y
%
%   without forming T, C or an inverse. For a covariance matrix
%   [T11, T12; T21, T22] of two groups of variables, C is the conditional
%   covariance of the second group given the first.
%
%   Inputs:
%     G  N-by-n real double generator: T - F*T*F' = G*J*G', where J = +1 on
%        the first floor(n/2) columns and -1 on the others, and the lower
%        shift F is cut at the block starts, rows 1, m0+1 and 2*m0+1 of T
%        (N = 3*m0, m0 = floor(N/3)).
%        GEN_QUAD_INPUTS builds G from autocovariances, GEN_FROM_BLOCKS
%        from blocks, GEN_FROM_MATRIX from a dense T.
%     Y  real double vector y; its first m0 elements are used.
%
%   Block form assumed: T = [T11, T12, 0; T21, T22, I; 0, I, 0], blocks of
%   m0 rows (I the identity). Rows N-m0+2 .. N of G are not read (taken as
%   zero).
%   For N < 3 no step runs: R1 is 0 and R2 is 0-by-1. A zero pivot gives Inf
%   or NaN results.
%
%   Errors (Octave puts "gen_quad: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than two outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%
%   Example (AR(1) correlation of m past and m future values):
%     m = 4;  acf = 0.9 .^ (0:2*m-1)';
%     [G, y] = gen_quad_inputs(acf, ones(m, 1));
%     [r1, r2] = gen_quad(G, y);
%     S = toeplitz(acf);  a = 1:m;  b = m+1:2*m;
%     C = S(b, b) - S(b, a) * (S(a, a) \ S(a, b));
%     [r1, -trace(inv(C))]                % equal to rounding
%     [r2, -C \ y]
%
%   See also GEN_QUAD_PROPER, GEN_CROSS, GEN_QUAD_INPUTS, GEN_FROM_MATRIX.
