function text = ts_fit_summary (res)
%TS_FIT_SUMMARY  The table of a TS_FIT result.
%   TS_FIT_SUMMARY(RES) prints the estimates with their standard errors
%   (from the expected and the observed information), z values and
%   p-values, the log-likelihood, AIC, BIC, status, iterations and time.
%   TEXT = TS_FIT_SUMMARY(RES) returns the table as a string instead.
%
%   Example:
%     res = ts_fit (ts_simulate ('arma(1,1)', [0.5; 0.3; 1], 2000), 'arma(1,1)');
%     ts_fit_summary (res)
%
%   See also TS_FIT.
if nargin ~= 1 || ~isstruct (res) || ~isfield (res, 'params')
  error ('ts_fit_summary: RES must be a result of ts_fit');
end
rule = repmat ('=', 1, 74);
s = sprintf ('Stationary Gaussian model: %s\n%s\n', res.covname, rule);
s = [s, sprintf('%-22s %12d   %-16s %16.6f\n', 'Observations', size (res.y, 1), 'Log-likelihood', res.llf)];
s = [s, sprintf('%-22s %12d   %-16s %16.6f\n', 'Series', size (res.y, 2), 'AIC', res.aic)];
s = [s, sprintf('%-22s %12s   %-16s %16.6f\n', 'Status', res.status, 'BIC', res.bic)];
s = [s, sprintf('%-22s %12d   %-16s %16.3f\n', 'Iterations (Newton)', res.iterations, 'Seconds', res.seconds)];
s = [s, sprintf('%s\n%-10s %14s %12s %12s %10s %10s\n', repmat ('-', 1, 74), '', 'coef', 'std err', ...
                'std err(H)', 'z', 'P>|z|')];
for i = 1:numel (res.params)
  z = res.params(i) / res.bse(i);
  p = erfc (abs (z) / sqrt (2));
  s = [s, sprintf('%-10s %14.6g %12.4g %12.4g %10.3f %10.4f\n', res.names{i}, res.params(i), ...
                  res.bse(i), res.bse_hessian(i), z, p)];
end
s = [s, rule, sprintf('\n')];
if res.scale_profiled
  s = [s, sprintf('s2 profiled out; its standard error from the full information.\n')];
end
if res.at_boundary
  s = [s, sprintf('The estimate of %s is within a standard error of its domain''s bound.\n', res.boundary_param)];
end
if ~res.converged
  s = [s, sprintf('The fit did not converge: %s.\n', res.status)];
end
if nargout > 0
  text = s;
else
  fprintf ('%s', s);
end
end

%!test
%! res = ts_fit (ts_simulate ('ar1', [0.5; 1], 400, 1, 4), 'ar1');
%! t = ts_fit_summary (res);
%! assert (! isempty (strfind (t, 'Log-likelihood')));
%! assert (! isempty (strfind (t, 'phi')));
