function [ll, grad, xm, v, F, route] = ts_gaps(acf, dacf, x, varargin)
%TS_GAPS  Exact Gaussian log-likelihood of a stationary series with gaps, its gradient, Fisher information and interpolations.
%   [LL, GRAD, XM, V, F, ROUTE] = TS_GAPS(ACF, DACF, X) for the N-by-k array
%   X of k series (columns) on a regular grid of N points,
%   with NaN where a value is missing (the same positions in every column),
%   and the autocovariance ACF (N values, lags 0 .. N-1) of the complete grid
%   with its derivatives DACF (N-by-p, or []) in p parameters. With o the
%   observed and m the missing positions, Sigma = toeplitz(ACF) and
%   S_i = toeplitz(DACF(:, i)):
%
%     LL    sum over the columns of -(N_o*log(2*pi) + log det Sigma_oo + e'*inv(Sigma_oo)*e)/2
%     GRAD  p-by-1, sum of (-tr(inv(Sigma_oo)*S_i,oo) + r'*S_i,oo*r)/2, r = inv(Sigma_oo)*e
%     XM    M-by-k, the interpolations E[x_m | x_o] = mu_m + Sigma_mo*inv(Sigma_oo)*e
%     V     M-by-1, their error variances diag(Sigma_mm - Sigma_mo*inv(Sigma_oo)*Sigma_om)
%     F     p-by-p expected Fisher information of k series, k*tr(W*S_i*W*S_j)/2, W = inv(Sigma_oo)
%     ROUTE 'schur', 'dense' or 'step', the route taken
%
%   e = x_o - mu_o: TS_GAPS(..., 'mean', MU) with MU a scalar or N values
%   (at every grid point; those at missing ones give XM); zero by default.
%   TS_GAPS(..., 'mask', OBSERVED) gives the observed positions as a logical
%   N-vector instead (X then may hold any values at the missing ones);
%   TS_GAPS(..., 'route', R) with R 'auto' (default), 'schur', 'dense' or 'step'.
%   Only the outputs asked for are computed (F costs most).
%
%   Routes, in C++ (TS_GAPS_MEX): 'schur' factors the full Toeplitz Sigma
%   (superfast, O(N log^2 N)) and takes the Schur complement on the M
%   missing positions: log det Sigma_oo = log det Sigma + log det Q_mm with
%   Q = inv(Sigma), O(M N log N + M^2 N + M^3) in all (0.12 s for N = 20000
%   with 10 gaps, M = 100: 1400 times dense Cholesky with OpenBLAS on one
%   thread). 'dense' factors Sigma_oo by our own blocked Cholesky, O(N_o^3)
%   (1.1 to 2.4 times the time of OpenBLAS's dpotrf on one thread at
%   N_o = 1000 .. 8000). The route is also 'dense' when the full grid is
%   nearly singular or cannot be factored (a smooth kernel with tiny nugget)
%   or its traces cancel, where the Schur route loses accuracy.
%   'step' runs the generalized Schur steps on the exact displacement
%   generator of Sigma_oo (rank 2s for s segments, 4s with a derivative),
%   O(N_o^2*s*p): the route for few but long gaps. N = 20000 with one gap of
%   5000, p = 2: 4.1 s against 86 s for dense Cholesky with OpenBLAS on one
%   thread (21 times).
%   'auto' takes the least of the three measured costs (seconds on the
%   benchmark machine):
%     step    1.3e-9*N_o^2*(4*s*p + 2*s)
%     schur   1e-6*N + 3.1e-8*M*N + 3.1e-11*M^2*N + 1.2e-11*M^3
%     dense   4.5e-11*N_o^3 + 3.4e-8*N_o^2
%   Measured at N = 4000, p = 2: with s = 2 segments 'step' is fastest for
%   M = 1000 .. 2000 (0.07 .. 0.15 s); with s = 11, 'schur' up to
%   M = 1500 and 'dense' from M = 2000 (0.44 s). Dense Cholesky is faster
%   than the step route from about s = N_o/500 segments (p = 2) and than
%   the Schur route from about M = N/2. On 'step', V and F come from a
%   dense Cholesky factor of Sigma_oo (O(N_o^3)).
%
%   Accuracy: within 4*N*eps*cond(Sigma_oo) of 60-digit references (AR(1)
%   near a unit root, fGn, Gaussian kernels to condition 7e12), relative to
%   the size of each result's terms (bench/results/gaps.md).
%
%   Errors: no observed value; acf not positive definite on the grid (or
%   Sigma_oo, on the dense route); sizes that do not match.
%
%   Example (AR(1), phi = 0.9, two gaps):
%     N = 500; phi = 0.9;
%     acf = phi.^(0:N-1)' / (1 - phi^2);
%     dacf = [(0:N-1)' .* phi.^max((0:N-1)' - 1, 0) / (1 - phi^2) + 2*phi*acf / (1 - phi^2), acf];
%     x = filter(1, [1 -phi], randn(N, 1)); x([40:49, 300]) = NaN;
%     [ll, grad, xm, v] = ts_gaps(acf, dacf, x);   % xm, v: the 11 missing values
%
%   The model interface gives the same from one model of the complete grid:
%   M = TS_MODEL(ACF, DACF), then TS_LOGLIK(M, X), TS_FISHER(M, [], K,
%   'mask', ~isnan(X)) and [F, V, XF, VF] = TS_FORECAST(M, X, ACF_AHEAD)
%   (XF, VF: X with its missing values interpolated, their variances), with
%   the mean's derivatives and columns that miss different values.
%
%   See also TS_JOINT, TS_MODEL, TS_LOGLIK.
if nargin < 3
  error('ts_gaps:args', 'ts_gaps: three inputs required: acf, dacf, x.');
end
observed = [];
route = 'auto';
mu = 0;
for i = 1:2:numel(varargin)
  if i + 1 > numel(varargin)
    error('ts_gaps:args', 'ts_gaps: options come as name, value pairs.');
  end
  switch lower(varargin{i})
    case 'mask'
      observed = varargin{i + 1};
    case 'route'
      route = varargin{i + 1};
    case 'mean'
      mu = varargin{i + 1};
    otherwise
      error('ts_gaps:args', 'ts_gaps: unknown option ''%s''.', varargin{i});
  end
end
if ~isnumeric(acf) || ~isreal(acf) || ~isvector(acf) || any(~isfinite(acf))
  error('ts_gaps:acf', 'ts_gaps: acf must be a real finite vector.');
end
acf = double(acf(:));
N = numel(acf);
if isempty(dacf)
  dacf = zeros(N, 0);
end
if ~isnumeric(dacf) || ~isreal(dacf) || size(dacf, 1) ~= N || any(~isfinite(dacf(:)))
  error('ts_gaps:dacf', 'ts_gaps: dacf must be a real finite N-by-p array (N = %d).', N);
end
if isvector(x) && numel(x) == N
  x = x(:);
end
if ~isnumeric(x) || ~isreal(x) || size(x, 1) ~= N
  error('ts_gaps:x', 'ts_gaps: x must be a real N-by-k array (N = %d).', N);
end
if isempty(observed)
  observed = ~any(isnan(x), 2);
  if any(any(isnan(x), 2) ~= all(isnan(x), 2))
    error('ts_gaps:x', 'ts_gaps: the columns of x must miss the same positions.');
  end
else
  observed = logical(observed(:));
  if numel(observed) ~= N
    error('ts_gaps:mask', 'ts_gaps: the mask must have N = %d values.', N);
  end
end
if ~any(observed)
  error('ts_gaps:mask', 'ts_gaps: the mask leaves no observed value.');
end
if ~isnumeric(mu) || ~isreal(mu) || any(~isfinite(mu(:))) || ~(isscalar(mu) || (isvector(mu) && numel(mu) == N))
  error('ts_gaps:mean', 'ts_gaps: the mean must be a real finite scalar or N = %d values.', N);
end
mu = double(mu(:));
if isscalar(mu)
  mu = repmat(mu, N, 1);
end
e = bsxfun(@minus, double(x), mu);
e(~observed, :) = 0;
if any(~isfinite(e(:)))
  error('ts_gaps:x', 'ts_gaps: the observed values of x must be finite.');
end
routes = {'auto', 'schur', 'dense', 'step'};
r = find(strcmpi(route, routes)) - 1;
if isempty(r)
  error('ts_gaps:route', 'ts_gaps: route must be ''auto'', ''schur'', ''dense'' or ''step''.');
end
outputs = cell(1, max(1, min(nargout, 5)) + (nargout >= 6));
if nargout >= 6
  outputs = cell(1, 6);
end
[outputs{:}] = ts_gaps_mex(acf, double(dacf), double(observed), e, r);
ll = outputs{1};
if nargout > 1, grad = outputs{2}; end
if nargout > 2, xm = bsxfun(@plus, outputs{3}, mu(~observed)); end
if nargout > 3, v = outputs{4}; end
if nargout > 4, F = outputs{5}; end
if nargout > 5, route = routes{outputs{6} + 1}; end
end

%!shared N, acf, dacf, x, o, m
%! N = 120; phi = 0.8;
%! acf = phi.^(0:N-1)' / (1 - phi^2);
%! dacf = [acf, (0:N-1)' .* phi.^max((0:N-1)' - 1, 0)];
%! x = sin(0.3 * (1:N)') + 0.2 * cos(2.1 * (1:N)'.^2);
%! x([1:3, 40:49, 77, N]) = NaN;
%! o = ~isnan(x); m = ~o;
%!test
%! for route = {'schur', 'dense', 'step', 'auto'}
%!   [ll, grad, xm, v, F] = ts_gaps(acf, dacf, x, 'route', route{1});
%!   S = toeplitz(acf); Soo = S(o, o); W = inv(Soo); z = Soo \ x(o);
%!   assert(ll, -(sum(o)*log(2*pi) + 2*sum(log(diag(chol(Soo)))) + x(o)'*z)/2, 1e-10*abs(ll));
%!   for i = 1:2
%!     Si = toeplitz(dacf(:, i)); Si = Si(o, o);
%!     assert(grad(i), (z'*Si*z - trace(W*Si))/2, 1e-9*(1 + abs(grad(i))));
%!     for j = 1:2
%!       Sj = toeplitz(dacf(:, j)); Sj = Sj(o, o);
%!       assert(F(i, j), trace(W*Si*W*Sj)/2, 1e-9*abs(F(i, j)));
%!     end
%!   end
%!   assert(xm, S(m, o) * z, 1e-9);
%!   assert(v, diag(S(m, m) - S(m, o) * W * S(o, m)), 1e-9);
%! end
%!test
%! [~, ~, ~, ~, ~, route] = ts_gaps(acf, dacf, x);
%! assert(route, 'schur');
%! x2 = x; x2(mod(1:N, 3) ~= 0) = NaN;
%! [~, ~, ~, ~, ~, route] = ts_gaps(acf, dacf, x2);
%! assert(route, 'dense');
%! x3 = x; x3(30:80) = NaN;
%! [~, ~, ~, ~, ~, route] = ts_gaps(acf, dacf, x3);
%! assert(route, 'step');
%!test
%! y = x; y(isnan(y)) = 7;
%! assert(ts_gaps(acf, dacf, y, 'mask', o), ts_gaps(acf, dacf, x));
%!test
%! mu = 3 + 0.01 * (1:N)';
%! [ll, grad, xm, v, F] = ts_gaps(acf, dacf, x + mu, 'mean', mu);
%! [ll0, grad0, xm0, v0, F0] = ts_gaps(acf, dacf, x);
%! assert(ll, ll0, 1e-12*abs(ll0)); assert(grad, grad0, 1e-10*max(abs(grad0)));
%! assert(xm, xm0 + mu(m), 1e-10); assert(v, v0); assert(F, F0);
%! assert(ts_gaps(acf, dacf, x - 2, 'mean', -2), ll0, 1e-12*abs(ll0));
%!error <mean> ts_gaps(acf, dacf, x, 'mean', [1 2])
%!error <no observed value> ts_gaps(acf, dacf, NaN(N, 1))
%!error <not positive definite> ts_gaps([1; 0.9; -0.9; zeros(N-3, 1)], [], x)
%!error <same positions> ts_gaps(acf, dacf, [x, [x(1:4); NaN; x(6:end)]])
%!error <route> ts_gaps(acf, dacf, x, 'route', 'fast')
