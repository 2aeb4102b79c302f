%GEN_CURV_PROPER  GEN_CURV with the generator brought to proper form at every step.
%   [R1, R2] = GEN_CURV_PROPER(G, V) returns the two results of GEN_CURV for
%   the same inputs, with the same meaning and sizes:
%
%     R1  1-by-1   -trace(T21*inv(T11))
%     R2  m0-by-1  -T21*(T11\v)
%
%   At the start of each of its m0 = floor(N/3) Schur steps it multiplies the
%   generator by a J-unitary matrix (two Householder reflections and a
%   hyperbolic rotation) so that its first row has one non-zero element. In
%   exact arithmetic this changes nothing; in floating point the results
%   agree with GEN_CURV to rounding. G needs at least two columns for the
%   rotation (with fewer it is skipped).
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
%   blocks of m0 rows, with T31 = I and a displacement that is zero in its
%   last two rows (a third block row [I, 0, 0] and m0 >= 3). Rows N-1 and N
%   of G are not read. For N < 3: R1 is 0 and R2 is 0-by-1.
%
%   Errors (Octave puts "gen_curv_proper: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than two outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%
%   Example:
%     m = 4;  acf = 0.6 .^ (0:2*m-1)';
%     B = {acf(m+1:2*m), acf(m+1:-1:2)};
%     [G, v] = gen_curv_inputs(acf(1:m), B, ones(m, 1));
%     [r1, r2] = gen_curv_proper(G, v);
%     [s1, s2] = gen_curv(G, v);
%     [r1 - s1; r2 - s2]                  % of the order of eps
%
%   See also GEN_CURV, GEN_CURV_ALT, GEN_CURV_INPUTS, GEN_FROM_MATRIX.
