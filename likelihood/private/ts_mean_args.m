function [e, dmu] = ts_mean_args(M, x, mu, dmu, caller)
%TS_MEAN_ARGS  Checked data minus mean (N-by-k) and mean derivatives (N-by-p) for the model M.
%   MU: [] or omitted (zero mean), a scalar, or an N-vector. DMU: [] or
%   omitted (a mean that does not depend on theta), or N-by-p.
if ~isstruct(M) || ~isfield(M, 'x0')
  error('%s: the first input must be a model from ts_model', caller);
end
N = M.N;
x = ts_check_data(x, 'x', caller, N);
if ndims(x) > 2 || size(x, 2) < 1
  error('%s: x must be N-by-k (k >= 1 series as columns)', caller);
end
if isempty(mu)
  mu = zeros(N, 1);
elseif isscalar(mu) && N > 1
  mu = ts_check_data(mu, 'mu', caller, 1) * ones(N, 1);
else
  mu = ts_check_data(mu, 'mu', caller, N);
  if size(mu, 2) ~= 1
    error('%s: mu must be a scalar or a vector of N values', caller);
  end
end
if isempty(dmu)
  dmu = zeros(N, M.p);
else
  dmu = ts_check_data(dmu, 'dmu', caller, N);
  if size(dmu, 2) ~= M.p || ndims(dmu) > 2
    error('%s: dmu must be N-by-%d (one column per parameter of the model)', caller, M.p);
  end
end
e = bsxfun(@minus, x, mu);
end
