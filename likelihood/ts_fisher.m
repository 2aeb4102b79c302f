function F = ts_fisher(M, dmu, k)
%TS_FISHER  Expected Fisher information of a stationary Gaussian model in theta.
%   F = TS_FISHER(M, DMU, K) for the model M = TS_MODEL(ACF, DACF), k
%   independent series (default K = 1) with mean derivatives DMU (N-by-p,
%   default none):
%
%     F(i,j) = K * ( tr(inv(Sigma)*S_i*inv(Sigma)*S_j)/2 + DMU(:,i)'*inv(Sigma)*DMU(:,j) )
%
%   with S_i = toeplitz(DACF(:, i)). The trace term costs O(N log N) per
%   pair (FFT convolutions of the displacement generators of
%   inv(Sigma)*S_i; O(N^2) with TS_MODEL's 'direct'); the mean term is one
%   refined solve with the p columns of DMU. All of it in C++
%   (TS_MODEL_MEX). p = 0 gives a 0-by-0 F.
%
%   Accuracy: see TS_MODEL (the Fisher information against 60-digit
%   references).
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
state = ts_state(M, caller);
if nargin < 2
  dmu = [];
end
if nargin < 3
  k = 1;
end
if ~isnumeric(k) || ~isscalar(k) || ~isreal(k) || k < 1 || k ~= fix(k)
  error('%s: k, the number of series, must be a positive integer', caller);
end
if ~isempty(dmu)
  dmu = ts_check_data(dmu, 'dmu', caller, M.N);
  if size(dmu, 2) ~= M.p || ndims(dmu) > 2
    error('%s: dmu must be N-by-%d (one column per parameter of the model)', caller, M.p);
  end
end
F = ts_mex(caller, 2, state{:}, dmu, double(k));
end
