%GEN_CROSS_PROPER  GEN_CROSS with the generator brought to proper form at every step.
%   [R1, R2, R3] = GEN_CROSS_PROPER(G, Y, Z) returns the three results of
%   GEN_CROSS for the same inputs, with the same meaning and sizes,
%   C = T22 - T21*(T11\T12) and H = T23 - T21*(T11\T13):
%
%     R1  1-by-1   -trace(H'*inv(C)) / z
%     R2  m0-by-1  -H'*(C\y) / z
%     R3  1-by-1   -trace(inv(C))
%
%   At the start of each of its 2*m0 Schur steps (m0 = floor(N/4)) it
%   multiplies the generator by a J-unitary matrix (two Householder
%   reflections and a hyperbolic rotation) so that its first row has one
%   non-zero element. In exact arithmetic this changes nothing; in floating
%   point the results agree with GEN_CROSS to rounding. G needs at least two
%   columns for the rotation (with fewer it is skipped).
%
%   Inputs:
%     G  N-by-n real double generator: T - F*T*F' = G*J*G', where J = +1 on
%        the first floor(n/2) columns and -1 on the others, and the lower
%        shift F is cut at the block starts, rows 1, m0+1, 2*m0+1 and
%        3*m0+1 of T (N = 4*m0, m0 = floor(N/4)).
%        GEN_CROSS_INPUTS builds G from autocovariances, GEN_FROM_BLOCKS
%        from blocks, GEN_FROM_MATRIX from a dense T.
%     Y  real double vector y; its first m0 elements are used.
%     Z  real double scalar z (its first element).
%
%   Block form assumed: T = [T11, T12, T13, 0; T21, T22, T23, I;
%   T31, T32, T33, 0; 0, I, 0, 0], blocks of m0 rows. Rows N-m0+2 .. N of G
%   are not read. For N < 4: R3 is 0, R2 is 0-by-1 and R1 is 0/z.
%
%   Errors (Octave puts "gen_cross_proper: " in front):
%     "Three inputs required."        unless called with exactly three inputs
%     "Too many  output arguments"    for more than three outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%     "Input 3 must have at least 1 element ..."
%
%   Example:
%     m = 3;  [G, y, z] = gen_cross_inputs(0.8 .^ (0:3*m-1)', ones(m, 1), 2);
%     [r1, r2, r3] = gen_cross_proper(G, y, z);
%     [s1, s2, s3] = gen_cross(G, y, z);
%     [r1 - s1; r2 - s2; r3 - s3]         % of the order of eps
%
%   See also GEN_CROSS, GEN_CROSS_INPUTS, GEN_FROM_MATRIX.
