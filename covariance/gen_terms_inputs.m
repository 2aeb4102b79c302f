function [G, b, scale] = gen_terms_inputs(acfA, B, b, option)
%GEN_TERMS_INPUTS  Inputs of GEN_TERMS and GEN_TERMS_PROPER for Toeplitz A and B, from autocovariances.
%   [G, B] = GEN_TERMS_INPUTS(ACFA, BSPEC, B) returns the generator G of
%
%       T = [A, B', I; B, 0, 0; I, 0, 0],   A = toeplitz(ACFA) of order m,
%
%   the block form of GEN_TERMS (blocks of m rows; T31 = I; the blocks T22,
%   T23, T33, which do not enter the results, are zero), and the vector b as
%   an m-by-1 column, so that [R1, .., R8] = GEN_TERMS(G, B) gives
%
%     R1  -trace(A\B)            R2  b'*inv(A)*B*inv(A)*b
%     R3  -B*(A\b)               R4  -A\b
%     R5  log(abs(det(A)))       R6  -trace(inv(A))
%     R7  -b'*(A\b)              R8  b'*inv(A)^2*b
%
%   For a Gaussian series x with covariance A(theta), b = x and
%   B = dA/dtheta, R5 and R7 give the log-likelihood and
%   (R1 + R2)/2 its derivative in theta (R1 is already -trace(A\B)).
%
%   [G, B, SCALE] = GEN_TERMS_INPUTS(ACFA, BSPEC, B, 'balanced') builds G
%   for SCALE*B instead, SCALE the power of two nearest max(abs(ACFA)) /
%   max(abs(BSPEC)) (SCALE = 1 without the option): divide R1, R2 and R3
%   (the results in which B enters, each linear in it) by SCALE, which is
%   exact. Use it when B and A differ much in scale (B = dA/dtheta of a
%   long-memory or near-unit-root model): the Schur steps mix the columns of
%   A and B, and a B far larger than A costs accuracy in every result (for
%   AR(1) with phi = 0.999999, m = 400, variance 1/(1-phi^2), up to 1e4
%   times in log(det(A)) and 1e5 times in R1).
%
%   Inputs:
%     ACFA   real vector of m >= 1 values: the autocovariance of A at lags
%            0 .. m-1 (ACFA(1) > 0). A must be positive definite for the
%            results to mean the above; that is not checked here.
%     BSPEC  the Toeplitz block B, m-by-m: either a real vector of m values
%            (B = toeplitz(BSPEC), symmetric, e.g. the derivative of ACFA in
%            a parameter) or a cell {c, r} (B = toeplitz(c, r), first column
%            c, first row r, m values each, c(1) = r(1)).
%     B      real vector b of m values (default [1; 0; ...; 0]).
%
%   Outputs:
%     G  3m-by-4 generator (J = diag([1, 1, -1, -1])); 3-by-2 (J =
%        diag([1, -1])) when m = 1, where two of the four columns are
%        exactly zero and GEN_FROM_BLOCKS drops them. Every entry exact but
%        the two of its first row, which are rounded once; built in O(m).
%     B  m-by-1 column b.
%     SCALE  1, or the power of two applied to B with 'balanced'.
%
%   Errors: ACFA, the parts of BSPEC or B not real finite vectors of m
%   values, ACFA(1) <= 0, c(1) ~= r(1), a cell BSPEC that is not {c, r},
%   an option other than 'balanced'.
%
%   Example (AR(1) correlation and its derivative in rho):
%     m = 4;  rho = 0.6;
%     acf = rho .^ (0:m-1)';  dacf = (0:m-1)' .* rho .^ [0, 0:m-2]';
%     b = [0.3; -1.2; 0.4; 0.9];
%     [G, b] = gen_terms_inputs(acf, dacf, b);
%     [r1, r2, r3, r4, r5] = gen_terms(G, b);
%     A = toeplitz(acf);  B = toeplitz(dacf);
%     [r1, -trace(A \ B); r5, log(det(A))]      % equal to rounding
%
%   See also GEN_TERMS, GEN_TERMS_PROPER, GEN_CURV_INPUTS, GEN_FROM_BLOCKS.

if nargin < 2 || nargin > 4
  error('gen_terms_inputs: usage: [G, b, scale] = gen_terms_inputs(acfA, B [, b [, ''balanced'']])');
end
if nargin < 3
  b = [];
end
if nargin < 4
  option = [];
end
[G, b, scale] = three_block_inputs('gen_terms_inputs', acfA, B, b, option);
end
