%GEN_CURV  -trace(T21/T11) and -T21*(T11\v) of a three-block matrix, from its generator.
%   [R1, R2] = GEN_CURV(G, V) runs m0 = floor(N/3) steps of the generalized
%   Schur algorithm on the generator G of a symmetric matrix T and returns,
%   for the blocks T11 = T(1:m0, 1:m0) and T21 = T(m0+1:2*m0, 1:m0),
%
%     R1  1-by-1   -trace(T21*inv(T11))
%     R2  m0-by-1  -T21*(T11\v)
%
%   without forming T or an inverse.
%
%   Inputs:
%     G  N-by-n real double generator: T - F*T*F' = G*J*G', where J = +1 on
%        the first floor(n/2) columns and -1 on the others, and the lower
%        shift F is cut at the block starts, rows 1, m0+1 and 2*m0+1 of T
%        (N = 3*m0, m0 = floor(N/3)).
%        GEN_CURV_INPUTS builds G from autocovariances, GEN_FROM_BLOCKS
%        from blocks, GEN_FROM_MATRIX from a dense T.
%     V  real double vector v; its first m0 elements are used.
%
%   Block form assumed: T = [T11, T12, I; T21, T22, T23; I, T32, T33],
%   blocks of m0 rows, with T31 = I and a displacement T - F*T*F' that is
%   zero in its last two rows, as for a third block row [I, 0, 0] and
%   m0 >= 3. Rows N-1 and N of G are not read (taken as zero). Only T11, T21
%   and T31 enter the results.
%   For N < 3 no step runs: R1 is 0 and R2 is 0-by-1. A zero pivot (a
%   singular leading minor of T11) gives Inf or NaN results.
%
%   Errors (Octave puts "gen_curv: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than two outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%
%   Example (correlation of an AR(1) series over two windows of m values):
%     m = 4;  acf = 0.6 .^ (0:2*m-1)';
%     B = {acf(m+1:2*m), acf(m+1:-1:2)};        % cov of x(m+1:2m) with x(1:m)
%     [G, v] = gen_curv_inputs(acf(1:m), B, [1; 0; 0; 2]);
%     [r1, r2] = gen_curv(G, v);
%     A = toeplitz(acf(1:m));  Bm = toeplitz(B{:});
%     [r1, -trace(Bm / A)]                % equal to rounding
%     [r2, -Bm * (A \ v)]
%
%   See also GEN_CURV_PROPER, GEN_CURV_ALT, GEN_TERMS, GEN_CURV_INPUTS, GEN_FROM_MATRIX.
