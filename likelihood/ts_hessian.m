function H = ts_hessian(M, x, mu, dmu, d2mu)
%TS_HESSIAN  Observed Hessian of the Gaussian log-likelihood of stationary series in theta.
%   H = TS_HESSIAN(M, X, MU, DMU, D2MU) for the model M = TS_MODEL(ACF,
%   DACF, D2ACF) (second derivatives required) and the N-by-k series X,
%   the p-by-p matrix of second derivatives of TS_LOGLIK(M, X, MU, DMU):
%
%     H(i,j) = sum over the columns, with e = x - mu, r = inv(Sigma)*e,
%              z_i = inv(Sigma)*S_i*r, P = inv(Sigma), of
%       ( -tr(P*S_ij) + tr(P*S_i*P*S_j) + r'*S_ij*r )/2 - (S_i*r)'*z_j
%       - z_i'*dmu_j - dmu_i'*z_j - dmu_i'*P*dmu_j + d2mu_ij'*r
%
%   S_i = toeplitz(DACF(:,i)), S_ij = toeplitz(D2ACF(:,i,j)), dmu_i =
%   DMU(:,i), d2mu_ij = D2MU(:,i,j). The traces come from TS_MODEL; the
%   rest is (p+1)*k + p refined O(N log N) solves and FFT products, in C++
%   (TS_MODEL_MEX). p = 0 gives a 0-by-0 H (second derivatives are then
%   not needed).
%
%   Inputs:
%     M     model from TS_MODEL with D2ACF (p > 0).
%     X     N-by-k real finite array (columns are series, as in TS_LOGLIK).
%     MU    mean ([] or omitted: zero; a scalar or N values).
%     DMU   N-by-p mean derivatives ([] or omitted: none).
%     D2MU  N-by-p-by-p second mean derivatives ([] or omitted: none).
%
%   Accuracy: as TS_FISHER for the trace terms, as TS_LOGLIK for the rest.
%
%   Series with gaps (X with NaN) and several series jointly are refused:
%   TS_FISHER gives their expected information.
%
%   Errors: a model without second derivatives; X, MU, DMU, D2MU not real
%   finite arrays of the sizes above.
%
%   Example (AR(1), theta = [phi; s2]; -H is the Fisher information on average):
%     N = 200;
%     [acf, dacf, d2acf] = ts_acf('ar1', [0.7; 1], N);   % exact second derivatives
%     M = ts_model(acf, dacf, d2acf);
%     H = ts_hessian(M, ts_simulate('ar1', [0.7; 1], N, 1, 1))
%     X = ts_simulate('ar1', [0.7; 1], N, 2000, 2);      % 2000 series
%     [ts_hessian(M, X) / 2000, -ts_fisher(M)]            % close
%
%   See also TS_MODEL, TS_LOGLIK, TS_FISHER.

caller = 'ts_hessian';
if nargin < 2 || nargin > 5
  error('%s: usage: H = ts_hessian(M, x [, mu [, dmu [, d2mu]]])', caller);
end
if ts_is_joint(M)
  error('%s: the Hessian is taken for one series only (ts_fisher gives the expected information of several)', ...
        caller);
end
if nargin < 3
  mu = [];
end
if nargin < 4
  dmu = [];
end
if nargin < 5
  d2mu = [];
end
[e, dmu, state] = ts_mean_args(M, x, mu, dmu, caller);
p = M.p;
if ~M.has_second && p > 0
  error('%s: the model has no second derivatives: build it with ts_model(acf, dacf, d2acf)', ...
        caller);
end
if ~isempty(d2mu)
  d2mu = ts_check_data(d2mu, 'd2mu', caller, M.N);
  if size(d2mu, 2) ~= p || size(d2mu, 3) ~= p
    error('%s: d2mu must be N-by-%d-by-%d', caller, p, p);
  end
end
H = ts_mex(caller, 3, state{:}, e, dmu, d2mu);
end
