## -*- texinfo -*-
## Tests of toeplitz_terms, toeplitz_score and toeplitz_loglik as Octave users call them:
## results against dense chol, inv and det on AR(1) and fGn matrices of odd
## and even order on both sides of the switch to the superfast engine
## (m = 64), the negative-pivot count, every message, and the help text.

%!function a = fgn (H, m)
%!  k = (0:m-1)';
%!  a = 0.5 * (abs (k+1).^(2*H) - 2*abs (k).^(2*H) + abs (k-1).^(2*H));
%!endfunction

%!function check_all (a, c, v)
%!  [r1, r2, r3, r4, r5, r6, r7] = toeplitz_terms (a, v);
%!  [s1, s2, s3, s4, s5, s6, s7, s8, s9, s10] = toeplitz_score (a, c, v);
%!  a = a(:);  c = c(:);  v = v(:);
%!  m = numel (a);  A = toeplitz (a);  B = toeplitz (c);
%!  y = A \ v;  Ai = inv (A);
%!  ## kappa <= 100 here: 64 m eps kappa
%!  tol = 64 * m * eps * 100;
%!  rel = @(got, want) norm (got - want, Inf) / max (norm (want, Inf), 1);
%!  assert (rel (r1, 2 * sum (log (diag (chol (A))))) <= tol);
%!  assert (rel (r2, -v' * y) <= tol);
%!  assert (rel (r3, -trace (Ai)) <= tol);
%!  assert (rel (r4, y' * y) <= tol);
%!  assert (rel (r5, -y) <= tol);
%!  assert (r6, 0);
%!  assert (size (r7), [3, 1]);
%!  assert (r7(1), 1 + (m < 64));
%!  assert (r7(2:3) < 1e-14);
%!  assert (rel (s1, -trace (A \ B)) <= tol);
%!  assert (rel (s2, y' * B * y) <= tol);
%!  assert (rel (s3, -B * y) <= tol);
%!  assert ([s4; s5; s6; s7; s8; s9; s10], [r5; r1; r3; r2; r4; r6; r7]);
%!  [l1, l2, l3, l4] = toeplitz_loglik (a, v);
%!  assert ([l1; l3; l4(1:2)], [r1; r6; r7(1:2)]);   # the same factorization
%!  assert (rel (l2, -v' * y) <= tol);
%!  assert (l4(3) < 1e-14);
%!endfunction

%!test
%! for m = [1, 2, 7, 63, 64, 513, 1024, 1501]
%!   v = sin (0.7 * (1:m)') + 0.3;
%!   check_all (0.6 .^ (0:m-1)', fgn (0.8, m), v);
%!   check_all (fgn (0.7, m)', 0.3 .^ (0:m-1), v');   # rows work as columns
%! endfor

%!test
%! ## An indefinite A: the count of negative pivots is its inertia.
%! a = [1; 0.9; -0.5; 0.8; 0.3];
%! [r1, ~, ~, ~, ~, r6] = toeplitz_terms (a, ones (5, 1));
%! e = eig (toeplitz (a));
%! assert (r6, sum (e < 0));
%! assert (r1, sum (log (abs (e))), 1e-12);

%!test
%! ## m = 0: scalars 0, empty solve, the record of path 2.
%! [r1, r2, r3, r4, r5, r6, r7] = toeplitz_terms (zeros (0, 1), zeros (0, 1));
%! assert ([r1, r2, r3, r4, r6], [0, 0, 0, 0, 0]);
%! assert (size (r5), [0, 1]);
%! assert (r7, [2; 0; 0]);
%! [~, ~, ~, ~, ~, ~, ~, ~, ~, s10] = toeplitz_score (zeros (0, 1), [], []);
%! assert (s10, [2; 0; 0]);

%!error <Two inputs required.> toeplitz_terms (1)
%!error <Too many  output arguments> [a1, a2, a3, a4, a5, a6, a7, a8] = toeplitz_terms (1, 1)
%!error <Input 1 must be a vector \(the first column of A\); it is 2-by-2.> toeplitz_terms (eye (2), [1; 2])
%!error <Input 2 must have at least 3 elements \(it has 2\).> toeplitz_terms ([2; 1; 0], [1; 2])
%!error <Input 2 must be a double array> toeplitz_terms ([2; 1; 0], int32 ([1; 2; 3]))
%!error <Input 2 must be a full double array, not a sparse one.> toeplitz_terms ([2; 1; 0], sparse ([1; 2; 3]))
%!test
%! ## m = 0: toeplitz_loglik's record is that of Levinson-Durbin.
%! [l1, l2, l3, l4] = toeplitz_loglik (zeros (0, 1), zeros (0, 1));
%! assert ([l1, l2, l3], [0, 0, 0]);
%! assert (l4, [2; 0; 0]);

%!error <Two inputs required.> toeplitz_loglik (1)
%!error <Too many  output arguments> [a1, a2, a3, a4, a5] = toeplitz_loglik (1, 1)
%!error <Input 2 must have at least 3 elements \(it has 2\).> toeplitz_loglik ([2; 1; 0], [1; 2])
%!error <Input 2 must be real, not complex.> toeplitz_loglik ([2; 1; 0], complex ([1; 2; 3], 0))
%!error <Input 1 must be real, not complex.> toeplitz_terms ([2; 1i; 0], [1; 2; 3])
%!error <Input 2 must be real, not complex.> toeplitz_terms ([2; 1; 0], complex ([1; 2; 3], 0))
%!error <Input 3 must be real, not complex.> toeplitz_score ([2; 1; 0], [1; 1; 1], [1; 2i; 3])
%!error <Three inputs required.> toeplitz_score (1, 1)
%!error <Too many  output arguments> [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11] = toeplitz_score (1, 1, 1)
%!error <Input 3 must have at least 3 elements \(it has 1\).> toeplitz_score ([2; 1; 0], [1; 1; 1], 1)

%!test
%! for name = {"toeplitz_terms", "toeplitz_score", "toeplitz_loglik"}
%!   text = evalc (["help ", name{1}]);
%!   assert (! isempty (strfind (text, upper (name{1}))), name{1});
%!   assert (! isempty (strfind (text, "Accuracy")) || ! isempty (strfind (text, "accuracy")));
%!   assert (exist (name{1}), 3);   # the .mex runs, the .m gives the help
%! endfor
