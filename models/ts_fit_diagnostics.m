function [u, Q, p] = ts_fit_diagnostics (res, lags, max_order)
%TS_FIT_DIAGNOSTICS  Standardized innovations and a portmanteau test of a fit.
%   [U, Q, P] = TS_FIT_DIAGNOSTICS(RES, LAGS) gives the standardized
%   one-step prediction errors U (N-by-K: independent N(0, 1) under the
%   fitted model; L\e for Sigma = L*L') and, per series, the Ljung-Box
%   statistic Q over LAGS (default 10) lags with its p-value P (chi-square
%   with LAGS minus the number of non-scale covariance parameters degrees
%   of freedom). O(N*M) time with M = MAX_ORDER (default N-1: exact; a
%   smaller M keeps the order-M predictor beyond lag M).
%
%   Example:
%     res = ts_fit (ts_simulate ('arfima(1,0)', [0.4; 0.3; 1], 1000), 'arfima(1,0)');
%     [u, Q, p] = ts_fit_diagnostics (res, 20);
%
%   See also TS_FIT, TS_FIT_FORECAST.
if nargin < 2 || isempty (lags), lags = 10; end
N = size (res.y, 1);
if nargin < 3 || isempty (max_order), max_order = N - 1; end
acf = ts_family_mex (0, ts_covname_codes (res.covname, 'ts_fit_diagnostics'), res.theta, N, 0);
u = ts_family_mex (5, acf, ts_residuals (res), double (max_order));
scales = sum (cellfun (@(n) any (strcmp (strtok (n, '.'), {'s2', 'tau2'})), res.names(1:numel (res.theta))));
df = max (1, lags - (numel (res.theta) - scales));
K = size (u, 2);
Q = zeros (1, K);
p = zeros (1, K);
for c = 1:K
  [Q(c), p(c)] = ts_family_mex (6, u(:, c), double (lags), double (df));
end
end

%!test
%! x = ts_simulate ('arfima(1,0)', [0.4; 0.3; 1], 800, 1, 5);
%! [u, Q, p] = ts_fit_diagnostics (ts_fit (x, 'arfima(1,0)'), 10);
%! assert (abs (mean (u)) < 4 / sqrt (800));
%! [~, ~, pw] = ts_fit_diagnostics (ts_fit (x, 'white'), 10);
%! assert (pw < 1e-6 && p > pw);
