## Tests of the gen_*_inputs helpers: every module called on a helper's
## inputs against dense algebra on the dense matrix of its block form (built
## here with toeplitz and eye), on several condition classes; the generators
## against gen_from_matrix; forecasts against the dense conditional mean and
## variance; help texts, examples, staging and bad input. Run with the stage
## folder (modules and helpers), this folder and octave/ on the path:
##   octave-cli -q -H --eval "exit (! test ('covariance_inputs_test'))"
##
## Tolerance: result i must lie within 10*N*eps*kappa*M_i of its dense value,
## with M_i and kappa from dense_reference (as in module_test).

## Autocovariance of ORDER lags of a condition class: the AR(2) classes of
## covariance_source, and AR(1) with phi = 0.999 (condition about 1e5 to 4e6
## for orders 30 to 400).
%!function acf = acf_of (kind, order)
%!  if (strncmp (kind, "ar1-", 4))
%!    phi = str2double (kind(5:end));
%!    acf = phi .^ (0:order-1)' / (1 - phi^2);
%!  else
%!    S = covariance_source (kind, order);
%!    acf = S(:, 1);
%!  endif
%!endfunction

## Every result of module NAME with NOUT results on ARGS.
%!function out = call_all (name, nout, args)
%!  out = cell (1, nout);
%!  [out{:}] = feval (name, args{:});
%!endfunction

## Each result against dense_reference's value for FAMILY and the dense T.
%!function check_dense (name, out, family, T, args, what)
%!  [values, magnitudes, kappa] = dense_reference (family, T, args);
%!  N = rows (T);
%!  for i = 1:numel (out)
%!    assert (numel (out{i}), numel (values{i}));
%!    err = abs (out{i}(:) - values{i}(:));
%!    tol = 10 * N * eps * kappa * magnitudes{i}(:);
%!    [ratio, where] = max (err ./ tol);
%!    assert (all (err <= tol), "%s, %s: result %d entry %d is %.17g, dense %.17g (%.3g tolerances)",
%!            name, what, i, where, out{i}(where), values{i}(where), ratio);
%!  endfor
%!endfunction

## The helper's generator stands for T, like gen_from_matrix's; the module
## gives the dense values on both.
%!function check_generator (name, nout, family, G, T, starts, args, what)
%!  assert (solve_displacement (G, starts), T, 10 * rows (T) * eps * norm (T, 1));
%!  check_dense (name, call_all (name, nout, [{G}, args]), family, T, args, what);
%!  G2 = gen_from_matrix (T, starts);
%!  check_dense (name, call_all (name, nout, [{G2}, args]), family, T, args, [what, ", gen_from_matrix"]);
%!endfunction

%!shared kinds
%! kinds = {"ar2-0.5", "ar2-0.9", "ar2-0.99", "ar1-0.999"};

%!test
%! ## gen_fastterms on [A, I; I, 0]: n = 2, odd and even m, v given or e_1.
%! randn ("state", 21);
%! for k = 1:numel (kinds)
%!   for m = [1, 4, 9, 30]
%!     acf = acf_of (kinds{k}, m);
%!     x = randn (m, 1);
%!     [G, v] = gen_fastterms_inputs (acf, x');
%!     assert (size (G), [2*m, 2]);
%!     assert (v, x);
%!     T = [toeplitz(acf), eye(m); eye(m), zeros(m)];
%!     check_generator ("gen_fastterms", 5, "fastterms", G, T, [1, m+1], {v},
%!                      sprintf ("%s, m = %d", kinds{k}, m));
%!   endfor
%! endfor
%! [~, v] = gen_fastterms_inputs ([2; 1; 0.5]);
%! assert (v, [1; 0; 0]);

%!test
%! ## gen_terms and gen_terms_proper on [A, B', I; B, 0, 0; I, 0, 0], B
%! ## symmetric (a derivative-like autocovariance) and not ({c, r}).
%! randn ("state", 22);
%! for name = {"gen_terms", "gen_terms_proper"}
%!   for k = 1:numel (kinds)
%!     for m = [1, 4, 9, 30]
%!       acf = acf_of (kinds{k}, m);
%!       db = acf_of ("ar2-0.9", 2*m);
%!       for B = {db(1:m) .* (0:m-1)', {db(m+1:2*m), db(m+1:-1:2)}}
%!         b = randn (m, 1);
%!         [G, bb] = gen_terms_inputs (acf, B{1}, b);
%!         assert (size (G), [3*m, 4 - 2 * (m == 1)]);   # m = 1: one pair holds all of T
%!         if (iscell (B{1}))
%!           Bm = toeplitz (B{1}{:});
%!         else
%!           Bm = toeplitz (B{1});
%!         endif
%!         I = eye (m);  O = zeros (m);
%!         T = [toeplitz(acf), Bm', I; Bm, O, O; I, O, O];
%!         check_generator (name{1}, 8, "terms", G, T, [1, m+1, 2*m+1], {bb},
%!                          sprintf ("%s, m = %d, B %s", kinds{k}, m, class (B{1})));
%!       endfor
%!     endfor
%!   endfor
%! endfor

%!test
%! ## The curvature functions on the same layout: gen_curv and gen_curv_proper
%! ## for m >= 3, gen_curv_alt for every m.
%! randn ("state", 23);
%! for name = {"gen_curv", "gen_curv_proper", "gen_curv_alt"}
%!   for k = 1:numel (kinds)
%!     for m = [1, 2, 3, 8, 30]
%!       if (m < 3 && ! strcmp (name{1}, "gen_curv_alt"))
%!         continue;
%!       endif
%!       S = toeplitz (acf_of (kinds{k}, 2*m));
%!       A = S(1:m, 1:m);  B = S(m+1:2*m, 1:m);
%!       v = randn (m, 1);
%!       [G, vv] = gen_curv_inputs (A(:, 1), {B(:, 1), B(1, :)}, v);
%!       I = eye (m);  O = zeros (m);
%!       T = [A, B', I; B, O, O; I, O, O];
%!       check_generator (name{1}, 2, "curv", G, T, [1, m+1, 2*m+1], {vv},
%!                        sprintf ("%s, m = %d", kinds{k}, m));
%!     endfor
%!   endfor
%! endfor

%!test
%! ## gen_quad(_proper) on two windows, gen_cross(_proper) on three; m from
%! ## numel(y), or from numel(acf) without y.
%! randn ("state", 24);
%! for k = 1:numel (kinds)
%!   for m = [1, 4, 9, 30]
%!     I = eye (m);  O = zeros (m);
%!     acf = acf_of (kinds{k}, 3*m + 2);         # longer than needed
%!     y = randn (m, 1);
%!     [G, yy] = gen_quad_inputs (acf, y);
%!     assert (rows (G), 3*m);
%!     assert (m == 1 || columns (G) == 4);
%!     S = toeplitz (acf(1:2*m));
%!     T = [S, [O; I]; O, I, O];
%!     for name = {"gen_quad", "gen_quad_proper"}
%!       check_generator (name{1}, 2, "quad", G, T, [1, m+1, 2*m+1], {yy},
%!                        sprintf ("%s, m = %d", kinds{k}, m));
%!     endfor
%!     z = 0.5 + rand ();
%!     [G, yy, zz] = gen_cross_inputs (acf, y, z);
%!     assert (rows (G), 4*m);
%!     assert (m == 1 || columns (G) == 6);   # m = 1: every row starts a block
%!     S = toeplitz (acf(1:3*m));
%!     T = [S, [O; I; O]; O, I, O, O];
%!     for name = {"gen_cross", "gen_cross_proper"}
%!       check_generator (name{1}, 3, "cross", G, T, [1, m+1, 2*m+1, 3*m+1], {yy, zz},
%!                        sprintf ("%s, m = %d", kinds{k}, m));
%!     endfor
%!   endfor
%! endfor
%! [G, y] = gen_quad_inputs (acf_of ("ar2-0.5", 7));
%! assert ({rows(G), y}, {9, [1; 0; 0]});
%! [G, y, z] = gen_cross_inputs (acf_of ("ar2-0.5", 7));
%! assert ({rows(G), y, z}, {8, [1; 0], 1});

%!test
%! ## Forecasts: -r1 is the dense conditional mean S21*(S11\y) and acf(1) - r2
%! ## the conditional variance acf(1) - diag(S21*(S11\S12)), for both modules.
%! randn ("state", 25);
%! for k = 1:numel (kinds)
%!   for KH = [1, 1; 1, 4; 6, 1; 20, 7; 60, 15]'
%!     K = KH(1);  h = KH(2);
%!     acf = acf_of (kinds{k}, K + h + 3);
%!     y = randn (K, 1);
%!     [G, rows_in] = gen_predict_inputs (acf, y, h);
%!     assert (size (rows_in), [K, 0]);
%!     assert (size (G), [K + h + 1, 6 - 2 * (K == 1)]);
%!     S = toeplitz (acf(1:K+h));
%!     T = [S, [y; zeros(h, 1)]; y', zeros(1, h + 1)];
%!     what = sprintf ("%s, K = %d, h = %d", kinds{k}, K, h);
%!     for name = {"gen_predict", "gen_predict_proper"}
%!       check_generator (name{1}, 2, "predict", G, T, [1, K+1, K+h+1], {rows_in}, what);
%!       [r1, r2] = feval (name{1}, G, rows_in);
%!       a = 1:K;  f = K+1:K+h;
%!       mean = S(f, a) * (S(a, a) \ y);
%!       variance = acf(1) - diag (S(f, a) * (S(a, a) \ S(a, f)));
%!       tol = 10 * (K + h + 1) * eps * cond (S(a, a));
%!       scale = abs (S(f, a)) * abs (inv (S(a, a)));
%!       assert (-r1, mean, tol * scale * abs (y));
%!       assert (acf(1) - r2, variance, tol * diag (scale * abs (S(a, f))));
%!       assert (all (acf(1) - r2 > 0));
%!     endfor
%!   endfor
%! endfor

%!test
%! ## Ill-conditioned AR(1) (variance 1/(1-phi^2), condition up to 8e8 at
%! ## m = 400) with B = dA/dphi, 'balanced': the results against the exact
%! ## values of its tridiagonal inverse (no dense solve), within N*eps*kappa
%! ## times each result's magnitude, a tenth of module_test's bound. Measured:
%! ## at most 2e-4 of it for gen_fastterms, 0.2 for gen_terms(_proper); with B
%! ## unbalanced gen_terms reaches 1.5 and its R1 is 1e5 times worse.
%! m = 400;
%! randn ("state", 26);
%! for phi = [0.9, 0.999, 0.99999, 0.999999]
%!   acf = phi .^ (0:m-1)' / (1 - phi^2);
%!   dacf = (0:m-1)' .* phi .^ [0, 0:m-2]' / (1 - phi^2) + 2 * phi * acf / (1 - phi^2);
%!   x = randn (m, 1);
%!   d = [1; (1 + phi^2) * ones(m - 2, 1); 1];      # inv(A) = tridiag(-phi, d, -phi)
%!   Ainv_x = d .* x - phi * ([x(2:end); 0] + [0; x(1:end-1)]);
%!   exact = struct ("logdet", -log1p (-phi^2), "quad", -x' * Ainv_x, "trace", -sum (d), ...
%!                   "solve", -Ainv_x, "trAB", -(dacf(1) * sum (d) - 2 * (m - 1) * phi * dacf(2)));
%!   size_trAB = dacf(1) * sum (d) + 2 * (m - 1) * phi * abs (dacf(2));
%!   kappa = cond (toeplitz (acf));
%!   [G, v] = gen_fastterms_inputs (acf, x);
%!   [r1, r2, r3, ~, r5] = gen_fastterms (G, v);
%!   tol = 2*m * eps * kappa;
%!   assert (r1, exact.logdet, tol * m);
%!   assert (r2, exact.quad, tol * abs (exact.quad));
%!   assert (r3, exact.trace, tol * abs (exact.trace));
%!   assert (r5, exact.solve, tol * norm (exact.solve, Inf));
%!   [G, b, scale] = gen_terms_inputs (acf, dacf, x, "balanced");
%!   assert (scale, 2 ^ round (log2 (acf(1) / max (abs (dacf)))));
%!   tol = 3*m * eps * kappa;
%!   for name = {"gen_terms", "gen_terms_proper"}
%!     out = cell (1, 8);
%!     [out{:}] = feval (name{1}, G, b);
%!     assert (out{1} / scale, exact.trAB, tol * size_trAB);
%!     assert (out{4}, exact.solve, tol * norm (exact.solve, Inf));
%!     assert (out{5}, exact.logdet, tol * m);
%!     assert (out{6}, exact.trace, tol * abs (exact.trace));
%!     assert (out{7}, exact.quad, tol * abs (exact.quad));
%!   endfor
%!   [G, v, scale] = gen_curv_inputs (acf, dacf, x, "balanced");
%!   assert (gen_curv_alt (G, v) / scale, exact.trAB, tol * size_trAB);
%! endfor
%! ## Without the option, scale = 1 and the generator is that of B itself.
%! [G, ~, scale] = gen_terms_inputs (acf, dacf);
%! assert (scale, 1);
%! assert (G, gen_terms_inputs (acf, dacf), 0);

## The blocks of toeplitz(acf) cut into windows of SIZES, dense-free, in the
## forms gen_from_blocks takes (lower triangle).
%!function blocks = stationary (acf, sizes)
%!  first = [0, cumsum(sizes)];
%!  b = numel (sizes);
%!  blocks = cell (b);
%!  for i = 1:b
%!    blocks{i, i} = acf(1:sizes(i));
%!    for j = 1:i-1
%!      S = toeplitz (acf(1:first(end)));
%!      X = S(first(i)+1:first(i+1), first(j)+1:first(j+1));
%!      blocks{i, j} = {X(:, 1), X(1, :)'};
%!    endfor
%!  endfor
%!endfunction

%!test
%! ## Each helper writes its layout's pairs down in closed form: the generator
%! ## is the one gen_from_blocks builds from the same blocks, bit for bit, also
%! ## in the degenerate cases (one-row blocks, white noise, zero tails) where
%! ## the helper leaves the folding to gen_from_blocks.
%! a = [3; -1; 0.5; 0.25; -0.125; 0.1; 0.05; 0.02; 0.01];
%! white = [2; 0; 0; 0; 0; 0; 0; 0; 0];
%! y = [0.3; -1; 2];
%! cases = { ...
%!   @() gen_fastterms_inputs (a(1:5)),             {a(1:5), []; "I", 0},  [5, 5];
%!   @() gen_fastterms_inputs (a(1)),               {a(1), []; "I", 0},    [1, 1];
%!   @() gen_fastterms_inputs (white(1:4)),         {white(1:4), []; "I", 0},  [4, 4];
%!   @() gen_terms_inputs (a(1:4), a(5:8)),         {a(1:4), [], []; a(5:8), 0, []; "I", 0, 0},  [4, 4, 4];
%!   @() gen_terms_inputs (a(1:4), {a(5:8), a([5, 2, 3, 1])}),  {a(1:4), [], []; {a(5:8), a([5, 2, 3, 1])}, 0, []; "I", 0, 0},  [4, 4, 4];
%!   @() gen_curv_inputs (a(1:3), {a(4:6), [a(4); 0; 0]}),  {a(1:3), [], []; {a(4:6), [a(4); 0; 0]}, 0, []; "I", 0, 0},  [3, 3, 3];
%!   @() gen_terms_inputs (a(1), a(2)),             {a(1), [], []; a(2), 0, []; "I", 0, 0},  [1, 1, 1];
%!   @() gen_quad_inputs (a(1:8)),                  [stationary(a, [4, 4]), {[]; []}; {0, "I", 0}],  [4, 4, 4];
%!   @() gen_quad_inputs (white(1:6)),              [stationary(white, [3, 3]), {[]; []}; {0, "I", 0}],  [3, 3, 3];
%!   @() gen_cross_inputs (a(1:9)),                 [stationary(a, [3, 3, 3]), {[]; []; []}; {0, "I", 0, 0}],  [3, 3, 3, 3];
%!   @() gen_cross_inputs (a(1:3)),                 [stationary(a, [1, 1, 1]), {[]; []; []}; {0, "I", 0, 0}],  [1, 1, 1, 1];
%!   @() gen_predict_inputs (a, y, 4),              [stationary(a, [3, 4]), {[]; []}; {{y(1), y}, 0, 0}],  [3, 4, 1];
%!   @() gen_predict_inputs (a, y(1), 2),           [stationary(a, [1, 2]), {[]; []}; {y(1), 0, 0}],  [1, 2, 1];
%!   @() gen_predict_inputs (a, [y(1); 0; 0], 1),   [stationary(a, [3, 1]), {[]; []}; {{y(1), [y(1); 0; 0]}, 0, 0}],  [3, 1, 1]};
%! for k = 1:rows (cases)
%!   [helper, blocks, sizes] = cases{k, :};
%!   assert (helper (), gen_from_blocks (blocks, sizes), 0);
%! endfor

%!test
%! ## Help of every covariance helper: what it builds, inputs, outputs, errors
%! ## and an example that runs as written; each one is staged and listed in
%! ## Contents.m.
%! source = fullfile (fileparts (which ("covariance_inputs_test")), "..", "..", "covariance");
%! stage = getenv ("MEXSCHUR_OCTAVE_STAGE_DIR");
%! files = dir (fullfile (source, "*.m"));
%! names = regexprep ({files.name}, '\.m$', "");
%! assert (numel (names) >= 7);
%! listing = "";
%! if (! isempty (stage))
%!   listing = evalc ("help (stage)");
%! endif
%! for k = 1:numel (names)
%!   name = names{k};
%!   text = get_help_text (name);
%!   assert (strncmp (strtrim (text), upper (name), numel (name)), name);
%!   for part = {"Inputs", "Outputs", "Errors", "Example"}
%!     if (strcmp (name, "gen_from_blocks") && ! strcmp (part{1}, "Example") && ! strcmp (part{1}, "Errors"))
%!       continue;   # its inputs are described in prose
%!     endif
%!     assert (! isempty (strfind (text, part{1})), "help %s lacks '%s'", name, part{1});
%!   endfor
%!   lines = strsplit (text, "\n");
%!   first = find (strncmp (strtrim (lines), "Example", 7), 1);
%!   last = find (strncmp (strtrim (lines), "See also", 8), 1);
%!   evalc (strjoin (lines(first+1:last-1), "\n"));
%!   if (! isempty (stage))
%!     assert (isfile (fullfile (stage, [name, ".m"])), "%s is not staged", name);
%!     assert (! isempty (regexp (listing, ['^\s*', name, '\s+- \S'], "lineanchors", "once")),
%!             "Contents.m lacks a line for %s", name);
%!   endif
%! endfor

## Bad input: each helper names the argument and the fault.
%!error <usage> gen_fastterms_inputs ()
%!error <acf must be a real, full, non-empty numeric vector> gen_fastterms_inputs ([])
%!error <acf must be a real, full, non-empty numeric vector> gen_fastterms_inputs ("abc")
%!error <acf must be a real, full, non-empty numeric vector> gen_fastterms_inputs ([1, 2; 3, 4])
%!error <acf must be a real, full, non-empty numeric vector> gen_fastterms_inputs ([1; 1i])
%!error <acf must not contain NaN or Inf> gen_fastterms_inputs ([1; NaN])
%!error <acf\(1\) is a variance and must be positive> gen_fastterms_inputs ([0; 1])
%!error <v must have 2 values, not 3> gen_fastterms_inputs ([1; 0.5], [1; 2; 3])
%!error <v must not contain NaN or Inf> gen_fastterms_inputs ([1; 0.5], [1; Inf])
%!error <usage> gen_terms_inputs ([1; 0.5])
%!error <B must have 2 values, not 3> gen_terms_inputs ([1; 0.5], [1; 2; 3])
%!error <B as a cell must be \{c, r\}> gen_terms_inputs ([1; 0.5], {[1; 2]})
%!error <B\{2\} \(first row of B\) must have 2 values> gen_terms_inputs ([1; 0.5], {[1; 2], 1})
%!error <B\{1\}\(1\) and B\{2\}\(1\) are both B\(1,1\)> gen_terms_inputs ([1; 0.5], {[1; 2], [3; 2]})
%!error <the vector must have 2 values> gen_terms_inputs ([1; 0.5], [1; 2], 1)
%!error <the only option is 'balanced'> gen_terms_inputs ([1; 0.5], [1; 2], [], "scaled")
%!error <acfA\(1\) is a variance> gen_curv_inputs ([-1; 0.5], [1; 2])
%!error <B must not contain NaN or Inf> gen_curv_inputs ([1; 0.5], [1; NaN])
%!error <acf needs at least 4 values \(lags 0 .. 3\), not 3> gen_quad_inputs ([1; 0.5; 0.2], [1; 1])
%!error <acf needs at least 2 values for windows of one value> gen_quad_inputs (1)
%!error <y must be a real, full, non-empty numeric vector> gen_quad_inputs ([1; 0.5], {1})
%!error <acf needs at least 6 values> gen_cross_inputs ([1; 0.5; 0.2], [1; 1])
%!error <z must be a real, finite, non-zero scalar> gen_cross_inputs ([1; 0.5; 0.2], 1, 0)
%!error <z must be a real, finite, non-zero scalar> gen_cross_inputs ([1; 0.5; 0.2], 1, [1, 2])
%!error <usage> gen_predict_inputs ([1; 0.5], 1)
%!error <h must be a positive integer> gen_predict_inputs ([1; 0.5], 1, 0)
%!error <h must be a positive integer> gen_predict_inputs ([1; 0.5], 1, 1.5)
%!error <acf needs at least 4 values \(lags 0 .. 3\), not 3> gen_predict_inputs ([1; 0.5; 0.2], [1; 2], 2)
%!error <y must not contain NaN or Inf> gen_predict_inputs ([1; 0.5; 0.2], [1; NaN], 1)

## The generator sizes the help gives: 3m-by-4 for the three-block layout,
## 3-by-2 at m = 1 (two columns exactly zero, dropped), both with a
## symmetric B and with B = toeplitz(c, r).
%!test
%! for name = {"gen_terms_inputs", "gen_curv_inputs"}
%!   text = help (name{1});
%!   assert (! isempty (strfind (text, "3-by-2")), [name{1}, ": help says nothing of m = 1"]);
%!   for B = {0.5, {0.5, 0.5}}
%!     assert (size (feval (name{1}, 2, B{1}, 1)), [3, 2]);
%!   endfor
%!   for B = {[0.5; 0.2], {[0.5; 0.2], [0.5; 0.3]}}
%!     assert (size (feval (name{1}, [2; 1], B{1}, [1; 1])), [6, 4]);
%!   endfor
%! endfor
