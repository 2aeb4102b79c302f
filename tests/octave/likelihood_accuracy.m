## Accuracy of the likelihood layer on ill-conditioned covariances, against
## 60-digit reference values (likelihood_reference.txt, written by
## likelihood_reference.py with mpmath from the same doubles). Prints one
## line per case.
##
## The verdict comes from fixed figures only, never from a library computed
## on the spot: every case's relative error (log-likelihood; gradient,
## 2-norm; Fisher information, Frobenius norm) must stay within its stated
## bound in likelihood_bounds.txt, the table that the Python suite holds
## its layer to as well. The Fisher information is checked for both ways of
## convolving (ts_model's 'fft', the default, and 'direct'), the
## log-likelihood and gradient also on the superfast route (toeplitz_terms,
## Levinson-Durbin at these N).
##
## Beside the layer's errors the line shows those of an unblocked dense
## Cholesky written here (its sums in a fixed order, no BLAS: the same
## figures on every machine) and of Octave's chol with the BLAS loaded now,
## whose blocking, kernels and thread count change its rounding (on AR(1),
## phi = 0.999999, N = 400, its log-likelihood error was 6e-13 with the
## reference BLAS and 2e-10 with OpenBLAS): that one is shown, never used.

%!function cases = read_reference (path)
%!  fid = fopen (path, "r");
%!  cases = {};  c = [];
%!  while (true)
%!    line = fgetl (fid);
%!    if (! ischar (line))
%!      break;
%!    endif
%!    if (isempty (line) || line(1) == "#")
%!      continue;
%!    endif
%!    [key, rest] = strtok (line);
%!    if (strcmp (key, "case"))
%!      if (! isempty (c))
%!        cases{end+1} = c;
%!      endif
%!      c = struct ("name", strtrim (rest));
%!    else
%!      c.(key) = sscanf (rest, "%f");
%!    endif
%!  endwhile
%!  cases{end+1} = c;
%!  fclose (fid);
%!endfunction

## Rows "name N | bound bound ...": the key "name N" and the bounds.
%!function [keys, bounds] = read_bounds (path)
%!  text = fileread (path);
%!  keys = {};  bounds = [];
%!  for line = strsplit (text, "\n")
%!    l = strtrim (line{1});
%!    if (isempty (l) || l(1) == "#")
%!      continue;
%!    endif
%!    parts = strsplit (l, "|");
%!    keys{end+1, 1} = strtrim (parts{1});
%!    bounds(end+1, :) = sscanf (parts{2}, "%f")';
%!  endfor
%!endfunction

## The Cholesky factor L (A = L*L') by the unblocked column algorithm, each
## sum formed by sum() over elementwise products (Octave's own loop, in a
## fixed order), so that no BLAS kernel takes part.
%!function L = unblocked_chol (A)
%!  N = rows (A);
%!  L = zeros (N);
%!  for j = 1:N
%!    d = A(j, j) - sum (L(j, 1:j-1) .^ 2);
%!    L(j, j) = sqrt (d);
%!    L(j+1:N, j) = (A(j+1:N, j) - sum (L(j+1:N, 1:j-1) .* L(j, 1:j-1), 2)) / L(j, j);
%!  endfor
%!endfunction

## inv(L)*B for lower triangular L (forward) or inv(L')*B (backward), row
## by row, the same way.
%!function Z = unblocked_solve (L, B, transposed)
%!  N = rows (L);
%!  Z = zeros (size (B));
%!  if (transposed)
%!    for i = N:-1:1
%!      Z(i, :) = (B(i, :) - sum (L(i+1:N, i) .* Z(i+1:N, :), 1)) / L(i, i);
%!    endfor
%!  else
%!    for i = 1:N
%!      Z(i, :) = (B(i, :) - sum (L(i, 1:i-1)' .* Z(1:i-1, :), 1)) / L(i, i);
%!    endfor
%!  endif
%!endfunction

## Log-likelihood, gradient and Fisher information from the factor L:
## forward and backward solves by SOLVE (L, B, transposed).
%!function [ll, grad, F] = dense_from_factor (L, solve, acf, dacf, x)
%!  z = solve (L, x, false);  r = solve (L, z, true);
%!  N = numel (acf);
%!  ll = -(N * log (2*pi) + 2 * sum (log (diag (L))) + sum (z .^ 2)) / 2;
%!  p = columns (dacf);  grad = zeros (p, 1);  Ms = cell (1, p);  F = zeros (p);
%!  for i = 1:p
%!    Si = toeplitz (dacf(:, i));
%!    Ms{i} = solve (L, solve (L, Si, false), true);
%!    grad(i) = (-trace (Ms{i}) + sum (r .* sum (Si .* r', 2))) / 2;
%!  endfor
%!  for i = 1:p
%!    for j = 1:p
%!      F(i, j) = sum (sum (Ms{i} .* Ms{j}')) / 2;
%!    endfor
%!  endfor
%!endfunction

%!function Z = library_solve (L, B, transposed)
%!  if (transposed)
%!    Z = L' \ B;
%!  else
%!    Z = L \ B;
%!  endif
%!endfunction

%!test
%! ## Run with one BLAS forced (CTest), the BLAS asked for is the one loaded.
%! blas = getenv ("MEXSCHUR_BLAS");
%! if (! isempty (blas) && isempty (strfind (version ("-blas"), blas)))
%!   error ("MEXSCHUR_BLAS=%s, but Octave loaded: %s (LD_LIBRARY_PATH=%s)", blas, ...
%!          version ("-blas"), getenv ("LD_LIBRARY_PATH"));
%! endif
%! here = fileparts (which ("likelihood_accuracy"));
%! cases = read_reference (fullfile (here, "likelihood_reference.txt"));
%! [keys, bounds] = read_bounds (fullfile (here, "likelihood_bounds.txt"));
%! ## Columns: log-lik, gradient, Fisher fft, Fisher direct, superfast log-lik, gradient.
%! labels = {"log-lik", "gradient", "Fisher fft", "Fisher direct", "superfast log-lik", ...
%!           "superfast gradient"};
%! printf ("\nrelative errors against the 60-digit reference; unblocked: the Cholesky of this test; ");
%! printf ("chol: Octave's, %s\n", version ("-blas"));
%! printf ("%-24s %4s %8s | %-26s | %-26s | %-35s | %-17s\n", "case", "N", "cond", ...
%!         "log-lik: layer unblkd chol", "gradient: layer unblkd chol", ...
%!         "Fisher: fft direct unblkd chol", "superfast: ll grad");
%! failures = {};
%! for c = 1:numel (cases)
%!   s = cases{c};
%!   N = numel (s.acf);
%!   dacf = [s.dacf1, s.dacf2];
%!   M = ts_model (s.acf, dacf);
%!   [ll, grad] = ts_loglik (M, s.x);
%!   F = ts_fisher (M);
%!   Fdirect = ts_fisher (ts_model (s.acf, dacf, [], "direct"));
%!   [llf, gradf] = ts_loglik (ts_model (s.acf, dacf, [], "fft", "path", "superfast"), s.x);
%!   A = toeplitz (s.acf);
%!   [llu, gradu, Fu] = dense_from_factor (unblocked_chol (A), @unblocked_solve, s.acf, dacf, s.x);
%!   [llc, gradc, Fc] = dense_from_factor (chol (A, "lower"), @library_solve, s.acf, dacf, s.x);
%!   Fr = [s.fisher(1), s.fisher(2); s.fisher(2), s.fisher(3)];
%!   rel = @(a, b) norm (a(:) - b(:)) / norm (b(:));
%!   err = [rel(ll, s.loglik), rel(grad, s.grad), rel(F, Fr), rel(Fdirect, Fr), ...
%!          rel(llf, s.loglik), rel(gradf, s.grad)];
%!   erru = [rel(llu, s.loglik), rel(gradu, s.grad), rel(Fu, Fr)];
%!   errc = [rel(llc, s.loglik), rel(gradc, s.grad), rel(Fc, Fr)];
%!   key = sprintf ("%s %d", s.name, N);
%!   row = find (strcmp (key, keys));
%!   note = "";
%!   if (isempty (row))
%!     note = "  no bound stated";
%!     failures{end+1} = key;
%!   else
%!     for i = find (err > bounds(row, :))
%!       note = [note, sprintf("  %s %.1fx its bound", labels{i}, err(i) / bounds(row, i))];
%!     endfor
%!     if (! isempty (note))
%!       failures{end+1} = key;
%!     endif
%!   endif
%!   printf (["%-24s %4d %8.1e | %8.1e %8.1e %8.1e | %8.1e %8.1e %8.1e | ", ...
%!            "%8.1e %8.1e %8.1e %8.1e | %8.1e %8.1e%s\n"], s.name, N, s.cond, ...
%!           err(1), erru(1), errc(1), err(2), erru(2), errc(2), err(3), err(4), erru(3), ...
%!           errc(3), err(5), err(6), note);
%! endfor
%! assert (failures, {});
