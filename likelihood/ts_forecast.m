function [f, v] = ts_forecast(M, x, acf_ahead, mu)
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
%   Accuracy: that of the refined solves (TS_SOLVE), about cond(Sigma)*eps
%   relative; the error variances are checked to be positive.
%
%   Errors: X, ACF_AHEAD or MU not real finite of the sizes above;
%   "an error variance is not positive" (a covariance that is not positive
%   definite over the N+h values).
%
%   Example (AR(1): forecasts phi^t * x(N)):
%     phi = 0.8;  N = 50;  acf = phi.^(0:N+2)' / (1 - phi^2);
%     M = ts_model(acf(1:N));  x = randn(N, 1);
%     [f, v] = ts_forecast(M, x, acf(N+1:N+3));
%     [f, phi.^(1:3)' * x(N)]        % equal to rounding
%
%   See also TS_MODEL, TS_SOLVE, GEN_PREDICT_PROPER.

caller = 'ts_forecast';
if nargin < 3 || nargin > 4
  error('%s: usage: [f, v] = ts_forecast(M, x, acf_ahead [, mu])', caller);
end
state = ts_state(M, caller);
if ~isvector(acf_ahead) || isempty(acf_ahead)
  error('%s: acf_ahead must be a nonempty vector (lags N .. N+h-1)', caller);
end
acf_ahead = ts_check_data(acf_ahead(:), 'acf_ahead', caller, numel(acf_ahead));
N = M.N;
h = numel(acf_ahead);
future = 0;
x = ts_check_data(x, 'x', caller, N);
if size(x, 2) < 1 || ndims(x) > 2
  error('%s: x must be N-by-k (k >= 1 series as columns)', caller);
end
if nargin < 4 || isempty(mu)
  e = x;
elseif isscalar(mu)
  future = ts_check_data(mu, 'mu', caller, 1);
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
  e = bsxfun(@minus, x, mu(1:N));
end
[f, v] = ts_mex(caller, 5, state{:}, e, acf_ahead);
f = bsxfun(@plus, f, future);
end
