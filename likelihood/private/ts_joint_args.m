function [d, N, mu] = ts_joint_args(caller, lags, x, options, mean_rows)
%TS_JOINT_ARGS  Checked lags (d-by-d-by-N, lag 0 symmetric), data x (N-by-d-by-k) and the 'mean' option of the joint functions.
%   MU: [] (no mean given), a scalar, or R-by-d with R one of MEAN_ROWS.
mu = [];
for i = 1:2:numel(options)
  if i + 1 > numel(options) || ~ischar(options{i}) || ~strcmpi(options{i}, 'mean')
    error([caller ':args'], '%s: the one option is ''mean'', MU.', caller);
  end
  mu = options{i + 1};
end
if ~isnumeric(lags) || ~isreal(lags) || ndims(lags) > 3 || size(lags, 1) ~= size(lags, 2) || any(~isfinite(lags(:)))
  error([caller ':lags'], '%s: lags must be a real finite d-by-d-by-N array.', caller);
end
d = size(lags, 1);
N = size(lags, 3);
if ~isnumeric(x) || ~isreal(x) || size(x, 1) ~= N || size(x, 2) ~= d || ndims(x) > 3 || any(~isfinite(x(:)))
  error([caller ':x'], '%s: x must be a real finite N-by-d (or N-by-d-by-k) array (N = %d, d = %d).', caller, N, d);
end
if ~isempty(mu) && (~isnumeric(mu) || ~isreal(mu) || any(~isfinite(mu(:))) || ndims(mu) > 2 || ...
                    ~(isscalar(mu) || (size(mu, 2) == d && any(size(mu, 1) == mean_rows))))
  error([caller ':mean'], '%s: the mean must be a real finite scalar or R-by-d with R one of %s (d = %d).', ...
        caller, mat2str(mean_rows), d);
end
mu = double(mu);
asym = lags(:, :, 1) - lags(:, :, 1)';
if max(abs(asym(:))) > 64 * eps * max(abs(reshape(lags(:, :, 1), [], 1)))
  error([caller ':lags'], '%s: lags(:, :, 1) is not symmetric: the cross-covariances are not consistent.', caller);
end
end
