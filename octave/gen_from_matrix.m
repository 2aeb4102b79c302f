function [G, J, F] = gen_from_matrix(T, starts, tol)
%GEN_FROM_MATRIX  Generator of a symmetric matrix in the form the gen_* functions take.
%   G = GEN_FROM_MATRIX(T, STARTS) returns an N-by-n matrix G such that
%
%       T - F*T*F' = G*J*G',   J = diag([ones(1, n/2), -ones(1, n/2)])
%
%   T is a symmetric N-by-N matrix. F is the N-by-N lower shift cut at the
%   block starts: F(k, k-1) = 1 for k = 2..N, except where row k starts a
%   block. STARTS lists the first row of every block, counted from 1 (row 1
%   always starts one, listed or not). The positive columns of G come first,
%   and each half is padded with zero columns to the same width, so n is even
%   and at least 2: the signature the gen_* functions assume.
%
%   G is built from the eigen-decomposition of the displacement
%   D = T - F*T*F': eigenvalues with abs(lambda) <= TOL are dropped (default
%   TOL = N*eps*max(abs(lambda))). A matrix whose blocks are Toeplitz, zero or
%   the identity has a displacement of low rank, and gets a generator of few
%   columns.
%
%   [G, J, F] = GEN_FROM_MATRIX(T, STARTS, TOL) also returns J and F, so that
%   norm(T - F*T*F' - G*J*G') can be checked.
%
%   Block starts the gen_* functions use, for an input G of N rows:
%     gen_terms, gen_curv, gen_curv_alt, gen_quad (and _proper), m0 = floor(N/3):
%         [1, N-2*m0+1, N-m0+1]        (N = 3*m0: [1, m0+1, 2*m0+1])
%     gen_cross (and _proper), m0 = floor(N/4):
%         [1, N-3*m0+1, N-2*m0+1, N-m0+1]
%     gen_fastterms, m = floor(N/2):
%         [1, N-2*m+1, N-m+1]          (N = 2*m: [1, m+1])
%     gen_predict (and _proper), K rows in the first block:
%         [1, K+1, N]
%
%   Example:
%     T = toeplitz(0.8 .^ (0:5));      % one Toeplitz block
%     [G, J, F] = gen_from_matrix(T, 1);
%     size(G)                          % 6 2: a displacement of rank 2
%     norm(T - F*T*F' - G*J*G')        % of the order of eps
%
%   See also GEN_TERMS, GEN_PREDICT, CONTENTS.

if nargin < 2 || nargin > 3
  error('gen_from_matrix: usage: G = gen_from_matrix(T, STARTS [, TOL])');
end
if ~isnumeric(T) || ~isreal(T) || ndims(T) ~= 2 || size(T, 1) ~= size(T, 2)
  error('gen_from_matrix: T must be a real square matrix');
end
T = full(double(T));
N = size(T, 1);
if norm(T - T', 1) > 8 * N * eps * norm(T, 1)
  error('gen_from_matrix: T must be symmetric');
end
T = (T + T') / 2;
starts = double(starts(:));
if any(starts ~= round(starts)) || any(starts < 1) || any(starts > max(N, 1))
  error('gen_from_matrix: STARTS must be row numbers between 1 and %d', N);
end

shifted = true(N, 1);
shifted(1) = false;
shifted(starts) = false;
F = zeros(N);
rows = find(shifted);
F(sub2ind([N, N], rows, rows - 1)) = 1;

D = T - F * T * F';
D = (D + D') / 2;
[V, L] = eig(D);
lambda = diag(L);
if nargin < 3
  tol = N * eps * max([abs(lambda); 0]);
end
positive = find(lambda > tol);
negative = find(lambda < -tol);
width = max([numel(positive), numel(negative), 1]);

G = zeros(N, 2 * width);
G(:, 1:numel(positive)) = V(:, positive) * diag(sqrt(lambda(positive)));
G(:, width + (1:numel(negative))) = V(:, negative) * diag(sqrt(-lambda(negative)));
J = diag([ones(1, width), -ones(1, width)]);
end

%!function T = solve_displacement (G, J, F)
%!  ## T = D + F*T*F' has the one solution sum_k F^k*D*F'^k (F is nilpotent).
%!  D = G * J * G';
%!  T = zeros (rows (G));
%!  for k = 1:rows (G)
%!    T = D + F * T * F';
%!  endfor
%!endfunction

%!test
%! ## One Toeplitz block: rank-2 displacement, one column per half.
%! T = toeplitz (0.8 .^ (0:9));
%! [G, J, F] = gen_from_matrix (T, 1);
%! assert (size (G), [10, 2]);
%! assert (J, diag ([1, -1]));
%! assert (F, diag (ones (9, 1), -1));
%! assert (solve_displacement (G, J, F), T, 100 * 10 * eps * norm (T, 1));

%!test
%! ## Three blocks of a random symmetric matrix, with starts given 1-based,
%! ## unsorted and with row 1 left out; the shift is cut at rows 5 and 9.
%! rand ("seed", 7); randn ("seed", 7);
%! A = randn (12);
%! T = A + A';
%! [G, J, F] = gen_from_matrix (T, [9, 5]);
%! assert (diag (F, -1)', [1 1 1 0 1 1 1 0 1 1 1]);
%! n = columns (G);
%! assert (mod (n, 2), 0);
%! assert (J, diag ([ones(1, n/2), -ones(1, n/2)]));
%! assert (T - F*T*F', G*J*G', 100 * 12 * eps * norm (T, 1));
%! assert (solve_displacement (G, J, F), T, 1000 * 12 * eps * norm (T, 1));

%!test
%! ## Positive columns first, each half padded with zero columns.
%! T = diag ([1, 2, 3]);         # as three blocks: D = T, all positive
%! G = gen_from_matrix (T, [1, 2, 3]);
%! assert (size (G), [3, 6]);
%! assert (G(:, 4:6), zeros (3));
%! assert (G(:, 1:3) * G(:, 1:3)', T, 10 * eps);
%! G = gen_from_matrix (-T, [1, 2, 3]);
%! assert (G(:, 1:3), zeros (3));
%! assert (G(:, 4:6) * G(:, 4:6)', T, 10 * eps);

%!test
%! ## A zero displacement still gives two (zero) columns; tol drops small ones.
%! assert (gen_from_matrix (zeros (4), 1), zeros (4, 2));
%! T = toeplitz ([1, 0.5, 0, 0]) + 1e-9 * diag ([0, 1, 3, 6]);
%! assert (columns (gen_from_matrix (T, 1)) > 2);
%! assert (columns (gen_from_matrix (T, 1, 1e-6)), 2);

%!error <T must be symmetric> gen_from_matrix ([1 2; 3 4], 1)
%!error <T must be a real square matrix> gen_from_matrix (ones (2, 3), 1)
%!error <STARTS must be row numbers between 1 and 3> gen_from_matrix (eye (3), 4)
%!error <usage> gen_from_matrix (eye (3))
