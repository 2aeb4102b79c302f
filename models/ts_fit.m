function res = ts_fit (y, covname, varargin)
%TS_FIT  Maximum-likelihood fit of a covariance family to stationary series.
%   RES = TS_FIT(Y, COVNAME) fits the covariance COVNAME (see TS_ACF) to the
%   columns of Y (N-by-K: K independent series sharing the parameters, zero
%   mean) by Fisher scoring, then Newton near the optimum, with a line search
%   that keeps every iterate inside the parameter domain. The scale s2 is
%   profiled out when COVNAME is one family without nugget. All numerics run in
%   C++ (the same code as Python's mexschur.StationaryModel).
%   RES = TS_FIT(Y, COVNAME, 'X', X) fits the mean X*beta too (X N-by-r, the
%   same for every series; beta by GLS, profiled out): 'X', ones(N, 1) for
%   a constant mean.
%   Options (name, value): 'start' (THETA0; default from the data),
%   'maxiter' (100), 'tol' (1e-18, on g'*inv(I)*g), 'method' ('newton' or
%   'scoring'), 'profile' (true).
%
%   RES is a struct: covname, names (1-by-(P+r) cell), params, bse (from the
%   inverse Fisher information), bse_hessian (inverse observed information),
%   cov_fisher, cov_hessian, llf, aic, bic, status ('converged',
%   'max_iterations', 'line_search_failed'), converged, iterations,
%   newton_steps, at_boundary and boundary_param (the name of a parameter
%   within one standard error of its domain's bound, or ''), loglik_trace,
%   gradient, seconds, theta (the covariance part of params), beta, y, X.
%   A start outside the domain or bad data are errors; a fit that does not
%   converge or ends at a boundary warns. TS_FIT_SUMMARY prints the table;
%   TS_FIT_FORECAST and TS_FIT_DIAGNOSTICS continue from RES.
%
%   Example:
%     x = ts_simulate ('fgn', [0.8; 2], 20000, 1, 1);
%     res = ts_fit (x, 'fgn', 'start', [0.6; 1]);
%     ts_fit_summary (res)
%     [f, lo, hi] = ts_fit_forecast (res, 10);
%
%   See also TS_ACF, TS_SIMULATE, TS_FIT_SUMMARY, TS_FIT_FORECAST, TS_FIT_DIAGNOSTICS.
if nargin < 2
  error ('ts_fit: at least two inputs required: Y, COVNAME');
end
if ~isnumeric (y) || ~isreal (y) || issparse (y) || ndims (y) > 2 || any (~isfinite (y(:)))
  error ('ts_fit: Y must be a finite real N-by-K array');
end
if isvector (y), y = y(:); end
y = double (y);
codes = ts_covname_codes (covname, 'ts_fit');
opt = struct ('X', [], 'start', [], 'maxiter', 100, 'tol', 1e-18, 'method', 'newton', 'profile', true);
if mod (numel (varargin), 2) ~= 0
  error ('ts_fit: options come in name, value pairs');
end
for k = 1:2:numel (varargin)
  name = varargin{k};
  if ~ischar (name) || ~isfield (opt, name)
    error ('ts_fit: unknown option; the options are X, start, maxiter, tol, method, profile');
  end
  opt.(name) = varargin{k + 1};
end
X = double (opt.X);
if ~isempty (X) && size (X, 1) ~= size (y, 1)
  error ('ts_fit: X must have one row per observation (%d)', size (y, 1));
end
start = [];
if ~isempty (opt.start), start = ts_column (opt.start, 'ts_fit', 'start'); end
if ~any (strcmp (opt.method, {'newton', 'scoring'}))
  error ('ts_fit: method must be ''newton'' or ''scoring''');
end
[P, ~, names] = ts_family_mex (7, codes);
timer = tic ();
[est, se_f, se_h, cov_f, cov_h, info, trace, grad] = ts_family_mex (3, codes, y, X, start, ...
    [opt.maxiter; opt.tol; strcmp(opt.method, 'newton'); logical(opt.profile)]);
seconds = toc (timer);
statuses = {'converged', 'max_iterations', 'line_search_failed', 'bad_start', 'bad_data', ...
            'model_error', 'out_of_memory'};
status = statuses{info(1) + 1};
switch status
  case 'bad_start'
    error ('ts_fit: the start is outside the parameter domain or the covariance is not positive definite there');
  case 'bad_data'
    error ('ts_fit: the data cannot be fitted (N must exceed the parameter count, X must have full rank)');
  case 'model_error'
    error ('ts_fit: the model failed at the start');
  case 'out_of_memory'
    error ('ts_fit: out of memory');
end
cov_names = cellstr (char (names))';
r = size (X, 2);
beta_names = arrayfun (@(i) sprintf ('beta%d', i), 1:r, 'UniformOutput', false);
boundary = '';
if info(6), boundary = cov_names{info(7)}; end
res = struct ('covname', covname, 'names', {[cov_names, beta_names]}, 'params', est, 'bse', se_f, ...
              'bse_hessian', se_h, 'cov_fisher', cov_f, 'cov_hessian', cov_h, 'llf', info(9), ...
              'aic', info(10), 'bic', info(11), 'status', status, 'converged', info(1) == 0, ...
              'iterations', info(3), 'newton_steps', info(4), 'scale_profiled', info(5) ~= 0, ...
              'at_boundary', info(6) ~= 0, 'boundary_param', boundary, 'hessian_ok', info(8) ~= 0, ...
              'loglik_trace', trace, 'gradient', grad, 'seconds', seconds, ...
              'theta', est(1:P), 'beta', est(P+1:end), 'y', y, 'X', X);
if ~res.converged
  warning ('ts_fit: the fit did not converge (%s)', status);
end
if res.at_boundary
  warning ('ts_fit: the estimate of %s is within a standard error of its domain''s bound', boundary);
end
end

%!test
%! x = ts_simulate ('fgn', [0.8; 2], 3000, 1, 1);
%! res = ts_fit (x, 'fgn', 'start', [0.6; 1]);
%! assert (res.converged);
%! assert (abs (res.params(1) - 0.8) < 4 * res.bse(1));
%! assert (res.names, {'H', 's2'});
%! assert (res.aic, -2 * res.llf + 4, 1e-9);
%!test
%! x = 3 + ts_simulate ('ar1', [0.6; 1], 800, 2, 3);
%! res = ts_fit (x, 'ar1', 'X', ones (800, 1));
%! assert (res.names, {'phi', 's2', 'beta1'});
%! assert (abs (res.beta - 3) < 4 * res.bse(3));
%!warning <did not converge> ts_fit (ts_simulate ('fgn', [0.7; 1], 500, 1, 2), 'fgn', 'start', [0.2; 1], 'maxiter', 1);
%!error <outside the parameter domain> ts_fit (randn (100, 1), 'fgn', 'start', [1.2; 1]);
%!error <unknown option> ts_fit (randn (100, 1), 'fgn', 'foo', 1);
