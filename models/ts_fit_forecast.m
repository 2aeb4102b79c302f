function [f, lo, hi, se] = ts_fit_forecast (res, h, Xf, alpha)
%TS_FIT_FORECAST  Forecasts with prediction intervals from a TS_FIT result.
%   [F, LO, HI, SE] = TS_FIT_FORECAST(RES, H) forecasts the H values after
%   each series of the fit (F H-by-K), with the bounds LO, HI of the 95%
%   prediction intervals and the standard errors SE (H-by-1), at the fitted
%   parameters: the conditional mean and variance given the whole series
%   (stationary::model_forecast, exact). With a mean X*beta, XF (H-by-r)
%   gives the future regressors; ALPHA (0.05) the level 1 - ALPHA.
%
%   Example:
%     res = ts_fit (ts_simulate ('ar1', [0.8; 1], 1000), 'ar1');
%     [f, lo, hi] = ts_fit_forecast (res, 20);
%
%   See also TS_FIT, TS_FIT_DIAGNOSTICS.
if nargin < 2
  error ('ts_fit_forecast: two inputs required: RES, H');
end
if nargin < 3, Xf = []; end
if nargin < 4 || isempty (alpha), alpha = 0.05; end
h = ts_count (h, 'ts_fit_forecast', 'H');
e = ts_residuals (res);
[f, v] = ts_family_mex (4, ts_covname_codes (res.covname, 'ts_fit_forecast'), res.theta, e, h);
if ~isempty (res.X)
  if isempty (Xf) || size (Xf, 1) ~= h || size (Xf, 2) ~= size (res.X, 2)
    error ('ts_fit_forecast: the fit has a mean X*beta: XF must be H-by-%d', size (res.X, 2));
  end
  f = f + Xf * res.beta;
end
se = sqrt (v);
z = sqrt (2) * erfinv (1 - alpha);
lo = f - z * se;
hi = f + z * se;
end

%!test
%! x = ts_simulate ('ar1', [0.8; 1], 2000, 1, 5);
%! res = ts_fit (x, 'ar1');
%! [f, lo, hi, se] = ts_fit_forecast (res, 3);
%! phi = res.params(1);
%! assert (f, x(end) * phi .^ (1:3)', 1e-9);
%! assert (se, sqrt (res.params(2) * cumsum (phi .^ (2 * (0:2)')) ), 1e-9);
%! assert (all (lo < f & f < hi));
