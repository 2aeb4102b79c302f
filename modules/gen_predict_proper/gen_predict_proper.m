%GEN_PREDICT_PROPER  GEN_PREDICT with the generator brought to proper form at every step.
%   [R1, R2] = GEN_PREDICT_PROPER(G, X) returns the two results of
%   GEN_PREDICT for the same inputs, with the same meaning and sizes
%   (K = rows(X), L = N-K-1, T11 = T(1:K, 1:K)):
%
%     R1  L-by-1   -T(N, 1:K) * (T11 \ T(1:K, K+t))       for t = 1 .. L
%     R2  L-by-1    T(K+t, 1:K) * (T11 \ T(1:K, K+t))
%
%   At the start of each of its K Schur steps it multiplies the generator by
%   a J-unitary matrix (two Householder reflections and a hyperbolic
%   rotation) so that its first row has one non-zero element. In exact
%   arithmetic this changes nothing; in floating point the results agree
%   with GEN_PREDICT to rounding. G needs at least two columns for the
%   rotation (with fewer it is skipped).
%
%   Inputs:
%     G  N-by-n real double generator: T - F*T*F' = G*J*G', where J = +1 on
%        the first floor(n/2) columns and -1 on the others, and the lower
%        shift F is cut at the block starts, rows 1, K+1 and N of T.
%        GEN_PREDICT_INPUTS builds G from autocovariances, GEN_FROM_BLOCKS
%        from blocks, GEN_FROM_MATRIX from a dense T.
%     X  any array with K rows: only its row count is used (its class,
%        columns and contents are not read). K must be less than N.
%
%   K = 0: both results are N-1 zeros; K = N-1: both are 0-by-1.
%
%   Errors (Octave puts "gen_predict_proper: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than two outputs
%     "Input 1 must be ..."           G not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have fewer rows than input 1 ..."   K >= N
%
%   Example:
%     K = 5;  L = 3;  acf = 0.8 .^ (0:K+L-1)';
%     y = [0.2; -0.4; 0.1; 0.9; 1.3];
%     [G, X] = gen_predict_inputs(acf, y, L);
%     [r1, r2] = gen_predict_proper(G, X);
%     [s1, s2] = gen_predict(G, X);
%     [r1 - s1, r2 - s2]                        % of the order of eps
%
%   See also GEN_PREDICT, GEN_PREDICT_INPUTS, GEN_FROM_MATRIX.
