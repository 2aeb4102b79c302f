## Accuracy of the likelihood layer on ill-conditioned covariances, against
## 60-digit reference values (likelihood_reference.txt, written by
## likelihood_reference.py with mpmath from the same doubles), beside the
## error of dense chol on the same inputs. Prints one line per case.
##
## Target: layer error <= 10 * max(chol error, N*eps) for the
## log-likelihood, the gradient (2-norm) and the Fisher information
## (Frobenius norm), relative. The Fisher information is checked for both
## ways of convolving (ts_model's 'fft', the default, and 'direct'), the
## log-likelihood and gradient also on the superfast route (toeplitz_terms,
## Levinson-Durbin at these N). Where a case misses the target, ALLOWED
## holds the factor it may miss it by: 2-3 times the factor measured (the
## FFT plans and the threaded chol move the errors by up to 3 times between
## runs), so that a loss of accuracy fails the test: the near-unit-root
## AR(1) and the Gaussian kernel at cond 7.5e8 miss by 1.0-1.4 times; at
## cond = 1e12 the Gohberg-Semencul inverse itself limits the Fisher
## information, 6-12 times (the FFT Fisher information missed by 11-214
## times on near-unit-root AR(1) before its large entries were taken out
## of the FFTs).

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

%!function [ll, grad, F] = dense_chol (acf, dacf, x)
%!  R = chol (toeplitz (acf));
%!  z = R' \ x;  r = R \ z;
%!  N = numel (acf);
%!  ll = -(N * log (2*pi) + 2 * sum (log (diag (R))) + z' * z) / 2;
%!  p = columns (dacf);  grad = zeros (p, 1);  Ms = cell (1, p);  F = zeros (p);
%!  for i = 1:p
%!    Si = toeplitz (dacf(:, i));
%!    Ms{i} = R \ (R' \ Si);
%!    grad(i) = (-trace (Ms{i}) + r' * Si * r) / 2;
%!  endfor
%!  for i = 1:p
%!    for j = 1:p
%!      F(i, j) = sum (sum (Ms{i} .* Ms{j}')) / 2;
%!    endfor
%!  endfor
%!endfunction

%!test
%! here = fileparts (which ("likelihood_accuracy"));
%! cases = read_reference (fullfile (here, "likelihood_reference.txt"));
%! ## Columns: log-lik, gradient, Fisher fft, Fisher direct, superfast log-lik, gradient.
%! allowed = {"ar1 phi=0.99",             [1, 1, 3, 1, 1, 1];
%!            "ar1 phi=0.9999",           [1, 1, 3, 3, 1, 1];
%!            "ar1 phi=0.999999",         [1, 1, 3, 3, 1, 1];
%!            "ar1 phi=0.999999 50",      [1, 3, 1, 1, 3, 3];
%!            "gauss ell=3 nugget=1e-8",  [1, 1, 3, 3, 1, 1];
%!            "gauss ell=4 nugget=1e-11", [1, 1, 25, 25, 1, 1]};
%! labels = {"log-lik", "gradient", "Fisher fft", "Fisher direct", "superfast log-lik", ...
%!           "superfast gradient"};
%! printf ("\n%-24s %4s %8s | %-17s | %-17s | %-26s | %-17s\n", "case", "N", "cond", ...
%!         "log-lik: layer chol", "gradient: layer chol", "Fisher: fft direct chol", ...
%!         "superfast: ll grad");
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
%!   [llc, gradc, Fc] = dense_chol (s.acf, dacf, s.x);
%!   Fr = [s.fisher(1), s.fisher(2); s.fisher(2), s.fisher(3)];
%!   rel = @(a, b) norm (a(:) - b(:)) / norm (b(:));
%!   err = [rel(ll, s.loglik), rel(grad, s.grad), rel(F, Fr), rel(Fdirect, Fr), ...
%!          rel(llf, s.loglik), rel(gradf, s.grad)];
%!   errc = [rel(llc, s.loglik), rel(gradc, s.grad), rel(Fc, Fr)];
%!   target = 10 * max (errc([1:3, 3, 1, 2]), N * eps);
%!   bound = target;
%!   row = find (strcmp (sprintf ("%s %d", s.name, N), allowed(:, 1)));
%!   if (isempty (row))
%!     row = find (strcmp (s.name, allowed(:, 1)));
%!   endif
%!   if (! isempty (row))
%!     bound = target .* allowed{row, 2};
%!   endif
%!   note = "";
%!   for i = find (err > target)
%!     note = [note, sprintf("  %s %.1fx above target", labels{i}, err(i) / target(i))];
%!   endfor
%!   printf ("%-24s %4d %8.1e | %8.1e %8.1e | %8.1e %8.1e | %8.1e %8.1e %8.1e | %8.1e %8.1e%s\n", ...
%!           s.name, N, s.cond, err(1), errc(1), err(2), errc(2), err(3), err(4), errc(3), ...
%!           err(5), err(6), note);
%!   if (any (err > bound))
%!     failures{end+1} = sprintf ("%s N=%d", s.name, N);
%!   endif
%! endfor
%! assert (failures, {});
