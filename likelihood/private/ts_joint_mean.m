function [e, future, k] = ts_joint_mean(M, x, mu, caller, h)
%TS_JOINT_MEAN  Data minus mean of the joint model M as N-by-(d*k), and the mean of H values ahead.
%   X: N-by-d or N-by-d-by-k (k realizations). MU: [] (zero), a scalar or
%   1-by-d (one mean per series, also of the values ahead), N-by-d (the
%   observed values' mean; FUTURE is then zero) or, with H > 0,
%   (N+H)-by-d (the observed and the future means).
N = M.N;
d = M.d;
if ~isnumeric(x) || ~isreal(x) || issparse(x) || size(x, 1) ~= N || size(x, 2) ~= d || ndims(x) > 3
  error('%s: x must be a real N-by-d (or N-by-d-by-k) array (N = %d, d = %d)', caller, N, d);
end
if ~all(isfinite(x(:)))
  error('%s: x must not contain NaN or Inf (missing values are taken for one series only)', caller);
end
k = size(x, 3);
rows = [1 N];
if h > 0
  rows = [1 N N + h];
end
if isempty(mu)
  mu = zeros(1, d);
end
if ~isnumeric(mu) || ~isreal(mu) || any(~isfinite(mu(:))) || ndims(mu) > 2 || ...
   ~(isscalar(mu) || (size(mu, 2) == d && any(size(mu, 1) == rows)))
  error('%s: the mean must be a real finite scalar or R-by-d with R one of %s (d = %d)', ...
        caller, mat2str(rows), d);
end
mu = double(mu);
if isscalar(mu)
  mu = repmat(mu, 1, d);
end
future = zeros(h, d);
if size(mu, 1) == N + h && h > 0
  future = mu(N+1:end, :);
  mu = mu(1:N, :);
elseif size(mu, 1) == 1
  future = repmat(mu, h, 1);
end
e = reshape(bsxfun(@minus, double(x), mu), N, []);
end
