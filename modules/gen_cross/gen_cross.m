%GEN_CROSS  Traces and a solve coupling blocks 2 and 3 of a Schur complement, from a generator.
%   [R1, R2, R3] = GEN_CROSS(G, Y, Z) runs 2*m0 steps (m0 = floor(N/4)) of
%   the generalized Schur algorithm on the generator G of a symmetric
%   four-block matrix T. They eliminate T11 and then factor the blocks (2,2)
%   and (2,3) of the Schur complement of T11,
%       C = T22 - T21*(T11\T12),   H = T23 - T21*(T11\T13),
%   and return
%
%     R1  1-by-1   -trace(H'*inv(C)) / z
%     R2  m0-by-1  -H'*(C\y) / z
%     R3  1-by-1   -trace(inv(C))
%
%   without forming T or an inverse. For a covariance of three groups of
%   variables, C is the conditional covariance of group 2 given group 1, and
%   H'*inv(C) the regression of group 3 on group 2 after group 1.
%
%   Inputs:
%     G  N-by-n real double generator: T - F*T*F' = G*J*G', where J = +1 on
%        the first floor(n/2) columns and -1 on the others, and the lower
%        shift F is cut at the block starts, rows 1, m0+1, 2*m0+1 and
%        3*m0+1 of T (N = 4*m0, m0 = floor(N/4)).
%        GEN_CROSS_INPUTS builds G from autocovariances, GEN_FROM_BLOCKS
%        from blocks, GEN_FROM_MATRIX from a dense T.
%     Y  real double vector y; its first m0 elements are used.
%     Z  real double scalar z (its first element); R1 and R2 are scaled by
%        1/z, R3 is not.
%
%   Block form assumed: T = [T11, T12, T13, 0; T21, T22, T23, I;
%   T31, T32, T33, 0; 0, I, 0, 0], blocks of m0 rows (I the identity).
%   T33 does not enter the results; rows N-m0+2 .. N of G are not read
%   (taken as zero). For N not a multiple of 4, R1 no longer has this
%   meaning.
%   For N < 4 no step runs: R3 is 0, R2 is 0-by-1 and R1 is 0/z.
%   z = 0 makes R1 and R2 Inf or NaN.
%
%   Errors (Octave puts "gen_cross: " in front):
%     "Three inputs required."        unless called with exactly three inputs
%     "Too many  output arguments"    for more than three outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%     "Input 3 must have at least 1 element ..."
%
%   Example (AR(1) correlation of three windows of m values):
%     m = 3;  acf = 0.8 .^ (0:3*m-1)';
%     [G, y, z] = gen_cross_inputs(acf, [1; 2; 3], 2);
%     [r1, r2, r3] = gen_cross(G, y, z);
%     S = toeplitz(acf);  a = 1:m;  b = m+1:2*m;  c = 2*m+1:3*m;
%     C = S(b, b) - S(b, a) * (S(a, a) \ S(a, b));
%     H = S(b, c) - S(b, a) * (S(a, a) \ S(a, c));
%     [r1, -trace(H' / C) / z; r3, -trace(inv(C))]   % equal to rounding
%     [r2, -H' * (C \ y) / z]
%
%   See also GEN_CROSS_PROPER, GEN_QUAD, GEN_CROSS_INPUTS, GEN_FROM_MATRIX.
