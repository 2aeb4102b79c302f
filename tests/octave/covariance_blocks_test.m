## Tests of gen_from_blocks: the generator it builds from blocks stands for
## exactly the block matrix asked for, on every function's layout, with the
## fewest columns, and each block comes back to the rounding of its own scale.
## Run with covariance/ (or the stage folder), this folder and octave/ on the
## path:  octave-cli -q -H --eval "exit (! test ('covariance_blocks_test'))"
##
## Tolerances. The generator is exact except one rounding per column in the
## start rows (s +- w(s)/(2s)), so the matrix rebuilt from it by the pairwise
## displacement below differs from T, block by block, by at most a few eps
## times that block's largest entry: 8*eps*max(abs(block)) is asserted, and
## zero blocks must come back exactly zero. Rebuilt with the plain G*J*G'
## (solve_displacement), the error is bounded by 10*N*eps*norm(T, 1).

## Block orders of the layout of FAMILY for N rows (K: rows of the first
## block of the prediction layout).
%!function sizes = layout_of (family, N, K)
%!  switch (family)
%!    case {"terms", "curv", "quad"}
%!      m0 = fix (N / 3);  sizes = [N - 2*m0, m0, m0];
%!    case "cross"
%!      m0 = fix (N / 4);  sizes = [N - 3*m0, m0, m0, m0];
%!    case "fastterms"
%!      m = fix (N / 2);
%!      if (mod (N, 2) == 0)
%!        sizes = [m, m];
%!      else
%!        sizes = [1, m, m];
%!      endif
%!    case "predict"
%!      sizes = [K, N - K - 1, 1];
%!  endswitch
%!endfunction

## Random blocks after PATTERN (b-by-b cell, lower triangle: "T" Toeplitz,
## "I" identity, "0" zero, "S" ones on the subdiagonal, "L" Toeplitz plus a
## rank-2 part given by its displacement), each block times SCALES(i, j);
## the dense T they stand for, built independently with toeplitz and eye.
%!function [blocks, T] = random_blocks (pattern, sizes, scales)
%!  b = numel (sizes);
%!  first = [0, cumsum(sizes)];
%!  blocks = cell (b);
%!  T = zeros (first(end));
%!  for i = 1:b
%!    for j = 1:i
%!      mi = sizes(i);  mj = sizes(j);  s = scales(i, j);
%!      c = s * randn (mi, 1);  r = s * randn (mj, 1);  r(1) = c(1);
%!      if (i == j)
%!        c(1) = s * (2 + abs (c(1)));  r = c;
%!      endif
%!      switch (pattern{i, j})
%!        case "T"
%!          X = toeplitz (c, r);
%!          if (i == j)  blocks{i, j} = c;  else  blocks{i, j} = {c, r};  endif
%!        case "I"
%!          X = eye (mi, mj);  blocks{i, j} = "I";
%!        case "0"
%!          X = zeros (mi, mj);  blocks{i, j} = 0;
%!        case "S"
%!          X = diag (ones (min (mi - 1, mj), 1), -1)(1:mi, 1:mj);
%!          blocks{i, j} = {[0; 1; zeros(mi - 2, 1)], zeros(mj, 1)};
%!        case "L"
%!          U = s * randn (mi, 2) / 4;
%!          if (i == j)
%!            X = toeplitz (c) + U * U';
%!            blocks{i, j} = struct ("toeplitz", c, "G", [U, [0, 0; U(1:end-1, :)]]);
%!          else
%!            V = randn (mj, 2);
%!            X = toeplitz (c, r) + U * V';
%!            blocks{i, j} = struct ("toeplitz", {{c, r}}, ...
%!                                   "X", [U, [0, 0; U(1:end-1, :)]], ...
%!                                   "Y", [V, -[0, 0; V(1:end-1, :)]]);
%!          endif
%!      endswitch
%!      T(first(i)+1:first(i+1), first(j)+1:first(j+1)) = X;
%!      T(first(j)+1:first(j+1), first(i)+1:first(i+1)) = X';
%!    endfor
%!  endfor
%!endfunction

## The displacement G*J*G' summed pair by pair: column l with column h+l
## (h = floor(n/2)) first, as gen_from_blocks pairs them. Rows outside the
## block starts carry +-w/(2s) in the two columns of a pair, so their
## products cancel exactly and only the rounding of G itself remains.
%!function D = pairwise_displacement (G)
%!  [N, n] = size (G);
%!  h = fix (n / 2);
%!  D = zeros (N);
%!  for l = 1:h
%!    D += G(:, l) * G(:, l)' - G(:, h + l) * G(:, h + l)';
%!  endfor
%!  for l = 2*h+1:n
%!    D -= G(:, l) * G(:, l)';
%!  endfor
%!endfunction

## Layouts of every function, N not a multiple of the block count, with the
## expected column count n: one pair per block column with data outside its
## start row.
%!shared layouts
%! layouts = { ...
%!   "terms",     {"T", "", ""; "T", "T", ""; "I", "0", "0"},    [9, 10, 11, 13],  4;
%!   "quad",      {"T", "", ""; "T", "T", ""; "0", "I", "0"},    [9, 10, 14],      4;
%!   "cross",     {"T", "", "", ""; "T", "T", "", ""; "T", "T", "T", ""; "0", "I", "0", "0"}, ...
%!                                                               [12, 13, 15, 18], 6;
%!   "fastterms", {"T", ""; "I", "0"},                           [2, 8, 12],       2;
%!   "fastterms", {"T", "", ""; "T", "T", ""; "I", "S", "0"},    [9, 13],          4;
%!   "predict",   {"T", "", ""; "T", "T", ""; "T", "0", "0"},    [7, 12],          6};

%!test
%! ## Exactly the matrix asked for, on every layout; never more columns than
%! ## gen_from_matrix needs for the same T, and both rebuild T.
%! randn ("state", 11);
%! for k = 1:rows (layouts)
%!   [family, pattern, Ns, n] = layouts{k, :};
%!   for N = Ns
%!     sizes = layout_of (family, N, fix (N / 2));
%!     [blocks, T] = random_blocks (pattern, sizes, ones (numel (sizes)));
%!     G = gen_from_blocks (blocks, sizes);
%!     starts = cumsum ([1, sizes(1:end-1)]);
%!     what = sprintf ("%s, N = %d", family, N);
%!     assert (isequal (size (G), [N, n]), "%s: G is %d-by-%d", what, rows (G), columns (G));
%!     tol = 10 * N * eps * norm (T, 1);
%!     assert (solve_displacement (G, starts), T, tol);
%!     G2 = gen_from_matrix (T, starts);
%!     assert (columns (G) <= columns (G2), "%s: %d columns, gen_from_matrix %d", what, ...
%!             columns (G), columns (G2));
%!     assert (solve_displacement (G2, starts), T, 10 * tol);
%!   endfor
%! endfor

%!test
%! ## Blocks of very different scales (1e-8 and 1e6): each block comes back to
%! ## the rounding of its own largest entry, zero blocks exactly.
%! randn ("state", 12);
%! for k = 1:rows (layouts)
%!   [family, pattern, Ns] = layouts{k, :};
%!   N = Ns(end);
%!   sizes = layout_of (family, N, fix (N / 2));
%!   b = numel (sizes);
%!   for flip = [1, -1]
%!     scales = 10 .^ (flip * (6 * (1 - eye (b)) - 8 * eye (b)));   # 1e-8 on the diagonal, 1e6 off it
%!     [blocks, T] = random_blocks (pattern, sizes, scales);
%!     G = gen_from_blocks (blocks, sizes);
%!     starts = cumsum ([1, sizes(1:end-1)]);
%!     R = solve_displacement (G, starts, pairwise_displacement (G));
%!     first = [0, cumsum(sizes)];
%!     for i = 1:b
%!       for j = 1:b
%!         rows_i = first(i)+1:first(i+1);  cols_j = first(j)+1:first(j+1);
%!         X = T(rows_i, cols_j);
%!         err = max (max (abs (R(rows_i, cols_j) - X)));
%!         assert (err <= 8 * eps * max (abs (X(:))), ...
%!                 "%s, scales %g: block (%d,%d) off by %.3g of its scale %.3g", ...
%!                 family, scales(1), i, j, err / max (abs (X(:))), max (abs (X(:))));
%!       endfor
%!     endfor
%!   endfor
%! endfor

%!test
%! ## Toeplitz + low rank, on the diagonal (.G) and off it (.X, .Y): the
%! ## matrix rebuilt, and gen_fastterms and gen_terms on it against dense
%! ## algebra (tolerance 10*N*eps*cond as in module_test).
%! randn ("state", 13);
%! m = 7;
%! [blocks, T] = random_blocks ({"L", ""; "I", "0"}, [m, m], ones (2));
%! G = gen_from_blocks (blocks, [m, m]);
%! assert (columns (G), 6);
%! assert (solve_displacement (G, [1, m+1]), T, 10 * 2*m * eps * norm (T, 1));
%! A = T(1:m, 1:m);
%! if (min (eig (A)) > 0)
%!   v = randn (m, 1);
%!   [r1, r2, r3] = gen_fastterms (G, v);
%!   tol = 10 * 2*m * eps * cond (A);
%!   assert (r1, log (det (A)), tol * m);
%!   assert (r2, -v' * (A \ v), tol * abs (v)' * abs (inv (A)) * abs (v));
%!   assert (r3, -trace (inv (A)), tol * trace (abs (inv (A))));
%! endif
%! [blocks, T] = random_blocks ({"T", "", ""; "L", "0", ""; "I", "0", "0"}, [m, m, m], ones (3));
%! blocks{1, 1} = [4 * m; blocks{1, 1}(2:end)];    # diagonally dominant A
%! T(1:m, 1:m) = toeplitz (blocks{1, 1});
%! G = gen_from_blocks (blocks, [m, m, m]);
%! assert (solve_displacement (G, [1, m+1, 2*m+1]), T, 10 * 3*m * eps * norm (T, 1));
%! b = randn (m, 1);
%! [r1, ~, r3] = gen_terms (G, b);
%! A = T(1:m, 1:m);  B = T(m+1:2*m, 1:m);
%! tol = 10 * 3*m * eps * cond (A);
%! assert (r1, -trace (A \ B), tol * sum (sum (abs (inv (A)) .* (abs (B') + max (abs (T(:)))))));
%! assert (r3, -B * (A \ b), tol * (abs (B) + max (abs (T(:)))) * abs (inv (A)) * abs (b));

%!test
%! ## Unbalanced inertia: the smaller half is padded with zero columns, and
%! ## n may be odd (floor(n/2) positive columns, the rest negative).
%! m = 4;  a = 0.5 .^ (0:m-1)';
%! cases = { ...
%!   {a, []; 0, -2 * [1; 0; 0; 0]},  [m, m],   [toeplitz(a), zeros(m); zeros(m), -2*eye(m)], 3;
%!   {"I", [], []; 0, "I", []; 0, 0, "I"},  [2, 3, 2],  eye(7),  6;
%!   {1, []; 0.25, 1},  [1, 1],  [1, 0.25; 0.25, 1],  4;
%!   {[], []; 0, []},  [3, 2],  zeros(5),  2};
%! for k = 1:rows (cases)
%!   [blocks, sizes, T, n] = cases{k, :};
%!   G = gen_from_blocks (blocks, sizes);
%!   assert (columns (G), n);
%!   starts = cumsum ([1, sizes(1:end-1)]);
%!   assert (solve_displacement (G, starts, pairwise_displacement (G)), T, 4 * eps);
%! endfor
%! assert (gen_from_blocks ({[], []; 0, []}, [3, 2]), zeros (5, 2));

%!test
%! ## The exact form of [A, I; I, 0] for A Toeplitz: w = (a0/2, a1, .., 1, 0, ..)
%! ## scaled by the power of two s nearest sqrt(a0)/2.
%! for a0 = [1, 3e-8, 7e6]
%!   a = a0 * [1; 0.5; -0.25; 0.125];
%!   G = gen_from_blocks ({a, []; "I", 0}, [4, 4]);
%!   s = 2 ^ round (log2 (a0 / 4) / 2);
%!   w = [a0/2; a(2:4); 1; 0; 0; 0];
%!   e = [1; zeros(7, 1)];
%!   assert (G, [s*e + w/(2*s), s*e - w/(2*s)]);
%! endfor

## Bad input: each refused with a message naming the fault.
%!error <usage> gen_from_blocks ({1})
%!error <SIZES must be a vector of positive integers> gen_from_blocks ({1}, 0)
%!error <SIZES must be a vector of positive integers> gen_from_blocks ({1}, 1.5)
%!error <BLOCKS must be a 2-by-2 cell array> gen_from_blocks ({1}, [1, 1])
%!error <BLOCKS must be a 2-by-2 cell array> gen_from_blocks ([1, 2], [1, 1])
%!error <block \(1,2\) is above the diagonal> gen_from_blocks ({1, 2; 3, 4}, [1, 1])
%!error <block \(1,1\) is 2-by-2: a vector c> gen_from_blocks ({[1; 2; 3]}, 2)
%!error <block \(2,1\) is 2-by-3: c needs 2 values and r 3> gen_from_blocks ({[1; 0; 0], []; {[1; 2], [1; 2]}, [1; 0]}, [3, 2])
%!error <c\(1\) and r\(1\) are the same entry> gen_from_blocks ({[1; 0], []; {[1; 2], [3; 2]}, [1; 0]}, [2, 2])
%!error <block \(1,1\) is a diagonal block and must be symmetric> gen_from_blocks ({{[1; 2], [1; 3]}}, 2)
%!error <block \(1,1\) must not contain NaN or Inf> gen_from_blocks ({[1; NaN]}, 2)
%!error <block \(2,1\): r must not contain NaN or Inf> gen_from_blocks ({1, []; {1, [1, Inf]}, [1; 0]}, [1, 2])
%!error <block \(1,1\) must be a real, non-empty, full vector> gen_from_blocks ({[1; 1i]}, 2)
%!error <block \(1,1\) must be \[\], 0, 'I', a vector, \{c, r\} or a struct, not a function_handle> gen_from_blocks ({@sin}, 1)
%!error <the only text form is 'I'> gen_from_blocks ({"eye"}, 1)
%!error <unknown field 'U'> gen_from_blocks ({struct("U", 1)}, 1)
%!error <G must have 2 rows> gen_from_blocks ({struct("G", ones (3, 2))}, 2)
%!error <block \(1,1\) is on the diagonal: give its displacement as .G> gen_from_blocks ({struct("X", 1, "Y", 1)}, 1)
%!error <block \(2,1\) is off the diagonal> gen_from_blocks ({1, []; struct("G", 1), 1}, [1, 1])
%!error <X must be 1-by-k and Y 2-by-k> gen_from_blocks ({[1; 0], []; struct("X", ones (1, 1), "Y", ones (2, 2)), 1}, [2, 1])
%!error <G must not contain NaN or Inf> gen_from_blocks ({struct("G", [1, NaN])}, 1)
