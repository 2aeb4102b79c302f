%GEN_TERMS_PROPER  GEN_TERMS with the generator brought to proper form at every step.
%   [R1, R2, R3, R4, R5, R6, R7, R8] = GEN_TERMS_PROPER(G, B) returns the
%   eight results of GEN_TERMS for the same inputs, with the same meaning and
%   sizes. At the start of each of its floor(N/3) Schur steps it multiplies
%   the generator by a J-unitary matrix (two Householder reflections and a
%   hyperbolic rotation) so that its first row has one non-zero element. In
%   exact arithmetic this changes nothing; in floating point the results
%   agree with GEN_TERMS to rounding, and are often more accurate when the
%   generator is ill-conditioned. G needs at least two columns for the
%   rotation (with fewer it is skipped).
%
%     R1  1-by-1   -trace(A\B)
%     R2  1-by-1   b'*inv(A)*B*inv(A)*b
%     R3  m0-by-1  -B*(A\b)
%     R4  m0-by-1  -A\b
%     R5  1-by-1   log(abs(det(A)))
%     R6  1-by-1   -trace(inv(A))
%     R7  1-by-1   -b'*(A\b)
%     R8  1-by-1   b'*inv(A)^2*b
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
%   m0 rows, with A = T11, B = T21 and T31 = I. T22, T23 and T33 do not
%   enter the results; rows N-m0+2 .. N of G are not read (taken as zero).
%   For N < 3 no step runs: R3 and R4 are 0-by-1 and the scalars 0.
%
%   Errors (Octave puts "gen_terms_proper: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than eight outputs
%     "Input k must be ..."           input k not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have at least m0 elements ..."
%
%   Example:
%     m = 4;  acf = 0.6 .^ (0:m-1)';            % AR(1) correlation
%     dacf = [0; 1; 1.2; 1.08];                 % its derivative in rho
%     [G, b] = gen_terms_inputs(acf, dacf, [0.3; -1.2; 0.4; 0.9]);
%     p = cell(1, 8);  q = cell(1, 8);
%     [p{:}] = gen_terms_proper(G, b);
%     [q{:}] = gen_terms(G, b);
%     cellfun(@(r, s) max(abs(r - s)), p, q)    % of the order of eps
%
%   See also GEN_TERMS, GEN_TERMS_INPUTS, GEN_FROM_MATRIX.
