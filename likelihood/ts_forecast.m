function [f, v, xf, vf] = ts_forecast(M, x, acf_ahead, varargin)
%TS_FORECAST  Forecasts of the next h values of stationary series, with their error variances.
%   [F, V] = TS_FORECAST(M, X, ACF_AHEAD, MU) for the model M =
%   TS_MODEL(ACF) of N values and the N-by-k observed series X returns the
%   conditional means and variances of the h = numel(ACF_AHEAD) values
%   after them, given the N observed (the Gaussian best linear predictor):
%
%     F  h-by-k   mu_future + C'*inv(Sigma)*(x - mu)      (one column per series)
%     V  h-by-1   a_0 - diag(C'*inv(Sigma)*C)             (the same for every series)
%
%   where [Sigma, C; C', .] = toeplitz([ACF; ACF_AHEAD]) is the covariance of
%   the N observed and the h future values. C'*inv(Sigma)*(x - mu) and
%   the diagonal of C'*inv(Sigma)*C come from h refined O(N log N) solves
%   (one per column of C) with the model's Gohberg-Semencul form, in C++
%   (TS_MODEL_MEX): O((h + k)*N log N) in all.
%
%   Inputs:
%     M          model from TS_MODEL (its ACF has lags 0 .. N-1; Sigma is
%                known to be positive definite).
%     X          N-by-k real finite array (columns are series, as in
%                TS_LOGLIK).
%     ACF_AHEAD  real finite vector of h >= 1 values: the autocovariance at
%                lags N .. N+h-1.
%     MU         mean: [] or omitted (zero), a scalar, N values (the mean
%                of the observed values; the future mean is then zero and
%                F the forecast of the deviations, to which the caller adds
%                the future mean) or N+h values (the observed and the
%                future means). TS_LOGLIK takes the same N values.
%
%   Series with gaps: X with NaN at the missing values (or TS_FORECAST(M,
%   X, ACF_AHEAD, MU, 'mask', O), O logical N-by-1 or N-by-k, true where
%   observed). F and V are then the conditional means and variances given
%   the observed values only, and
%     XF  N-by-k  X with each missing value replaced by its interpolation,
%                 the conditional mean E[x_t | x_o] = mu_t + Sigma_to*inv(Sigma_oo)*e_o
%     VF  N-by-1  the error variances Sigma_tt - Sigma_to*inv(Sigma_oo)*Sigma_ot
%                 at the missing values, 0 at the observed ones
%   (V and VF have k columns when the series miss different positions).
%   ACF_AHEAD may then be [] (h = 0: the interpolations only). In C++, one
%   gap model per distinct mask on the grid of N+h values whose last h are
%   missing. For complete series XF = X and VF = 0.
%
%   Several series jointly (M from a d-by-d-by-N ACF): X N-by-d (or
%   N-by-d-by-k), ACF_AHEAD d-by-d-by-h (the lags N .. N+h-1), MU a
%   scalar or 1-by-d (observed and future), N-by-d or (N+h)-by-d; F is
%   h-by-d(-by-k) and V d-by-d-by-h, the error covariances of the d values
%   at each step.
%
%   Accuracy: that of the refined solves (TS_SOLVE), about cond(Sigma)*eps
%   relative; the error variances are checked to be positive.
%
%   Errors: X, ACF_AHEAD or MU not real finite of the sizes above;
%   "an error variance is not positive" (a covariance that is not positive
%   definite over the N+h values).
%
%   Example (AR(1): forecasts phi^t * x(N)):
%     phi = 0.8;  N = 50;  acf = ts_acf('ar1', [phi; 1], N + 3);
%     M = ts_model(acf(1:N));  x = randn(N, 1);
%     [f, v] = ts_forecast(M, x, acf(N+1:N+3));
%     [f, phi.^(1:3)' * x(N)]        % equal to rounding
%
%     % With a gap: the interpolations and their variances too.
%     x(20:24) = NaN;
%     [f, v, xf, vf] = ts_forecast(M, x, acf(N+1:N+3));   % xf(20:24), vf(20:24) > 0
%
%   See also TS_MODEL, TS_SOLVE, GEN_PREDICT_PROPER.

caller = 'ts_forecast';
usage = 'ts_forecast: usage: [f, v, xf, vf] = ts_forecast(M, x, acf_ahead [, mu] [, ''mask'', mask])';
if nargin < 3
  error(usage);
end
[args, mask] = ts_data_options(caller, varargin, 1, usage);
mu = args{1};
if ts_is_joint(M)
  state = ts_joint_state(M, caller);
  if ~isempty(mask)
    error('%s: missing values are taken for one series only, not for several jointly', caller);
  end
  d = M.d;
  if ~isnumeric(acf_ahead) || ~isreal(acf_ahead) || ndims(acf_ahead) > 3 || size(acf_ahead, 1) ~= d || ...
     size(acf_ahead, 2) ~= d || isempty(acf_ahead) || any(~isfinite(acf_ahead(:)))
    error('%s: acf_ahead must be a real finite d-by-d-by-h array (d = %d), the lags N .. N+h-1', caller, d);
  end
  h = size(acf_ahead, 3);
  [e, future, k] = ts_joint_mean(M, x, mu, caller, h);
  [f, v] = ts_jmex(caller, 4, state{:}, e, reshape(double(acf_ahead), d, []));
  f = bsxfun(@plus, reshape(f, h, d, k), future);
  v = reshape(v, d, d, h);
  return
end
state = ts_state(M, caller);
N = M.N;
x = ts_check_data(x, 'x', caller, N, 'missing');
if size(x, 2) < 1 || ndims(x) > 2
  error('%s: x must be N-by-k (k >= 1 series as columns)', caller);
end
mask = ts_mask(mask, x, caller);
if isempty(acf_ahead) && (~isempty(mask) || any(isnan(x(:))))
  acf_ahead = zeros(0, 1);       % interpolations only
elseif ~isvector(acf_ahead) || isempty(acf_ahead)
  error('%s: acf_ahead must be a nonempty vector (lags N .. N+h-1)', caller);
end
acf_ahead = ts_check_data(acf_ahead(:), 'acf_ahead', caller, numel(acf_ahead));
h = numel(acf_ahead);
future = 0;
grid = 0;
if isempty(mu)
  e = x;
elseif isscalar(mu)
  future = ts_check_data(mu, 'mu', caller, 1);
  grid = future;
  e = x - future;
else
  if ~isvector(mu) || (numel(mu) ~= N && numel(mu) ~= N + h)
    error(['%s: mu must have %d rows (N, the observed values) or %d (N+h, with the future ', ...
           'ones), not %d'], caller, N, N + h, numel(mu));
  end
  mu = ts_check_data(mu(:), 'mu', caller, numel(mu));
  if numel(mu) == N + h
    future = mu(N+1:N+h);
  end
  grid = mu(1:N);
  e = bsxfun(@minus, x, grid);
end
[f, v, xf, vf] = ts_mex(caller, 5, state{:}, e, acf_ahead, mask);
f = bsxfun(@plus, f, future);
if nargout > 2
  % The observed values as given, the missing ones their conditional means.
  if isempty(mask)
    observed = ~isnan(x);
  else
    observed = repmat(mask ~= 0, 1, size(x, 2) / size(mask, 2));
  end
  xf = bsxfun(@plus, xf, grid);
  xf(observed) = x(observed);
end
end
