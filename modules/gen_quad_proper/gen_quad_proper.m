%GEN_QUAD_PROPER  GEN_QUAD with the generator brought to proper form at every step.
%   [R1, R2] = GEN_QUAD_PROPER(G, Y) returns the two results of GEN_QUAD for
%   the same inputs, with the same meaning and sizes, C = T22 - T21*(T11\T12):
%
%     R1  1-by-1   -trace(inv(C))
%     R2  m0-by-1  -C\y
%
%   At the start of each of its 2*m0 Schur steps (m0 = floor(N/3)) it
%   multiplies the generator by a J-unitary matrix (two Householder
%   reflections and a hyperbolic rotation) so that its first row has one
%   non-zero element. In exact arithmetic this changes nothing; in floating
%   point the results agree with GEN_QUAD to rounding. G needs at least two
%   columns for the rotation (with fewer it is skipped).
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
%   m0 rows. Rows N-m0+2 .. N of G are not read. For N < 3: R1 is 0 and R2
%   is 0-by-1.
%
%   Errors (Octave puts "gen_quad_proper: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than two outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%
%   Example:
%     m = 4;  [G, y] = gen_quad_inputs(0.9 .^ (0:2*m-1)', ones(m, 1));
%     [r1, r2] = gen_quad_proper(G, y);
%     [s1, s2] = gen_quad(G, y);
%     [r1 - s1; r2 - s2]                  % of the order of eps
%
%   See also GEN_QUAD, GEN_QUAD_INPUTS, GEN_FROM_MATRIX.
