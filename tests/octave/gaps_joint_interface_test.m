%GAPS_JOINT_INTERFACE_TEST  Series with gaps and several series jointly through the model interface.
%   ts_model, ts_loglik, ts_fisher, ts_solve and ts_forecast on data with
%   NaN or a 'mask', and on a d-by-d-by-N acf, against dense formulas on the
%   matrix built from the acf and the mask (Octave's chol, inv), and their
%   refusals of bad input. Tolerance: 10*n*eps*kappa relative to the size of
%   each result's terms, n the number of values and kappa a bound of the
%   covariance's condition number known in closed form (AR(1), phi = 0.8:
%   kappa(Sigma) <= ((1 + phi)/(1 - phi))^2 = 81; the VAR(1) below: 40).
%
%   Run: octave-cli --path <stage dir> --eval "test gaps_joint_interface_test"

%!function S = dense_joint(lags)
%! [d, ~, N] = size(lags);
%! S = zeros(N*d);
%! for t = 1:N, for s = 1:N
%!   if t >= s, B = lags(:, :, t-s+1); else B = lags(:, :, s-t+1)'; end
%!   S((t-1)*d+(1:d), (s-1)*d+(1:d)) = B;
%! end, end
%!endfunction

%!function lags = var1_lags(Phi, N)
%! G0 = eye(2);
%! for it = 1:400, G0 = eye(2) + Phi*G0*Phi'; end
%! lags = zeros(2, 2, N);
%! for k = 1:N, lags(:, :, k) = Phi^(k-1) * G0; end
%!endfunction

%!shared N, phi, acf, dacf, ahead, M, x0, dmu, kappa
%! N = 120; phi = 0.8; kappa = 81;
%! [acf, dacf] = ts_acf('ar1', [phi; 1], N + 3);
%! ahead = acf(N+1:end); acf = acf(1:N); dacf = dacf(1:N, :);
%! M = ts_model(acf, dacf);
%! x0 = sin(0.3 * (1:N)') + 0.2 * cos(2.1 * (1:N)'.^2);
%! dmu = [ones(N, 1), (1:N)' / N];

## Against dense formulas: a table of masks (one gap, gaps at both ends, a
## segment of one value, half the grid missing: the dense route), each with
## the mean's derivatives, the Fisher information, solves and the forecasts
## with the interpolations.
%!test
%! cases = {[50], [1:3, 40:49, 77, N], [30:34, 36:40], 10:N-10};
%! for c = 1:numel(cases)
%!   x = x0;  missing = cases{c};
%!   x(missing) = NaN;
%!   o = ~isnan(x);  m = ~o;  n = sum(o);  tol = 10 * N * eps * kappa;
%!   S = toeplitz([acf; ahead]);  Soo = S(o, o);  W = inv(Soo);  z = Soo \ x(o);
%!   [ll, grad] = ts_loglik(M, x, 0, dmu);
%!   ll_ref = -(n*log(2*pi) + 2*sum(log(diag(chol(Soo)))) + x(o)'*z)/2;
%!   assert(ll, ll_ref, tol * (n + abs(ll_ref)));
%!   F = ts_fisher(M, dmu, 1, 'mask', o);
%!   for i = 1:2
%!     Si = toeplitz(dacf(:, i));  Si = Si(o, o);
%!     g_ref = (z'*Si*z - trace(W*Si))/2 + dmu(o, i)'*z;
%!     assert(grad(i), g_ref, tol * (abs(z'*Si*z) + abs(trace(W*Si)) + abs(dmu(o, i)'*z)));
%!     for j = 1:2
%!       Sj = toeplitz(dacf(:, j));  Sj = Sj(o, o);
%!       F_ref = trace(W*Si*W*Sj)/2 + dmu(o, i)'*W*dmu(o, j);
%!       assert(F(i, j), F_ref, tol * abs(F_ref));
%!     end
%!   end
%!   zz = ts_solve(M, x);
%!   assert(zz(o), z, tol * max(abs(z)));
%!   assert(zz(m), zeros(sum(m), 1));
%!   [f, v, xf, vf] = ts_forecast(M, x, ahead);
%!   u = [m; true(3, 1)];  ou = [o; false(3, 1)];
%!   mean_ref = S(u, ou) * z;  var_ref = diag(S(u, u) - S(u, ou) * W * S(ou, u));
%!   assert([xf(m); f], mean_ref, tol * max(abs(x(o))));
%!   assert([vf(m); v], var_ref, tol * acf(1));
%!   assert(xf(o), x(o));  assert(vf(o), zeros(n, 1));
%! end

## NaN and an explicit mask give the same bits; so does the earlier ts_gaps,
## and the columns that miss different values are taken each with its own.
%!test
%! x = x0;  x([5:9, 60, 100:103]) = NaN;  o = ~isnan(x);
%! y = x;  y(~o) = 7;
%! [ll, grad] = ts_loglik(M, x);
%! [ll2, grad2] = ts_loglik(M, y, 'mask', o);
%! assert(ll2, ll);  assert(grad2, grad);
%! [ll3, grad3] = ts_gaps(acf, dacf, x);
%! assert(ll3, ll, 1e-13 * abs(ll));  assert(grad3, grad, 1e-11 * max(abs(grad)));
%! x2 = x0 + 1;  x2(30:31) = NaN;
%! [llb, gradb] = ts_loglik(M, [x, x2], 1);
%! [l1, g1] = ts_loglik(M, x, 1);  [l2, g2] = ts_loglik(M, x2, 1);
%! assert(llb, l1 + l2, 1e-13 * abs(llb));  assert(gradb, g1 + g2, 1e-12 * max(abs(gradb)));
%! assert(ts_loglik(M, [y, x2], 1, [], 'mask', [o, ~isnan(x2)]), llb, 1e-13 * abs(llb));
%! F2 = ts_fisher(M, [], 1, 'mask', [o, ~isnan(x2)]);
%! assert(F2, ts_fisher(M, [], 1, 'mask', o) + ts_fisher(M, [], 1, 'mask', ~isnan(x2)), 1e-12 * max(abs(F2(:))));
%! assert(ts_fisher(M, [], 3, 'mask', o), 3 * ts_fisher(M, [], 1, 'mask', o), 1e-12 * max(abs(F2(:))));
%! [f, v, xf, vf] = ts_forecast(M, [x, x2], ahead);
%! assert(size(v), [3, 2]);  assert(size(vf), [N, 2]);
%! [f1, v1, xf1, vf1] = ts_forecast(M, x, ahead);
%! assert([f(:, 1), v(:, 1)], [f1, v1], 1e-13);  assert([xf(:, 1), vf(:, 1)], [xf1, vf1], 1e-13);
%! [f0, v0] = ts_forecast(M, x0, ahead);          % a complete series: the model's forecast
%! [~, ~, xf0, vf0] = ts_forecast(M, x0, ahead);
%! assert(xf0, x0);  assert(vf0, zeros(N, 1));
%! [~, ~, xi, vi] = ts_forecast(M, x, []);         % the interpolations only
%! assert(xi, xf1, 1e-13);  assert(vi, vf1, 1e-13);

## A mean: the interpolations and forecasts carry it; ts_loglik of x - mu.
%!test
%! x = x0;  x([1, 44:46]) = NaN;  mu = 2 + 0.01 * (1:N + 3)';
%! [f, v, xf] = ts_forecast(M, x + mu(1:N), ahead, mu);
%! [f0, v0, xf0] = ts_forecast(M, x, ahead);
%! assert(f, f0 + mu(N+1:end), 1e-12);  assert(v, v0);
%! assert(xf, xf0 + mu(1:N), 1e-12);
%! assert(ts_loglik(M, x + 3, 3), ts_loglik(M, x), 1e-12 * abs(ts_loglik(M, x)));

## Refusals: a mask that leaves nothing, NaN where the mask observes, sizes,
## the Hessian with gaps, a non-finite acf.
%!error <no observed value> ts_loglik(M, NaN(N, 1))
%!error <no observed value> ts_loglik(M, x0, 'mask', false(N, 1))
%!error <marks as observed> ts_loglik(M, [NaN; x0(2:end)], 'mask', true(N, 1))
%!error <mask must be N-by-1> ts_loglik(M, x0, 'mask', true(N - 1, 1))
%!error <mask must be N-by-1 or N-by-k> ts_loglik(M, [x0, x0], 'mask', true(N, 3))
%!error <the one option is 'mask'> ts_loglik(M, x0, 'mean', 1)
%!error <Inf> ts_loglik(M, [Inf; x0(2:end)])
%!error <not available for series with missing values> ts_hessian(ts_model(acf, dacf, zeros(N, 2, 2)), [NaN; x0(2:end)])
%!error <NaN or Inf> ts_model([1; NaN; 0.5])
%!error <mask must be a logical> ts_fisher(M, [], 1, 'mask', 0.5 * ones(N, 1))

## Several series jointly: ts_model of a d-by-d-by-N acf against the dense
## dN-by-dN covariance (time-major), with a mean, its derivatives, the
## Fisher information, solves and forecasts; its state survives save/load and
## an edited state is refused.
%!test
%! N = 40;  h = 2;  d = 2;  tol = 10 * N * d * eps * 40;
%! lags = var1_lags([0.6 0.2; -0.1 0.5], N + h);
%! D = zeros(d, d, N);  for k = 0:N-1, D(:, :, k+1) = 0.5^k * [cos(k) sin(k); -sin(2*k) cos(3*k)]; end
%! D(:, :, 1) = (D(:, :, 1) + D(:, :, 1)')/2;
%! dl = cat(4, lags(:, :, 1:N), D);
%! J = ts_model(lags(:, :, 1:N), dl);
%! S = dense_joint(lags(:, :, 1:N));  Sd = {dense_joint(lags(:, :, 1:N)), dense_joint(D)};  W = inv(S);
%! x = reshape(sin(1:N*d), N, d) + [1.5 -2];
%! dmu = zeros(N, d, 2);  dmu(:, 1, 1) = 1;  dmu(:, 2, 2) = (1:N)' / N;
%! [ll, grad] = ts_loglik(J, x, [1.5 -2], dmu);
%! y = reshape((x - [1.5 -2])', [], 1);  z = S \ y;
%! assert(ll, -(N*d*log(2*pi) + 2*sum(log(diag(chol(S)))) + y'*z)/2, tol * (N*d + abs(ll)));
%! F = ts_fisher(J, dmu, 2);
%! for i = 1:2
%!   di = reshape(dmu(:, :, i)', [], 1);
%!   g_ref = (z'*Sd{i}*z - trace(W*Sd{i}))/2 + di'*z;
%!   assert(grad(i), g_ref, tol * (abs(z'*Sd{i}*z) + abs(trace(W*Sd{i})) + abs(di'*z)));
%!   for j = 1:2
%!     dj = reshape(dmu(:, :, j)', [], 1);
%!     F_ref = 2 * (trace(W*Sd{i}*W*Sd{j})/2 + di'*W*dj);
%!     assert(F(i, j), F_ref, tol * abs(F_ref));
%!   end
%! end
%! r = ts_solve(J, x - [1.5 -2]);
%! assert(reshape(r', [], 1), z, tol * max(abs(z)));
%! [f, V] = ts_forecast(J, x, lags(:, :, N+1:end), [1.5 -2]);
%! Sa = dense_joint(lags);  o = 1:N*d;  fut = N*d+1:(N+h)*d;
%! assert(f, reshape(Sa(fut, o) * z, d, h)' + [1.5 -2], tol * max(abs(y)));
%! C = Sa(fut, fut) - Sa(fut, o) * (S \ Sa(o, fut));
%! for l = 1:h, assert(V(:, :, l), C((l-1)*d+(1:d), (l-1)*d+(1:d)), tol); end
%! file = [tempname() '.mat'];  save('-binary', file, 'J');  K = load(file);  delete(file);
%! assert(ts_loglik(K.J, x, [1.5 -2], dmu), ll);
%! J.G1(1) = J.G1(1) * (1 + eps);
%! fail('ts_loglik(J, x)', 'checksum');
%! [ll0, grad0, r0, F0] = ts_joint(lags(:, :, 1:N), dl, x, 'mean', [1.5 -2]);   % the earlier face
%! assert(ll0, ll, 1e-13 * abs(ll));

%!shared lags, N, x
%! N = 30;  lags = var1_lags([0.6 0.2; -0.1 0.5], N);  x = reshape(cos(1:2*N), N, 2);
%!error <not symmetric> ts_model(cat(3, [1 0.3; 0.2 1], zeros(2, 2, N-1)))
%!error <not positive definite> ts_model(cat(3, eye(2), 3*eye(2), zeros(2, 2, N-2)))
%!error <NaN or Inf> ts_model(cat(3, [1 NaN; NaN 1], lags(:, :, 2:end)))
%!error <d-by-d-by-N-by-p> ts_model(lags, zeros(2, 2, N-1))
%!error <N-by-d> ts_loglik(ts_model(lags), x(:, 1))
%!error <one series only> ts_loglik(ts_model(lags), [NaN, 1; x(2:end, :)])
%!error <one series only> ts_hessian(ts_model(lags), x)
%!error <dmu must be> ts_loglik(ts_model(lags, lags), x, [], zeros(N, 2, 2))
%!error <d-by-d-by-h> ts_forecast(ts_model(lags), x, ones(3, 1))
