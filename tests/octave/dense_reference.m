function [values, magnitudes, kappa] = dense_reference (family, T, args)
  ## [VALUES, MAGNITUDES, KAPPA] = dense_reference (FAMILY, T, ARGS): what the
  ## modules of FAMILY return for the matrix T in their block form (see
  ## block_case), computed with dense algebra (inv, chol, trace).
  ## VALUES{i} is result i. MAGNITUDES{i} is the same formula with every
  ## factor replaced by its absolute value, where a block X of T counts as
  ## abs(X) + max(abs(T(:))) (rounding perturbs every entry by about eps times
  ## the largest one, also the tiny entries of a decaying covariance), and
  ## with 1 per pivot for a log-determinant. A first-order rounding error of
  ## result i is of the order of N*eps*KAPPA*MAGNITUDES{i} or less, with KAPPA
  ## the condition number of the part of T that the steps eliminate.
  N = rows (T);
  entry = max (abs (T(:)));
  switch (family)
    case {"terms", "curv", "fastterms"}
      if (strcmp (family, "fastterms"))
        m = fix (N / 2);
        B = [];
      else
        m = fix (N / 3);
        B = T(m+1:2*m, 1:m);
      endif
      A = T(1:m, 1:m);
      b = args{1}(1:m);
      Ai = inv (A);
      x = -Ai * b;
      logdet = 2 * sum (log (diag (chol (A))));
      aA = abs (Ai);  ab = abs (b);  aB = abs (B) + entry;
      switch (family)
        case "terms"
          values = {-trace(Ai * B), b' * Ai * B * Ai * b, B * x, x, logdet, ...
                    -trace(Ai), b' * x, x' * x};
          magnitudes = {sum(sum(aA .* aB')), ab' * aA * aB * aA * ab, ...
                        aB * aA * ab, aA * ab, m, trace(aA), ab' * aA * ab, ...
                        ab' * aA * aA * ab};
        case "curv"
          values = {-trace(B * Ai), B * x};
          magnitudes = {sum(sum(aB .* aA')), aB * aA * ab};
        case "fastterms"
          values = {logdet, b' * x, -trace(Ai), x' * x, x};
          magnitudes = {m, ab' * aA * ab, trace(aA), ab' * aA * aA * ab, aA * ab};
      endswitch
      kappa = cond (A);
    case {"quad", "cross"}
      if (strcmp (family, "quad"))
        m = fix (N / 3);
      else
        m = fix (N / 4);
      endif
      one = 1:m;  two = m+1:2*m;  three = 2*m+1:3*m;
      T11i = inv (T(one, one));
      C = T(two, two) - T(two, one) * T11i * T(one, two);
      Ci = inv (C);
      y = args{1}(1:m);
      aC = abs (Ci);  ay = abs (y);
      if (strcmp (family, "quad"))
        values = {-trace(Ci), -Ci * y};
        magnitudes = {trace(aC), aC * ay};
      else
        z = args{2}(1);
        H = T(two, three) - T(two, one) * T11i * T(one, three);
        aH = abs (H) + entry;
        values = {-trace(H' * Ci) / z, -H' * Ci * y / z, -trace(Ci)};
        magnitudes = {sum(sum(aH .* aC)) / abs(z), aH' * aC * ay / abs(z), trace(aC)};
      endif
      kappa = cond (T(1:2*m, 1:2*m));
    case "predict"
      K = rows (args{1});
      first = 1:K;  middle = K+1:N-1;
      T11i = inv (T(first, first));
      X = T(first, middle);
      y = T(N, first)';
      values = {-(y' * T11i * X)', diag(X' * T11i * X)};
      aX = abs (X) + entry;
      magnitudes = {((abs(y') + entry) * abs(T11i) * aX)', diag(aX' * abs(T11i) * aX)};
      kappa = cond (T(first, first));
    otherwise
      error ("dense_reference: unknown family '%s'", family);
  endswitch
endfunction
