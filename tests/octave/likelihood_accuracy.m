## Accuracy of the likelihood layer on ill-conditioned covariances, against
## 60-digit reference values (likelihood_reference.txt, written by
## likelihood_reference.py with mpmath from the same doubles), beside the
## error of dense chol on the same inputs. Prints one line per case.
##
## Target: layer error <= 10 * max(chol error, N*eps) for the
## log-likelihood, the gradient (2-norm) and the Fisher information
## (Frobenius norm), relative. The Fisher information is checked for both
## ways of convolving (ts_model's 'fft', the default, and 'direct'). Where
## a case is listed in FISHER_SHORT (FFT) or DIRECT_SHORT it does not reach
## the target (see ts_model: FFT rounding on decaying generators, and the
## cond*eps error of the Gohberg-Semencul inverse at cond = 1e12): there
## the test holds it to the bound N*eps*cond and prints the factor by which
## it misses the target.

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
%! fisher_short = {"ar1 phi=0.9999", "ar1 phi=0.999999", "gauss ell=4 nugget=1e-11"};
%! direct_short = {"ar1 phi=0.999999", "gauss ell=4 nugget=1e-11"};
%! printf ("\n%-24s %4s %8s | %-17s | %-17s | %-26s\n", "case", "N", "cond", ...
%!         "log-lik: layer chol", "gradient: layer chol", "Fisher: fft direct chol");
%! failures = {};
%! for c = 1:numel (cases)
%!   s = cases{c};
%!   N = numel (s.acf);
%!   dacf = [s.dacf1, s.dacf2];
%!   M = ts_model (s.acf, dacf);
%!   [ll, grad] = ts_loglik (M, s.x);
%!   F = ts_fisher (M);
%!   Fdirect = ts_fisher (ts_model (s.acf, dacf, [], "direct"));
%!   [llc, gradc, Fc] = dense_chol (s.acf, dacf, s.x);
%!   Fr = [s.fisher(1), s.fisher(2); s.fisher(2), s.fisher(3)];
%!   rel = @(a, b) norm (a(:) - b(:)) / norm (b(:));
%!   err = [rel(ll, s.loglik), rel(grad, s.grad), rel(F, Fr), rel(Fdirect, Fr)];
%!   errc = [rel(llc, s.loglik), rel(gradc, s.grad), rel(Fc, Fr)];
%!   target = 10 * max (errc([1:3, 3]), N * eps);
%!   bound = target;
%!   if (any (strcmp (s.name, fisher_short)))
%!     bound(3) = N * eps * s.cond;
%!   endif
%!   if (any (strcmp (s.name, direct_short)))
%!     bound(4) = N * eps * s.cond;
%!   endif
%!   note = "";
%!   for i = find (err > target)
%!     note = [note, sprintf("  %s %.0fx above target", {"log-lik", "gradient", "Fisher fft", ...
%!                                                        "Fisher direct"}{i}, err(i) / target(i))];
%!   endfor
%!   printf ("%-24s %4d %8.1e | %8.1e %8.1e | %8.1e %8.1e | %8.1e %8.1e %8.1e%s\n", s.name, N, ...
%!           s.cond, err(1), errc(1), err(2), errc(2), err(3), err(4), errc(3), note);
%!   if (any (err > bound))
%!     failures{end+1} = s.name;
%!   endif
%! endfor
%! assert (failures, {});
