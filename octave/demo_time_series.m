function worst = demo_time_series(m)
%DEMO_TIME_SERIES  Every gen_* function on the covariance of an AR(2) series, beside dense algebra.
%   DEMO_TIME_SERIES builds, from the autocovariances of the stationary
%   AR(2) series
%
%       x(t) = 1.2*x(t-1) - 0.5*x(t-2) + e(t),   e(t) independent N(0, 1),
%
%   the block matrix that each function's results speak of, takes its
%   generator with GEN_FROM_MATRIX (as a user with a small case would), calls
%   every function on it and prints each result beside the value that dense
%   linear algebra gives (inv, chol, trace, backslash), with the time of
%   both. The blocks are covariances of windows of M consecutive values
%   (default M = 300) and a simulated series x supplies the vectors:
%
%     gen_terms, gen_curv*   A = cov of x(1:M), B = dA/dphi1: the Gaussian
%                            log-likelihood of x(1:M) and its derivative
%     gen_quad*              C = cov of x(M+1:2M) given x(1:M)
%     gen_cross*             x(1:M), x(M+1:2M) and x(M+2:2M+1): C and the
%                            regression H'*inv(C) of the third on the second
%     gen_fastterms          the log-likelihood again, from [A, I; I, 0]
%     gen_predict*           forecasts of x(M+1:M+20) from x(1:M), with
%                            their error variances
%
%   WORST = DEMO_TIME_SERIES(M) returns the largest relative difference
%   between a function's result and its dense value, and stops with an
%   error if it exceeds 1e-8.
%
%   See also GEN_FROM_MATRIX, CONTENTS.

if nargin < 1
  m = 300;
end
phi = [1.2, -0.5];
horizon = 20;
[gamma, dgamma] = ar2_autocovariance(phi, 3*m + horizon);
randn('state', 2024);
x = ar2_series(phi, 3*m + horizon);
is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if is_octave
  host = ['GNU Octave ', OCTAVE_VERSION, ', BLAS: ', version('-blas')];
else
  host = ['MATLAB ', version];
end

fprintf('\nAR(2) series x(t) = %.1f*x(t-1) %+.1f*x(t-2) + e(t), var e = 1, windows of m = %d values\n', ...
        phi(1), phi(2), m);
fprintf('%s\n', host);
fprintf('Times: the module call, and the dense algebra of the same results (best of 3).\n');

S = @(rows, cols) toeplitz_block(gamma, rows, cols);
I = eye(m);
O = zeros(m);
worst = 0;

% Full terms and curvature: A = cov of one window, B = its derivative in phi1.
A = S(1:m, 1:m);
B = toeplitz(dgamma(1:m));
b = x(1:m);
T = [A, B', I; B, A, O; I, O, O];
G = generator(T, [1, m+1, 2*m+1]);
dense = @() terms_dense(A, B, b);
labels = {'-trace(A\B)', 'b''*inv(A)*B*inv(A)*b', '-B*(A\b)', '-A\b', 'log(det(A))', ...
          '-trace(inv(A))', '-b''*(A\b)', 'b''*inv(A)^2*b'};
for name = {'gen_terms', 'gen_terms_proper'}
  [r, d] = compare(name{1}, labels, G, {b}, dense);
  worst = max(worst, r);
  fprintf('   log-likelihood of x(1:m) = -(m*log(2*pi) + r5 - r7)/2 = %.10g (dense %.10g)\n', ...
          -(m*log(2*pi) + d.out{5} - d.out{7})/2, -(m*log(2*pi) + d.ref{5} - d.ref{7})/2);
  fprintf('   its derivative in phi1   = (r1 + r2)/2           = %.10g (dense %.10g)\n', ...
          (d.out{1} + d.out{2})/2, (d.ref{1} + d.ref{2})/2);
end
dense = @() curv_dense(A, B, b);
for name = {'gen_curv', 'gen_curv_proper', 'gen_curv_alt'}
  worst = max(worst, compare(name{1}, {'-trace(B/A)', '-B*(A\b)'}, G, {b}, dense));
end

% Quadratic trace: the future window given the past one.
past = 1:m;
future = m+1:2*m;
T = [S(1:2*m, 1:2*m), [O; I]; O, I, O];
G = generator(T, [1, m+1, 2*m+1]);
y = x(future);
T11 = T(past, past);
T12 = T(past, future);
T22 = T(future, future);
dense = @() quad_dense(T11, T12, T22, y);
for name = {'gen_quad', 'gen_quad_proper'}
  worst = max(worst, compare(name{1}, {'-trace(inv(C))', '-C\y'}, G, {y}, dense));
end

% Cross trace: the groups x(1:m), x(m+1:2m) and x(m+2:2m+1), the third the
% second shifted by one step. C is the covariance of the second given the
% first, and H'*inv(C) the regression of the third on the second (given the
% first): a shift, except for its last row, which forecasts x(2m+1) from
% x(m+1:2m) with phi1 and phi2 in its last two places. So -r1*z = phi1.
shifted = m+2:2*m+1;
T = [S([past, future, shifted], [past, future, shifted]), [O; I; O]; O, I, O, O];
G = generator(T, [1, m+1, 2*m+1, 3*m+1]);
z = gamma(1);
T13 = S(past, shifted);
T23 = S(future, shifted);
dense = @() cross_dense(T11, T12, T13, T22, T23, y, z);
for name = {'gen_cross', 'gen_cross_proper'}
  [r, d] = compare(name{1}, {'-trace(H''/C)/z', '-H''*(C\y)/z', '-trace(inv(C))'}, ...
                   G, {y, z}, dense);
  worst = max(worst, r);
  fprintf('   trace of the regression -r1*z = %.10g (dense %.10g), phi1 = %g\n', ...
          -d.out{1} * z, -d.ref{1} * z, phi(1));
end

% Fast terms: the leading half block of [A, I; I, 0].
T = [A, I; I, O];
G = generator(T, [1, m+1]);
dense = @() fast_dense(A, b);
[r, d] = compare('gen_fastterms', {'log(det(A))', '-b''*(A\b)', '-trace(inv(A))', ...
                                   'b''*inv(A)^2*b', '-A\b'}, G, {b}, dense);
worst = max(worst, r);
fprintf('   log-likelihood of x(1:m) = -(m*log(2*pi) + r1 - r2)/2 = %.10g (dense %.10g)\n', ...
        -(m*log(2*pi) + d.out{1} - d.out{2})/2, -(m*log(2*pi) + d.ref{1} - d.ref{2})/2);

% Prediction: forecasts of the next values from the first m observed ones.
K = m;
L = horizon;
observed = x(1:K);
T = [S(1:K+L, 1:K+L), [observed; zeros(L, 1)]; observed', zeros(1, L+1)];
G = generator(T, [1, K+1, K+L+1]);
T11 = T(1:K, 1:K);
X = T(1:K, K+1:K+L);
dense = @() predict_dense(T11, X, observed);
for name = {'gen_predict', 'gen_predict_proper'}
  [r, d] = compare(name{1}, {'-T(N,1:K)*(T11\T(1:K,K+t))', 'T(K+t,1:K)*(T11\T(1:K,K+t))'}, ...
                   G, {observed}, dense);
  worst = max(worst, r);
  fprintf('   forecasts -r1 of x(K+1), x(K+2), x(K+3): %.6f %.6f %.6f, error variances gamma(0) - r2: %.6f %.6f %.6f\n', ...
          -d.out{1}(1:3), gamma(1) - d.out{2}(1:3));
end

fprintf('\nLargest relative difference from dense algebra: %.3g\n', worst);
if worst > 1e-8
  error('demo_time_series: a result differs from its dense value by %.3g', worst);
end
end

function G = generator(T, starts)
started = tic;
G = gen_from_matrix(T, starts);
fprintf('\nMatrix of order %d, block starts [%s]: generator of %d columns by gen_from_matrix in %.1f ms\n', ...
        size(T, 1), sprintf(' %d', starts), size(G, 2), 1000 * toc(started));
end

function [worst, d] = compare(name, labels, G, inputs, dense)
% Calls the module and the dense computation, prints both, returns the
% largest relative difference.
if isempty(which(name))
  error('demo_time_series: %s is not on the path (run build.sh, then addpath dist/octave)', name);
end
count = numel(labels);
out = cell(1, count);
module_time = inf;
for k = 1:3
  started = tic;
  [out{:}] = feval(name, G, inputs{:});
  module_time = min(module_time, toc(started));
end
dense_time = inf;
for k = 1:3
  started = tic;
  ref = dense();
  dense_time = min(dense_time, toc(started));
end
fprintf('%-19s module %8.2f ms   dense %8.2f ms\n', name, 1000 * module_time, 1000 * dense_time);
worst = 0;
for k = 1:count
  a = out{k};
  r = ref{k};
  difference = norm(a - r) / max(norm(r), realmin);
  worst = max(worst, difference);
  if numel(r) == 1
    fprintf('   r%d %-30s %22.15g %22.15g   rel. diff %.1e\n', k, labels{k}, a, r, difference);
  else
    fprintf('   r%d %-30s %4d values, norm %13.10g %13.10g   rel. diff %.1e\n', ...
            k, labels{k}, numel(r), norm(a), norm(r), difference);
  end
end
d.out = out;
d.ref = ref;
end

function B = toeplitz_block(gamma, rows, cols)
% Covariance of x(rows) with x(cols): gamma(|i - j| + 1).
[i, j] = ndgrid(rows, cols);
B = reshape(gamma(abs(i(:) - j(:)) + 1), numel(rows), numel(cols));
end

function [gamma, dgamma] = ar2_autocovariance(phi, count)
% gamma(k+1) = cov(x(t), x(t+k)) for k = 0 .. count-1, from the Yule-Walker
% equations; dgamma is its derivative in phi(1).
M = [1, -phi(1), -phi(2); -phi(1), 1 - phi(2), 0; -phi(2), -phi(1), 1];
g = M \ [1; 0; 0];
dM = [0, -1, 0; -1, 0, 0; 0, -1, 0];
dg = -(M \ (dM * g));
gamma = [g; zeros(count - 3, 1)];
dgamma = [dg; zeros(count - 3, 1)];
for k = 4:count
  gamma(k) = phi(1) * gamma(k-1) + phi(2) * gamma(k-2);
  dgamma(k) = gamma(k-1) + phi(1) * dgamma(k-1) + phi(2) * dgamma(k-2);
end
gamma = gamma(1:count);
dgamma = dgamma(1:count);
end

function x = ar2_series(phi, count)
% A stationary stretch of the series: the recursion run past a burn-in.
burn = 500;
e = randn(count + burn, 1);
x = zeros(count + burn, 1);
for t = 3:count + burn
  x(t) = phi(1) * x(t-1) + phi(2) * x(t-2) + e(t);
end
x = x(burn+1:end);
end

function ref = terms_dense(A, B, b)
Ai = inv(A);
x = -Ai * b;
ref = {-trace(Ai * B), b' * Ai * B * Ai * b, B * x, x, 2 * sum(log(diag(chol(A)))), ...
       -trace(Ai), b' * x, x' * x};
end

function ref = curv_dense(A, B, b)
Ai = inv(A);
ref = {-trace(B * Ai), -B * (Ai * b)};
end

function ref = quad_dense(T11, T12, T22, y)
C = schur_complement(T11, T12, T22);
Ci = inv(C);
ref = {-trace(Ci), -Ci * y};
end

function ref = cross_dense(T11, T12, T13, T22, T23, y, z)
C = schur_complement(T11, T12, T22);
H = T23 - T12' * (T11 \ T13);
Ci = inv(C);
ref = {-trace(H' * Ci) / z, -H' * (Ci * y) / z, -trace(Ci)};
end

function C = schur_complement(T11, T12, T22)
% Symmetric to the last bit, so that inv takes its symmetric path.
C = T22 - T12' * (T11 \ T12);
C = (C + C') / 2;
end

function ref = fast_dense(A, b)
Ai = inv(A);
x = -Ai * b;
ref = {2 * sum(log(diag(chol(A)))), b' * x, -trace(Ai), x' * x, x};
end

function ref = predict_dense(T11, X, observed)
W = T11 \ X;
ref = {-(observed' * W)', sum(X .* W, 1)'};
end
