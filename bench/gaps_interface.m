function gaps_interface(N, gaps, reps)
%GAPS_INTERFACE  Time of series with gaps and several series through the model interface beside TS_GAPS and TS_JOINT.
%   GAPS_INTERFACE(N, GAPS, REPS) prints medians of REPS calls (defaults
%   20000, 10, 5): fGn H = 0.8 (p = 2) with GAPS gaps of 10 values, the
%   log-likelihood and gradient by TS_LOGLIK on a model made once (NaN in x)
%   and by TS_GAPS; then d = 3 series of 2000 values (a VAR(1)), by
%   TS_LOGLIK on a joint model made once and by TS_JOINT (which makes it in
%   every call). Run pinned to one core (taskset -c K), Octave's path at the
%   stage folder.
if nargin < 1, N = 20000; end
if nargin < 2, gaps = 10; end
if nargin < 3, reps = 5; end
[acf, dacf] = ts_acf('fgn', [0.8; 1], N);
x = sin(0.37 * (1:N)') + 0.1 * mod(1:N, 7)';
at = round(linspace(N / (gaps + 1), N - N / (gaps + 1), gaps));
for g = at, x(g:g+9) = NaN; end
M = ts_model(acf, dacf);
t = zeros(reps, 3);
for r = 1:reps
  tic; [ll1, g1] = ts_loglik(M, x); t(r, 1) = toc;
  tic; [ll2, g2] = ts_gaps(acf, dacf, x); t(r, 2) = toc;
  tic; M2 = ts_model(acf, dacf); [ll3, g3] = ts_loglik(M2, x); t(r, 3) = toc;
end
printf('gaps: N = %d, %d gaps (M = %d): ts_loglik on a model %.3f s, ts_gaps %.3f s, ts_model + ts_loglik %.3f s (ll %.3e apart)\n', ...
       N, gaps, sum(isnan(x)), median(t), abs(ll1 - ll2) / abs(ll2));
d = 3; Nj = 2000;
A = [0.5 0.1 0; -0.2 0.4 0.1; 0 0.2 0.3]; G0 = eye(d);
for it = 1:300, G0 = eye(d) + A*G0*A'; end
lags = zeros(d, d, Nj); for k = 1:Nj, lags(:, :, k) = A^(k-1) * G0; end
y = reshape(sin(0.37 * (1:d*Nj)), Nj, d);
tj = zeros(reps, 3);
for r = 1:reps
  tic; J = ts_model(lags, lags); tj(r, 1) = toc;
  tic; [l1, h1] = ts_loglik(J, y); tj(r, 2) = toc;
  tic; [l2, h2] = ts_joint(lags, lags, y); tj(r, 3) = toc;
end
printf('joint: d = %d, N = %d, p = 1: ts_model %.3f s, then ts_loglik %.4f s; ts_joint %.3f s (ll %.3e apart)\n', ...
       d, Nj, median(tj), abs(l1 - l2) / abs(l2));
end
