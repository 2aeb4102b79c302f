function [G, v] = gen_fastterms_inputs(acf, v)
%GEN_FASTTERMS_INPUTS  Inputs of GEN_FASTTERMS for a symmetric Toeplitz matrix A, from its autocovariance.
%   [G, V] = GEN_FASTTERMS_INPUTS(ACF, V) returns the generator G of
%
%       T = [A, I; I, 0],   A = toeplitz(ACF) of order m = numel(ACF),
%
%   the block form of GEN_FASTTERMS (blocks of m rows, I the identity), and
%   V as an m-by-1 column, so that [R1, R2, R3, R4, R5] = GEN_FASTTERMS(G, V)
%   gives
%
%     R1  log(abs(det(A)))      R2  -v'*(A\v)        R3  -trace(inv(A))
%     R4  v'*inv(A)^2*v         R5  -A\v
%
%   For a zero-mean Gaussian series x of m values with autocovariance ACF,
%   V = x gives the log-likelihood -(m*log(2*pi) + R1 - R2)/2. With V = e_1
%   (the default), R5 is minus the first column of inv(A).
%
%   Inputs:
%     ACF  real vector of m >= 1 values: the autocovariance at lags
%          0 .. m-1 (ACF(1) > 0, the variance). A must be positive definite
%          for the results to mean the above; that is not checked here.
%     V    real vector of m values (default [1; 0; ...; 0]).
%
%   Outputs:
%     G    2m-by-2 generator (J = diag([1, -1])): G = [s*e_1 + w/(2s),
%          s*e_1 - w/(2s)] with w = (ACF(1)/2, ACF(2), .., ACF(m), 1, 0, ..)'
%          and s the power of two nearest sqrt(ACF(1))/2, so that every
%          entry of G other than its first row is exact: T comes back from G
%          to the rounding of ACF. Built in O(m) (GEN_FROM_BLOCKS).
%     V    m-by-1 column.
%
%   Errors: ACF or V not a real finite vector, ACF(1) <= 0, V without m
%   values, a wrong number of inputs.
%
%   Example (log-likelihood of 6 values of an AR(1) series):
%     acf = 0.7 .^ (0:5)' / (1 - 0.49);
%     x = [0.5; 0.1; -0.3; 0.8; 1.1; 0.4];
%     [G, v] = gen_fastterms_inputs(acf, x);
%     [r1, r2] = gen_fastterms(G, v);
%     loglik = -(6*log(2*pi) + r1 - r2) / 2
%     A = toeplitz(acf);
%     [r1, log(det(A)); r2, -x' * (A \ x)]      % equal to rounding
%
%   See also GEN_FASTTERMS, GEN_FROM_BLOCKS, GEN_TERMS_INPUTS.

caller = 'gen_fastterms_inputs';
if nargin < 1 || nargin > 2
  error('%s: usage: [G, v] = gen_fastterms_inputs(acf [, v])', caller);
end
acf = check_acf(acf, 'acf', caller);
m = numel(acf);
if nargin < 2 || isempty(v)
  v = [1; zeros(m - 1, 1)];
else
  v = check_vector(v, 'v', caller, m);
end
W = [acf(1) / 2; acf(2:m); 1; zeros(m - 1, 1)];
G = pairs_generator(W, 1, [m; m], @() {acf, []; 'I', 0});
end
