function F = ts_fisher(M, dmu, k)
%TS_FISHER  Expected Fisher information of a stationary Gaussian model in theta.
%   F = TS_FISHER(M, DMU, K) for the model M = TS_MODEL(ACF, DACF), k
%   independent series (default K = 1) with mean derivatives DMU (N-by-p,
%   default none):
%
%     F(i,j) = K * ( tr(inv(Sigma)*S_i*inv(Sigma)*S_j)/2 + DMU(:,i)'*inv(Sigma)*DMU(:,j) )
%
%   with S_i = toeplitz(DACF(:, i)). The trace term is computed by
%   TS_MODEL in O(N log N) per pair (FFT convolutions of the displacement
%   generators of inv(Sigma)*S_i); the mean term is one refined solve with
%   the p columns of DMU (TS_SOLVE). p = 0 gives a 0-by-0 F.
%
%   Accuracy (TS_MODEL has the table): within 10 times dense chol's
%   error (or 10*N*eps) on fGn up to H = 0.99, AR(1) up to phi = 0.99 and
%   Gaussian kernels up to cond = 7.5e8; on near-unit-root AR(1) (phi =
%   0.9999 .. 0.999999) 100 to 1400 times above that with the default FFT
%   convolutions and within 1.4 times it with TS_MODEL(..., 'direct');
%   at cond = 1e12 (Gaussian kernel) 6 times above it either way.
%
%   Errors: DMU not real finite N-by-p, K not a positive integer.
%
%   Example (Fisher scoring step for fGn): see TS_MODEL, then
%     F = ts_fisher(M);  [ll, g] = ts_loglik(M, x);  theta = theta + F \ g;
%
%   See also TS_MODEL, TS_LOGLIK, TS_HESSIAN.

caller = 'ts_fisher';
if nargin < 1 || nargin > 3
  error('%s: usage: F = ts_fisher(M [, dmu [, k]])', caller);
end
if ~isstruct(M) || ~isfield(M, 'x0')
  error('%s: the first input must be a model from ts_model', caller);
end
if nargin < 2
  dmu = [];
end
if nargin < 3
  k = 1;
end
if ~isnumeric(k) || ~isscalar(k) || ~isreal(k) || k < 1 || k ~= fix(k)
  error('%s: k, the number of series, must be a positive integer', caller);
end
F = M.trace2 / 2;
if ~isempty(dmu)
  dmu = ts_check_data(dmu, 'dmu', caller, M.N);
  if size(dmu, 2) ~= M.p || ndims(dmu) > 2
    error('%s: dmu must be N-by-%d (one column per parameter of the model)', caller, M.p);
  end
  F = F + dmu' * ts_refined_solve(M, dmu, 2);
end
F = k * (F + F') / 2;
end
