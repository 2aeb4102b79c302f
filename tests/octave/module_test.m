## Tests of one module called from GNU Octave, against Octave's own dense
## linear algebra. The module is named by the environment variable
## MEXSCHUR_MODULE; random cases are seeded by MEXSCHUR_SEED (default 5,
## printed). Run with the modules, this folder and octave/ on the path:
##   MEXSCHUR_MODULE=gen_terms octave-cli -q -H --eval "exit (! test ('module_test'))"
##
## Tolerance of the numerical checks: result i of a call on a matrix of order
## N must lie within 10*N*eps*kappa*M_i of its dense value (M_i and kappa from
## dense_reference: the result's formula over absolute values, and the
## condition number of the eliminated part). Observed errors stay below
## 1*N*eps*kappa*M_i on every condition class; a wrong index, sign or block
## gives errors of order 1/(N*eps*kappa) times that bound.

%!shared name, info, seed
%! name = getenv ("MEXSCHUR_MODULE");
%! info = module_info (name);
%! seed = 5;
%! if (! isempty (getenv ("MEXSCHUR_SEED")))
%!   seed = str2double (getenv ("MEXSCHUR_SEED"));
%! endif
%! printf ("%s: MEXSCHUR_SEED=%d\n", name, seed);

## The message of the error that a call raises, or "" when it succeeds.
%!function message = error_of (name, nout, args)
%!  message = "";
%!  try
%!    out = cell (1, nout);
%!    if (nout == 0)
%!      feval (name, args{:});
%!    else
%!      [out{:}] = feval (name, args{:});
%!    endif
%!  catch err
%!    message = err.message;
%!  end_try_catch
%!endfunction

## Every result of a call with all results asked for.
%!function out = call_all (info, G, args)
%!  out = cell (1, info.results);
%!  [out{:}] = feval (info.name, G, args{:});
%!endfunction

## Inputs of a valid call on a generator of N rows and n columns.
%!function [G, args] = valid_inputs (info, N, n)
%!  G = randn (N, n);
%!  switch (info.family)
%!    case "predict"
%!      args = {zeros(fix(N / 2), 1)};
%!    case "cross"
%!      args = {randn(N, 1), 0.75};
%!    otherwise
%!      args = {randn(N, 1)};
%!  endswitch
%!endfunction

## Compares every result with its dense value; names the first one off.
%!function check_against_dense (info, out, values, magnitudes, kappa, N, what)
%!  for i = 1:info.results
%!    assert (size (out{i}), [numel(values{i}), 1]);
%!    err = abs (out{i}(:) - values{i}(:));
%!    tol = 10 * N * eps * kappa * magnitudes{i}(:);
%!    [ratio, where] = max (err ./ tol);
%!    assert (all (err <= tol), ...
%!            "%s, %s: result %d entry %d is %.17g, dense %.17g (error %.3g tolerances)",
%!            info.name, what, i, where, out{i}(where), values{i}(where), ratio);
%!  endfor
%!endfunction

%!test
%! ## Octave runs the .mex, and help finds the help file beside it.
%! assert (regexp (which (name), '\.mex$') > 0);
%! [text, format] = get_help_text (name);
%! assert (format, "plain text");
%! assert (strncmp (strtrim (text), upper (name), numel (name)));
%! expected = {"Inputs:", "Errors", "Too many  output arguments", "Example"};
%! if (info.inputs == 3)
%!   expected{end+1} = "Three inputs required.";
%! else
%!   expected{end+1} = "Two inputs required.";
%! endif
%! for k = 1:numel (expected)
%!   assert (! isempty (strfind (text, expected{k})), "help %s lacks '%s'", name, expected{k});
%! endfor
%! ## help gen_terms prints that text.
%! shown = evalc (sprintf ("help %s", name));
%! assert (! isempty (strfind (shown, strtrim (strtok (text, "\n")))));

%!test
%! ## The example in the help runs as written.
%! text = get_help_text (name);
%! lines = strsplit (text, "\n");
%! first = find (strncmp (strtrim (lines), "Example", 7), 1);
%! last = find (strncmp (strtrim (lines), "See also", 8), 1);
%! assert (! isempty (first) && ! isempty (last) && last > first + 1);
%! code = strjoin (lines(first+1:last-1), "\n");
%! evalc (code);

%!test
%! ## Wrong input counts: the input message, also when too many results are
%! ## asked for at the same time; it is what Octave prints after "error: ".
%! if (info.inputs == 3)
%!   expected = [name, ": Three inputs required."];
%! else
%!   expected = [name, ": Two inputs required."];
%! endif
%! for count = setdiff (0:4, info.inputs)
%!   args = num2cell (ones (1, count));
%!   assert (error_of (name, 1, args), expected);
%!   assert (error_of (name, 0, args), expected);
%!   assert (error_of (name, info.results + 1, args), expected);
%! endfor
%! ## (Run in the module's folder: nothing else there can print a warning.)
%! folder = fileparts (which (name));
%! [~, shown] = system (sprintf ("cd '%s' && '%s' -q -H --no-init-file --eval '%s (1)' 2>&1", ...
%!                               folder, fullfile (OCTAVE_HOME, "bin", "octave-cli"), name));
%! assert (strtrim (shown), ["error: ", expected]);

%!test
%! ## Result counts: 0 .. most are accepted, one more is refused.
%! randn ("state", seed);
%! [G, args] = valid_inputs (info, 12, 4);
%! assert (error_of (name, info.results + 1, [{G}, args]), [name, ": Too many  output arguments"]);
%! assert (error_of (name, 99, [{G}, args]), [name, ": Too many  output arguments"]);
%! for count = 0:info.results
%!   assert (error_of (name, count, [{G}, args]), "");
%! endfor

%!test
%! ## nargout = 0 gives result 1 in ans; fewer results are the leading ones of
%! ## a full call, bit for bit.
%! randn ("state", seed);
%! [G, args] = valid_inputs (info, 12, 4);
%! full = call_all (info, G, args);
%! feval (name, G, args{:});
%! assert (ans, full{1});
%! for count = 1:info.results
%!   out = cell (1, count);
%!   [out{:}] = feval (name, G, args{:});
%!   assert (out, full(1:count));
%! endfor

%!test
%! ## Tiny N: no step runs; the results keep their sizes (0-by-1 columns
%! ## included) and are zero.
%! step_from = struct ("terms", 3, "curv", 3, "quad", 3, "cross", 4, "fastterms", 2,
%!                     "predict", 2);
%! for N = 0:step_from.(info.family) - 1
%!   G = ones (N, 2);
%!   args = {ones(1, 1), 0.5}(1:info.inputs - 1);
%!   K = 0;
%!   if (strcmp (info.family, "predict"))
%!     K = max (N - 1, 0);
%!     args = {zeros(K, 3)};
%!     if (N == 0)
%!       continue;   # K < N is impossible
%!     endif
%!   endif
%!   out = call_all (info, G, args);
%!   sizes = info.rows (N, K);
%!   for i = 1:info.results
%!     assert (size (out{i}), [sizes(i), 1]);
%!     assert (all (out{i} == 0));
%!   endfor
%! endfor

%!test
%! ## Prediction with K = 0 runs no step: both results are N-1 zeros. Only the
%! ## row count of input 2 matters, not its class, columns or contents.
%! if (strcmp (info.family, "predict"))
%!   randn ("state", seed);
%!   G = randn (7, 4);
%!   [a, b] = feval (name, G, zeros (0, 1));
%!   assert ({a, b}, {zeros(6, 1), zeros(6, 1)});
%!   ## K = N - 1: the steps run, the middle block is empty.
%!   [a, b] = feval (name, G, zeros (6, 1));
%!   assert ({size(a), size(b)}, {[0, 1], [0, 1]});
%!   reference = call_all (info, G, {zeros(3, 1)});
%!   for second = {ones(3, 5), int32([1; 2; 3]), true(3, 1), single(rand(3, 2))}
%!     assert (call_all (info, G, second), reference);
%!   endfor
%! endif

%!test
%! ## Bad inputs are refused with a message naming the input: classes other
%! ## than full double, too few elements, and K >= N.
%! randn ("state", seed);
%! [G, args] = valid_inputs (info, 12, 4);
%! inputs = [{G}, args];
%! data_inputs = 1:info.inputs;
%! if (strcmp (info.family, "predict"))
%!   data_inputs = 1;
%! endif
%! convert = {@int32, @single, @logical, @sparse, @(x) char(x + 65)};
%! for i = data_inputs
%!   for k = 1:numel (convert)
%!     bad = inputs;
%!     bad{i} = convert{k} (inputs{i});
%!     message = error_of (name, 1, bad);
%!     assert (regexp (message, ['^', name, ': Input ', num2str(i), ' ']) == 1,
%!             "%s with %s input %d: '%s'", name, class (bad{i}), i, message);
%!   endfor
%! endfor
%! short = inputs;
%! switch (info.family)
%!   case "predict"
%!     for K = [12, 13, 100]
%!       short{2} = zeros (K, 1);
%!       assert (regexp (error_of (name, 1, short), ['^', name, ': Input 2 must have fewer rows']) == 1);
%!     endfor
%!   otherwise
%!     needed = info.rows (12, 0);
%!     short{2} = ones (max (needed(2:end)) - 1, 1);
%!     assert (regexp (error_of (name, 1, short), ['^', name, ': Input 2 must have at least']) == 1);
%!     if (info.inputs == 3)
%!       short = inputs;
%!       short{3} = [];
%!       assert (regexp (error_of (name, 1, short), ['^', name, ': Input 3 must have at least 1 element']) == 1);
%!     endif
%! endswitch

%!test
%! ## An imaginary part is ignored.
%! randn ("state", seed);
%! [G, args] = valid_inputs (info, 12, 4);
%! assert (call_all (info, complex (G, ones (size (G))), args), call_all (info, G, args));

%!test
%! ## The results against dense algebra on matrices of the module's block form,
%! ## on every condition class, with low-rank generators (Toeplitz blocks of a
%! ## time-series covariance) and full-rank ones (random blocks).
%! randn ("state", seed);
%! rand ("state", seed);
%! kinds = {"ar2-0.5", "ar2-0.9", "ar2-0.99", "random-1e1", "random-1e4"};
%! for k = 1:numel (kinds)
%!   for m = unique ([max(info.min_block, 3), 8, 30])
%!     if (m == 30 && strncmp (kinds{k}, "random", 6))
%!       continue;
%!     endif
%!     [T, starts, args] = block_case (info.family, m, kinds{k});
%!     G = gen_from_matrix (T, starts);
%!     Tg = solve_displacement (G, starts);
%!     [values, magnitudes, kappa] = dense_reference (info.family, Tg, args);
%!     out = call_all (info, G, args);
%!     check_against_dense (info, out, values, magnitudes, kappa, rows (T),
%!                          sprintf ("%s, m = %d", kinds{k}, m));
%!   endfor
%! endfor

%!test
%! ## Odd N for the fast-terms module: blocks row 1, rows 2 .. m+1, the rest.
%! if (strcmp (info.family, "fastterms"))
%!   randn ("state", seed);
%!   for kind = {"ar2-0.9", "random-1e4"}
%!     [T, starts, args] = block_case (info.family, 7, kind{1}, true);
%!     G = gen_from_matrix (T, starts);
%!     Tg = solve_displacement (G, starts);
%!     [values, magnitudes, kappa] = dense_reference (info.family, Tg, args);
%!     check_against_dense (info, call_all (info, G, args), values, magnitudes, kappa,
%!                          rows (T), [kind{1}, ", odd N"]);
%!   endfor
%! endif

%!test
%! ## A proper variant gives its plain variant's results to rounding.
%! if (! isempty (info.plain))
%!   randn ("state", seed);
%!   rand ("state", seed);
%!   for kind = {"ar2-0.99", "random-1e4"}
%!     [T, starts, args] = block_case (info.family, 8, kind{1});
%!     G = gen_from_matrix (T, starts);
%!     [values, magnitudes, kappa] = dense_reference (info.family, solve_displacement (G, starts), args);
%!     plain = call_all (module_info (info.plain), G, args);
%!     ## Both lie within the dense tolerance, so they differ by at most twice it.
%!     check_against_dense (info, call_all (info, G, args), plain, magnitudes, 2 * kappa,
%!                          rows (T), [kind{1}, ", against ", info.plain]);
%!   endfor
%! endif
