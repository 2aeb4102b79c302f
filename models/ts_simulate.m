function [x, info] = ts_simulate (covname, theta, N, K, seed)
%TS_SIMULATE  Exact draws of a stationary Gaussian series.
%   X = TS_SIMULATE(COVNAME, THETA, N, K, SEED) is N-by-K: K independent series
%   of N values with the autocovariance of the family COVNAME at THETA (see
%   TS_ACF), by circulant embedding (O(N log N) per series). K defaults to 1,
%   SEED to 0; series c of a seed is the same whatever K, and the normal
%   draws are the same bits in MATLAB, Octave and Python on every platform.
%   X = TS_SIMULATE(ACF, [], [], K, SEED) draws with the autocovariance ACF
%   (lags 0 .. N-1) instead.
%   [X, INFO] = ... also returns INFO.method ('circulant' or 'levinson'),
%   INFO.embedding (the circulant's order) and INFO.min_eigenvalue (its
%   smallest eigenvalue over the largest). When no embedding up to four times
%   the smallest is nonnegative, the exact Durbin-Levinson recursion is used
%   instead: O(N^2 (K + 1)) time (about 1 s for N = 20000, K = 1).
%
%   Example:
%     x = ts_simulate ('fgn', [0.8; 2], 10000);
%     res = ts_fit (x, 'fgn');
%
%   See also TS_ACF, TS_FIT.
if nargin < 3
  error ('ts_simulate: at least three inputs required: COVNAME, THETA, N');
end
if nargin < 4 || isempty (K), K = 1; end
if nargin < 5 || isempty (seed), seed = 0; end
K = ts_count (K, 'ts_simulate', 'K');
if ~isnumeric (seed) || ~isscalar (seed) || seed < 0 || seed ~= fix (seed) || seed > 2^53
  error ('ts_simulate: SEED must be a whole number from 0 to 2^53');
end
if isnumeric (covname)
  [x, method, L, mineig] = ts_family_mex (2, ts_column (covname, 'ts_simulate', 'ACF'), K, double (seed));
else
  [x, method, L, mineig] = ts_family_mex (1, ts_covname_codes (covname, 'ts_simulate'), ...
                                          ts_column (theta, 'ts_simulate', 'THETA'), ...
                                          ts_count (N, 'ts_simulate', 'N'), K, double (seed));
end
methods = {'circulant', 'levinson'};
info = struct ('method', methods{method + 1}, 'embedding', L, 'min_eigenvalue', mineig);
end

%!test
%! [x, info] = ts_simulate ('ar1', [0.5; 1], 500, 3, 7);
%! assert (size (x), [500, 3]);
%! assert (info.method, 'circulant');
%! y = ts_simulate ('ar1', [0.5; 1], 500, 1, 7);
%! assert (y, x(:, 1));
%!test
%! [z, info] = ts_simulate (ts_acf ('ar1', [0.99; 1], 40), [], [], 2, 1);
%! assert (info.method, 'levinson');
%! assert (size (z), [40, 2]);
%!error <SEED must be> ts_simulate ('fgn', [0.7; 1], 10, 1, -1)
