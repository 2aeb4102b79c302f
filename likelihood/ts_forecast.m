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
%   the N observed and the h future values. One GEN_PREDICT_PROPER call per
%   series (GEN_PREDICT_INPUTS: K = N Schur steps, O(N*(N+h))): -R1 is
%   C'*inv(Sigma)*(x - mu) and a_0 - R2 the error variances. The proper
%   variant measured 10 to 700 times closer to refined dense solves than
%   GEN_PREDICT on AR(1) (phi up to 0.999999) and fGn (H up to 0.99), N = 300.
%
%   Inputs:
%     M          model from TS_MODEL (its ACF has lags 0 .. N-1; Sigma is
%                known to be positive definite).
%     X          N-by-k real finite array.
%     ACF_AHEAD  real finite vector of h >= 1 values: the autocovariance at
%                lags N .. N+h-1.
%     MU         mean: [] or omitted (zero), a scalar, or N+h values (the
%                observed and the future means).
%
%   Accuracy: that of GEN_PREDICT_PROPER on the exact generator (relative
%   errors 1e-13 .. 1e-10 for the forecasts, up to 2e-8 for the variances
%   at cond = 6e8); the error variances are checked to be positive.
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
%   See also TS_MODEL, GEN_PREDICT_PROPER, GEN_PREDICT_INPUTS.

caller = 'ts_forecast';
if nargin < 3 || nargin > 4
  error('%s: usage: [f, v] = ts_forecast(M, x, acf_ahead [, mu])', caller);
end
if ~isstruct(M) || ~isfield(M, 'x0')
  error('%s: the first input must be a model from ts_model', caller);
end
if ~isvector(acf_ahead) || isempty(acf_ahead)
  error('%s: acf_ahead must be a nonempty vector (lags N .. N+h-1)', caller);
end
acf_ahead = ts_check_data(acf_ahead(:), 'acf_ahead', caller, numel(acf_ahead));
N = M.N;
h = numel(acf_ahead);
if nargin < 4 || isempty(mu)
  mu = zeros(N + h, 1);
elseif isscalar(mu)
  mu = ts_check_data(mu, 'mu', caller, 1) * ones(N + h, 1);
else
  mu = ts_check_data(mu(:), 'mu', caller, N + h);
end
x = ts_check_data(x, 'x', caller, N);
if size(x, 2) < 1 || ndims(x) > 2
  error('%s: x must be N-by-k (k >= 1 series as columns)', caller);
end
acf = [M.acf; acf_ahead];
k = size(x, 2);
f = zeros(h, k);
for c = 1:k
  [G, rows] = gen_predict_inputs(acf, x(:, c) - mu(1:N), h);
  [r1, r2] = gen_predict_proper(G, rows);
  f(:, c) = mu(N+1:N+h) - r1;
end
v = acf(1) - r2;
if ~all(v > 0)
  error('%s: an error variance is not positive (%g at step %d): the covariance of the N+h values is not positive definite', ...
        caller, min(v), find(~(v > 0), 1));
end
end
