function t = bench_fastterms(orders)
%BENCH_FASTTERMS  Time GEN_FASTTERMS against CHOL and backslash on the same matrix.
%   BENCH_FASTTERMS takes the covariance A of m consecutive values of an
%   AR(1) series (x(t) = 0.9*x(t-1) + e(t)), which is Toeplitz, for m = 500,
%   1000, 2000 and 4000, and a vector v, and computes
%
%       log(det(A)),  -v'*inv(A)*v,  -trace(inv(A)),  v'*inv(A)^2*v,  -A\v
%
%   twice: with GEN_FASTTERMS from a generator of T = [A, I; I, 0] (N = 2*m
%   rows, four columns, written down from the first column of A), and densely,
%   as a user would without it: R = chol(A), then R\(R'\v) and inv(R) for the
%   trace. It prints the time of each (best of three), the time of chol(A)
%   and of A\v alone, and the largest relative difference between the two sets
%   of results.
%
%   T = BENCH_FASTTERMS(ORDERS) uses the orders m in ORDERS and returns one row
%   per order: [m, gen_fastterms, chol(A), A\v, dense five results] in seconds.
%   Run it in the folder of the gen_* modules (dist/octave, or a MATLAB
%   folder), or with that folder on the path.
%
%   See also GEN_FASTTERMS, GEN_FROM_MATRIX.

if nargin < 1
  orders = [500, 1000, 2000, 4000];
end
phi = 0.9;
if exist('OCTAVE_VERSION', 'builtin') ~= 0
  fprintf('GNU Octave %s, BLAS: %s\n', OCTAVE_VERSION, version('-blas'));
else
  fprintf('MATLAB %s\n', version);
end
fprintf('%6s %14s %10s %10s %14s %10s %10s\n', 'm', 'gen_fastterms', 'chol(A)', 'A\v', ...
        'dense (five)', 'speed-up', 'rel. diff');
t = zeros(numel(orders), 5);
randn('state', 7);
for k = 1:numel(orders)
  m = orders(k);
  a = phi .^ (0:m-1)' / (1 - phi^2);  % first column of A
  A = toeplitz(a);
  v = randn(m, 1);
  G = fastterms_generator(a);

  fast = best_of_3(@() call_fastterms(G, v));
  chol_time = best_of_3(@() chol(A));
  solve_time = best_of_3(@() A \ v);
  dense = best_of_3(@() dense_five(A, v));

  [r1, r2, r3, r4, r5] = gen_fastterms(G, v);
  d = dense_five(A, v);
  got = {r1, r2, r3, r4, r5};
  diff = 0;
  for i = 1:5
    diff = max(diff, norm(got{i} - d{i}) / max(norm(d{i}), realmin));
  end
  fprintf('%6d %12.4f s %8.4f s %8.4f s %12.4f s %9.0fx %10.1e\n', m, fast, chol_time, ...
          solve_time, dense, dense / fast, diff);
  t(k, :) = [m, fast, chol_time, solve_time, dense];
end
end

function G = fastterms_generator(a)
% T = [A, I; I, 0] with A = toeplitz(a): its displacement for the block
% starts [1, m+1] is a*e1'/a(1)-type terms of A (rank 2) plus e1 coupling the
% two blocks, D = g1*g1' - g2*g2' + (u*w' + w*u'), with u = e1 and w = e_{m+1}:
%   G = [g1, (u+w)/sqrt(2), g2, (u-w)/sqrt(2)],  J = diag(1, 1, -1, -1).
m = numel(a);
g1 = [a; zeros(m, 1)] / sqrt(a(1));
g2 = [0; a(2:end); zeros(m, 1)] / sqrt(a(1));
u = [1; zeros(2*m - 1, 1)];
w = [zeros(m, 1); 1; zeros(m - 1, 1)];
G = [g1, (u + w) / sqrt(2), g2, (u - w) / sqrt(2)];
end

function call_fastterms(G, v)
[r1, r2, r3, r4, r5] = gen_fastterms(G, v); %#ok<ASGLU>
end

function d = dense_five(A, v)
R = chol(A);
w = R \ (R' \ v);
Rinv = R \ eye(size(A));
d = {2 * sum(log(diag(R))), -v' * w, -sum(Rinv(:) .^ 2), w' * w, -w};
end

function s = best_of_3(f)
s = inf;
for i = 1:3
  tic;
  f();
  s = min(s, toc);
end
end
