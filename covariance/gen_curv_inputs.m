function [G, v, scale] = gen_curv_inputs(acfA, B, v, option)
%GEN_CURV_INPUTS  Inputs of GEN_CURV, GEN_CURV_PROPER and GEN_CURV_ALT for Toeplitz T11 and T21.
%   [G, V] = GEN_CURV_INPUTS(ACFA, BSPEC, V) returns the generator G of
%
%       T = [A, B', I; B, 0, 0; I, 0, 0],   A = T11 = toeplitz(ACFA) of order m,
%
%   the block form of the curvature functions (blocks of m rows; T31 = I;
%   T22, T23 and T33, which do not enter the results, are zero; the third
%   block row [I, 0, 0] has a zero displacement below its first row), and V
%   as an m-by-1 column, so that [R1, R2] = GEN_CURV(G, V) gives
%
%     R1  -trace(B*inv(A))
%     R2  -B*(A\v)
%
%   GEN_CURV and GEN_CURV_PROPER need m >= 3 (they take the last two rows of
%   G as zero, which hold the identity's start for m < 3); GEN_CURV_ALT
%   works for every m >= 1.
%
%   [G, V, SCALE] = GEN_CURV_INPUTS(ACFA, BSPEC, V, 'balanced') builds G for
%   SCALE*B instead, SCALE the power of two nearest max(abs(ACFA)) /
%   max(abs(BSPEC)) (SCALE = 1 without the option): divide R1 and R2 (both
%   linear in B) by SCALE, which is exact. Use it when B and A differ much
%   in scale (B = dA/dtheta of a long-memory or near-unit-root model): the
%   Schur steps mix the columns of A and B, and a B far larger than A costs
%   accuracy (see GEN_TERMS_INPUTS, whose R1 and R3 are R1 and R2 here).
%
%   Inputs:
%     ACFA   real vector of m >= 1 values: the autocovariance of A at lags
%            0 .. m-1 (ACFA(1) > 0). A must be nonsingular (its leading
%            minors non-zero); that is not checked here.
%     BSPEC  the Toeplitz block B = T21, m-by-m: a real vector of m values
%            (B = toeplitz(BSPEC), e.g. the autocovariance of the lags m ..
%            2m-1 folded, or dA/dtheta) or a cell {c, r} (B = toeplitz(c, r),
%            first column c, first row r, m values each, c(1) = r(1)).
%     V      real vector v of m values (default [1; 0; ...; 0]).
%
%   Outputs:
%     G  3m-by-4 generator (J = diag([1, 1, -1, -1])); 3-by-2 (J =
%        diag([1, -1])) when m = 1, where two of the four columns are
%        exactly zero and GEN_FROM_BLOCKS drops them. Every entry exact but
%        the two of its first row, which are rounded once; built in O(m).
%     V  m-by-1 column.
%     SCALE  1, or the power of two applied to B with 'balanced'.
%
%   Errors: as GEN_TERMS_INPUTS (this is its layout).
%
%   Example (B = cov(x(m+1:2m), x(1:m)) of an AR(1) series x, not symmetric):
%     m = 4;  acf = 0.6 .^ (0:2*m-1)';
%     B = {acf(m+1:2*m), acf(m+1:-1:2)};
%     v = [1; 0; 0; 2];
%     [G, v] = gen_curv_inputs(acf(1:m), B, v);
%     [r1, r2] = gen_curv(G, v);
%     A = toeplitz(acf(1:m));  Bm = toeplitz(B{:});
%     [r1, -trace(Bm / A)]                % equal to rounding
%     [r2, -Bm * (A \ v)]
%
%   See also GEN_CURV, GEN_CURV_PROPER, GEN_CURV_ALT, GEN_TERMS_INPUTS,
%   GEN_FROM_BLOCKS.

if nargin < 2 || nargin > 4
  error('gen_curv_inputs: usage: [G, v, scale] = gen_curv_inputs(acfA, B [, v [, ''balanced'']])');
end
if nargin < 3
  v = [];
end
if nargin < 4
  option = [];
end
[G, v, scale] = three_block_inputs('gen_curv_inputs', acfA, B, v, option);
end
