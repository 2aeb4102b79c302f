function [e, dmu, state] = ts_mean_args(M, x, mu, dmu, caller)
%TS_MEAN_ARGS  Checked data minus mean (N-by-k), mean derivatives (N-by-p, or [] for none) and the state of the model M.
%   MU: [] or omitted (zero mean), a scalar, or an N-vector. DMU: [] or
%   omitted (a mean that does not depend on theta), or N-by-p. X may hold
%   NaN (missing values).
state = ts_state(M, caller);
N = M.N;
x = ts_check_data(x, 'x', caller, N, 'missing');
if ndims(x) > 2 || size(x, 2) < 1
  error('%s: x must be N-by-k (k >= 1 series as columns)', caller);
end
if isempty(mu)
  e = x;
elseif isscalar(mu) && N > 1
  e = x - ts_check_data(mu, 'mu', caller, 1);
else
  mu = ts_check_data(mu, 'mu', caller, N);
  if size(mu, 2) ~= 1
    error('%s: mu must be a scalar or a vector of N values', caller);
  end
  e = bsxfun(@minus, x, mu);
end
if isempty(dmu)
  dmu = [];
else
  dmu = ts_check_data(dmu, 'dmu', caller, N);
  if size(dmu, 2) ~= M.p || ndims(dmu) > 2
    error('%s: dmu must be N-by-%d (one column per parameter of the model)', caller, M.p);
  end
end
end
