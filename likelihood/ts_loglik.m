function [ll, grad] = ts_loglik(M, x, mu, dmu)
%TS_LOGLIK  Exact Gaussian log-likelihood of stationary series and its gradient in theta.
%   [LL, GRAD] = TS_LOGLIK(M, X, MU, DMU) for the model M = TS_MODEL(ACF,
%   DACF) and the N-by-k array X of k independent series (columns), each
%   with mean MU and covariance Sigma = toeplitz(ACF):
%
%     LL    = sum over the columns of
%             -(N*log(2*pi) + log det(Sigma) + e'*inv(Sigma)*e)/2,  e = x - mu
%     GRAD  p-by-1, dLL/dtheta_i = sum over the columns of
%             (-tr(inv(Sigma)*S_i) + r'*S_i*r)/2 + DMU(:,i)'*r,  r = inv(Sigma)*e
%
%   with S_i = toeplitz(DACF(:, i)). log det and the traces come from the
%   model (TS_MODEL); r is one refined O(N log N) solve per column and
%   S_i*r an FFT product, all in C++ (TS_MODEL_MEX). p = 0 gives GRAD =
%   zeros(0, 1).
%
%   Inputs:
%     M    model from TS_MODEL.
%     X    N-by-k real finite array: k series, one per column. A row of N
%          values (N > 1) is one series; with N = 1 every value is a series
%          of its own, so a 1-by-k row is k series.
%     MU   mean: [] or omitted (zero), a scalar or N values (default []).
%     DMU  N-by-p derivatives of the mean in theta, or [] (default).
%
%   Accuracy: see TS_MODEL (log-likelihood and gradient against 60-digit
%   references on AR(1), fGn and Gaussian-kernel covariances).
%
%   A quadratic form e'*inv(Sigma)*e that overflows (data of magnitude near
%   1e155 or more) gives LL = -Inf, as dense Cholesky does, and the warning
%   ts_loglik:overflow; the gradient then holds no NaN either.
%
%   Errors: X, MU, DMU not real and finite, or of the wrong size; a model
%   that is no current TS_MODEL struct (made by an older version, edited).
%
%   Example (AR(1), theta = phi, innovation variance 1):
%     N = 200;  phi = 0.7;  k = (0:N-1)';
%     acf = phi.^k / (1 - phi^2);
%     dacf = k .* phi.^max(k-1, 0) / (1 - phi^2) + 2*phi.^(k+1) / (1 - phi^2)^2;
%     M = ts_model(acf, dacf);
%     e = randn(N, 1);  e(1) = e(1) / sqrt(1 - phi^2);
%     x = filter(1, [1, -phi], e);                     % a stationary sample
%     [ll, grad] = ts_loglik(M, x)
%     S = toeplitz(acf);  -(N*log(2*pi) + log(det(S)) + x'*(S\x))/2   % = ll
%
%   See also TS_MODEL, TS_FISHER, TS_HESSIAN, TS_SOLVE.

caller = 'ts_loglik';
if nargin < 2 || nargin > 4
  error('%s: usage: [ll, grad] = ts_loglik(M, x [, mu [, dmu]])', caller);
end
if nargin < 3
  mu = [];
end
if nargin < 4
  dmu = [];
end
[e, dmu, state] = ts_mean_args(M, x, mu, dmu, caller);
[ll, grad, overflow] = ts_mex(caller, 1, state{:}, e, dmu);
if overflow
  warning('ts_loglik:overflow', ...
          'ts_loglik: the quadratic form e''*inv(Sigma)*e overflows: the log-likelihood is -Inf');
end
end
