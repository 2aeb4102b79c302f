function [ll, grad, r, F] = ts_joint(lags, dlags, x, varargin)
%TS_JOINT  Exact Gaussian log-likelihood of several jointly stationary series, its gradient and Fisher information.
%   [LL, GRAD, R, F] = TS_JOINT(LAGS, DLAGS, X) for d series of N values, the
%   columns of the N-by-d array X (an N-by-d-by-k array for k independent
%   realizations), with the lags LAGS (d-by-d-by-N),
%   LAGS(a, b, k+1) = cov(x_a(t+k), x_b(t)) for k = 0 .. N-1 (the negative
%   lags are their transposes), and their derivatives DLAGS
%   (d-by-d-by-N-by-p, or []) in p parameters. With Sigma the dN-by-dN
%   covariance of all the values and S_i that of DLAGS(:, :, :, i):
%
%     LL    sum over the realizations of -(d*N*log(2*pi) + log det Sigma + e'*inv(Sigma)*e)/2
%     GRAD  p-by-1, sum of (-tr(inv(Sigma)*S_i) + r'*S_i*r)/2, r = inv(Sigma)*e
%     R     N-by-d, inv(Sigma)*e of the first realization
%     F     p-by-p expected Fisher information of k realizations, k*tr(inv(Sigma)*S_i*inv(Sigma)*S_j)/2
%
%   e = X - MU: TS_JOINT(..., 'mean', MU) with MU a scalar, a 1-by-d row
%   (one mean per series) or N-by-d (N values per series); zero by default.
%   Only the outputs asked for are computed (F costs most).
%
%   TS_JOINT is TS_MODEL(LAGS, DLAGS) with TS_LOGLIK, TS_SOLVE and
%   TS_FISHER on it, in one call. In C++ (TS_JOINT_MEX): Whittle's block Levinson recursion, O(d^3 N^2),
%   checks that the joint covariance is positive definite (every innovation
%   variance of every order) and gives log det Sigma; the block
%   Gohberg-Semencul form of inv(Sigma) from the predictors of order N-1 the
%   solves (O(d^2 N^2)) and the traces; F from the displacement of
%   inv(Sigma)*S_i (rank 4d), run along the block diagonals, O(p d^3 N^2):
%   16 s for p = 2, d = 3, N = 5000 (dense: about 400 s), 1.9 s at N = 2000.
%   d = 3, N = 5000: 2.8 s, 29 times
%   dense Cholesky of the 15000-by-15000 covariance (OpenBLAS, one thread).
%   Accuracy: within d*N*eps*cond(Sigma) of dense long-double and 60-digit
%   references (VAR(1) near a unit root, condition to 6e7).
%
%   Errors: LAGS(:, :, 1) not symmetric (cross-covariances that are not
%   consistent), the joint covariance not positive definite, sizes.
%
%   Example (two series, VAR(1)):
%     N = 300; Phi = [0.5 0.2; -0.1 0.4]; G0 = eye(2);
%     for it = 1:100, G0 = eye(2) + Phi*G0*Phi'; end
%     lags = zeros(2, 2, N); for k = 1:N, lags(:, :, k) = Phi^(k-1) * G0; end
%     x = randn(N, 2);
%     [ll, grad, ~, F] = ts_joint(lags, lags, x + 5, 'mean', 5);   % d/d(scale of all lags)
%
%   With a model kept between calls: J = TS_MODEL(LAGS, DLAGS), then
%   TS_LOGLIK(J, X, MU, DMU) (DMU N-by-d-by-p, the mean's derivatives),
%   TS_FISHER(J, DMU, K), TS_SOLVE(J, X), TS_FORECAST(J, X, LAGS_AHEAD).
%
%   See also TS_GAPS, TS_MODEL.
if nargin < 3
  error('ts_joint:args', 'ts_joint: three inputs required: lags, dlags, x.');
end
mu = mean_option('ts_joint', varargin);
M = ts_model(lags, dlags);
[ll, grad] = ts_loglik(M, x, mu);
if nargout > 2
  e = ts_joint_mean(M, x, mu, 'ts_joint', 0);
  r = ts_solve(M, reshape(e(:, 1:M.d), M.N, M.d));
end
if nargout > 3
  F = ts_fisher(M, [], size(x, 3));
end
end

function mu = mean_option(caller, options)
%MEAN_OPTION  The value of the one option, 'mean' (default []).
mu = [];
for i = 1:2:numel(options)
  if i + 1 > numel(options) || ~ischar(options{i}) || ~strcmpi(options{i}, 'mean')
    error([caller ':args'], '%s: the one option is ''mean'', MU.', caller);
  end
  mu = options{i + 1};
end
end

%!shared N, d, lags, x, S
%! N = 40; d = 2; Phi = [0.6 0.2; -0.1 0.5]; G0 = eye(2);
%! for it = 1:200, G0 = eye(2) + Phi*G0*Phi'; end
%! lags = zeros(d, d, N); for k = 1:N, lags(:, :, k) = Phi^(k-1) * G0; end
%! x = reshape(sin(1:N*d), N, d);
%! S = zeros(N*d);
%! for t = 1:N, for s = 1:N
%!   if t >= s, B = lags(:, :, t-s+1); else B = lags(:, :, s-t+1)'; end
%!   S((t-1)*d+(1:d), (s-1)*d+(1:d)) = B;
%! end, end
%!test
%! [ll, grad, r] = ts_joint(lags, lags, x);
%! y = reshape(x', [], 1); z = S \ y;
%! assert(ll, -(N*d*log(2*pi) + 2*sum(log(diag(chol(S)))) + y'*z)/2, 1e-11*abs(ll));
%! assert(grad, (z'*S*z - N*d)/2, 1e-9*abs(grad));
%! assert(reshape(r', [], 1), z, 1e-9*max(abs(z)));
%!test
%! D = zeros(N*d);
%! for t = 1:N, for s = 1:N
%!   k = abs(t-s); B = 0.5^k * [cos(k) sin(k); -sin(2*k) cos(3*k)];
%!   if k == 0, B = (B + B')/2; end
%!   if t < s, B = B'; end
%!   D((t-1)*d+(1:d), (s-1)*d+(1:d)) = B;
%! end, end
%! dl = zeros(d, d, N);
%! for k = 0:N-1, dl(:, :, k+1) = D(k*d+(1:d), 1:d); end
%! mu = [1.5 -2] + 0.1*(1:N)'*[1 0];
%! [ll, ~, ~, F] = ts_joint(lags, cat(4, lags, dl), reshape(x, N, d, 1) + mu, 'mean', mu);
%! assert(ll, ts_joint(lags, [], x), 1e-12*abs(ll));
%! W = inv(S); Sd = {S, D};
%! for i = 1:2, for j = 1:2
%!   assert(F(i, j), trace(W*Sd{i}*W*Sd{j})/2, 1e-9*max(abs(F(:))));
%! end, end
%! [~, ~, ~, F3] = ts_joint(lags, cat(4, lags, dl), cat(3, x, x, x) + 2, 'mean', 2);
%! assert(F3, 3*F, 1e-12*max(abs(F(:))));
%!error <mean> ts_joint(lags, [], x, 'mean', [1 2 3])
%!error <not symmetric> ts_joint(cat(3, [1 0.3; 0.2 1], zeros(2, 2, N-1)), [], x)
%!error <not positive definite> ts_joint(cat(3, eye(2), 3*eye(2), zeros(2, 2, N-2)), [], x)
%!error <d-by-d-by-N> ts_joint(zeros(2, 3, N), [], x)
