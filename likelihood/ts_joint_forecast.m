function [f, V] = ts_joint_forecast(lags, x, lags_ahead, varargin)
%TS_JOINT_FORECAST  Forecasts of several jointly stationary series h steps ahead, with their error covariances.
%   [F, V] = TS_JOINT_FORECAST(LAGS, X, LAGS_AHEAD) for d series of N values,
%   the columns of the N-by-d array X (N-by-d-by-k for k realizations), with
%   the lags LAGS (d-by-d-by-N, as TS_JOINT takes them) and LAGS_AHEAD
%   (d-by-d-by-h) the lags N .. N+h-1, gives the conditional means and
%   covariances of the h values after the N observed (the Gaussian best
%   linear predictor):
%
%     F  h-by-d-by-k  mu_future + C_l'*inv(Sigma)*(x - mu)   (row l+1: time N+l)
%     V  d-by-d-by-h  Gamma(0) - C_l'*inv(Sigma)*C_l            (the same for every realization)
%
%   where C_l (dN-by-d) is the covariance of the N observed values with the
%   d values at time N+l. TS_JOINT_FORECAST(..., 'mean', MU): MU a scalar
%   or 1-by-d (the mean of the observed and of the future values), N-by-d
%   (the observed values' mean; F is then the forecast of the deviations)
%   or (N+h)-by-d (observed and future means); zero by default.
%
%   TS_JOINT_FORECAST is TS_FORECAST(TS_MODEL(LAGS), X, LAGS_AHEAD, MU).
%   In C++ (TS_JOINT_MEX): Whittle's recursion for the predictors, then one
%   block Gohberg-Semencul solve per realization and d per step,
%   O(d^3 N^2 + h d^3 N^2). Accuracy: within d*N*eps*cond(Sigma) of dense
%   long-double conditionals (tests/structured).
%
%   Errors: those of TS_JOINT; "not positive definite" when an error
%   covariance is not (lags ahead that do not continue a covariance).
%
%   Example (two series, VAR(1): forecasts Phi^l * x(N, :)'):
%     N = 200; h = 3; Phi = [0.5 0.2; -0.1 0.4]; G0 = eye(2);
%     for it = 1:100, G0 = eye(2) + Phi*G0*Phi'; end
%     lags = zeros(2, 2, N + h); for k = 1:N+h, lags(:, :, k) = Phi^(k-1) * G0; end
%     x = randn(N, 2);
%     [f, V] = ts_joint_forecast(lags(:, :, 1:N), x, lags(:, :, N+1:end));
%
%   See also TS_JOINT, TS_FORECAST.
if nargin < 3
  error('ts_joint_forecast:args', 'ts_joint_forecast: three inputs required: lags, x, lags_ahead.');
end
mu = [];
for i = 1:2:numel(varargin)
  if i + 1 > numel(varargin) || ~ischar(varargin{i}) || ~strcmpi(varargin{i}, 'mean')
    error('ts_joint_forecast:args', 'ts_joint_forecast: the one option is ''mean'', MU.');
  end
  mu = varargin{i + 1};
end
[f, V] = ts_forecast(ts_model(lags), x, lags_ahead, mu);
end

%!shared N, d, h, lags, x, S
%! N = 30; d = 2; h = 3; Phi = [0.6 0.2; -0.1 0.5]; G0 = eye(2);
%! for it = 1:200, G0 = eye(2) + Phi*G0*Phi'; end
%! lags = zeros(d, d, N + h); for k = 1:N+h, lags(:, :, k) = Phi^(k-1) * G0; end
%! x = reshape(sin(1:N*d), N, d);
%! S = zeros((N+h)*d);
%! for t = 1:N+h, for s = 1:N+h
%!   if t >= s, B = lags(:, :, t-s+1); else B = lags(:, :, s-t+1)'; end
%!   S((t-1)*d+(1:d), (s-1)*d+(1:d)) = B;
%! end, end
%!test
%! o = 1:N*d; fut = N*d+1:(N+h)*d;
%! [f, V] = ts_joint_forecast(lags(:, :, 1:N), x + [1 -2], lags(:, :, N+1:end), 'mean', [1 -2]);
%! m = S(fut, o) * (S(o, o) \ reshape(x', [], 1));
%! assert(f, reshape(m, d, h)' + [1 -2], 1e-10);
%! C = S(fut, fut) - S(fut, o) * (S(o, o) \ S(o, fut));
%! for l = 1:h, assert(V(:, :, l), C((l-1)*d+(1:d), (l-1)*d+(1:d)), 1e-10); end
%! assert(f(1, :), ((lags(:, :, 2) / lags(:, :, 1)) * x(N, :)')' + [1 -2], 1e-10);   % VAR(1): Phi x(N)
%!error <not positive definite> ts_joint_forecast(lags(:, :, 1:N), x, 5*lags(:, :, 1:1))
%!error <mean> ts_joint_forecast(lags(:, :, 1:N), x, lags(:, :, N+1:end), 'mean', ones(N+1, d))
