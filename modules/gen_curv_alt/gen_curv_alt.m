%GEN_CURV_ALT  GEN_CURV that reads the generator down to row N-m0+1.
%   [R1, R2] = GEN_CURV_ALT(G, V) runs m0 = floor(N/3) steps of the
%   generalized Schur algorithm on the generator G of a symmetric matrix T
%   and returns, for T11 = T(1:m0, 1:m0) and T21 = T(m0+1:2*m0, 1:m0),
%
%     R1  1-by-1   -trace(T21*inv(T11))
%     R2  m0-by-1  -T21*(T11\v)
%
%   the same quantities as GEN_CURV and as results 1 and 3 of GEN_TERMS
%   (GEN_CURV_ALT gives exactly those two results of GEN_TERMS). It differs
%   from GEN_CURV in the rows of G it takes as zero: rows N-m0+2 .. N here,
%   the last two rows there, so that it also holds for m0 = 1 and 2. It has
%   no proper variant.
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
%   blocks of m0 rows, with T31 = I and a displacement that is zero in the
%   third block row below its first row (as for a third block row
%   [I, 0, 0]). Only T11, T21 and T31 enter the results.
%   For N < 3 no step runs: R1 is 0 and R2 is 0-by-1.
%
%   Errors (Octave puts "gen_curv_alt: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than two outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%
%   Example:
%     m = 2;  acf = 0.6 .^ (0:2*m-1)';
%     B = {acf(m+1:2*m), acf(m+1:-1:2)};
%     [G, v] = gen_curv_inputs(acf(1:m), B, [1; -1]);
%     [r1, r2] = gen_curv_alt(G, v);
%     A = toeplitz(acf(1:m));  Bm = toeplitz(B{:});
%     [r1, -trace(Bm / A)]                % equal to rounding
%     [r2, -Bm * (A \ v)]
%
%   See also GEN_CURV, GEN_TERMS, GEN_CURV_INPUTS, GEN_FROM_MATRIX.
