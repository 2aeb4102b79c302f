## The two routes of ts_model, ts_loglik, ts_fisher and ts_solve: the usual
## arguments go to ts_model_mex in one call (the gateway checks their types,
## sizes and values and takes the mean off); anything it refuses goes the
## checked .m route, which gives the messages. The routes must give the same
## bits, and every input the gateway refuses must reach the caller with the
## .m message.

%!shared acf, dacf, x, M, N, k
%! N = 600;  k = (0:N-1)';  H = 0.7;
%! u = @(t, m) abs (t) .^ (2*H) .* (2 * log (max (abs (t), 1))) .^ m;
%! lag = @(m) (u (k + 1, m) - 2 * u (k, m) + u (k - 1, m)) / 2;
%! acf = lag (0);  dacf = [lag(1), lag(0)];
%! x = [sin(0.37 * k) + 0.1 * mod(k, 7), cos(0.11 * k)];
%! M = ts_model (acf, dacf);

## Each pair: a call that takes the one-call route and the same numbers in a
## form the gateway refuses (rows for columns, integers, a d2acf of []): the
## same bits. The mean is taken off in C++ on the first route, in Octave on
## the second.
%!test
%! hex = @(c) num2hex ([c{:}](:));
%! both = @(f, varargin) {nthargout(1:2, f, varargin{:})};
%! mu = 0.3 + k / N;  dmu = [k / N, ones(N, 1)];
%! cases = {
%!   @() {ts_loglik(M, x(:, 1))},                    @() {ts_loglik(M, x(:, 1)')};
%!   @() both(@ts_loglik, M, x),                     @() both(@ts_loglik, M, x, zeros(1, N))
%!   @() both(@ts_loglik, M, x, 0.25),               @() both(@ts_loglik, M, x, 0.25 * ones(1, N))
%!   @() both(@ts_loglik, M, x, mu, dmu),            @() both(@ts_loglik, M, x, mu', dmu)
%!   @() both(@ts_loglik, M, [x(1:5, :); NaN(3, 2); x(9:end, :)], mu), ...
%!                                                   @() both(@ts_loglik, M, [x(1:5, :); NaN(3, 2); x(9:end, :)], mu')
%!   @() {ts_fisher(M)},                             @() {ts_fisher(M, [], [])}
%!   @() {ts_fisher(M, dmu, 3)},                     @() {ts_fisher(M, dmu, int32(3))}
%!   @() {ts_solve(M, x(:, 1))},                     @() {ts_solve(M, x(:, 1)')}
%!   @() {struct2cell(ts_model(acf, dacf))},         @() {struct2cell(ts_model(acf, dacf, []))}
%!   @() {struct2cell(ts_model(acf'))},              @() {struct2cell(ts_model(acf, [], []))}};
%! for c = 1:rows (cases)
%!   one = cases{c, 1} ();  two = cases{c, 2} ();
%!   if iscell (one{1})                                % a model's fields
%!     assert (isequal (one{1}, two{1}), "case %d: the models differ", c);
%!   else
%!     assert (all (isfinite ([one{:}](:))), "case %d", c);
%!     assert (isequal (hex (one), hex (two)), "case %d: the routes differ", c);
%!   endif
%! endfor

## The one-call route against the same C++ model called on the state with
## e = x - mu made in Octave: the mean taken off in C++ changes no bit.
%!test
%! s = {M.acf, M.dacf, M.d2acf, M.x, M.logdet, M.trace, M.trace_second, M.record, M.options, M.checksum};
%! mu = 0.3 + k / N;
%! [ll, grad] = ts_model_mex (1, s{:}, x - mu, [k / N, k / N]);
%! [ll2, grad2] = ts_loglik (M, x, mu, [k / N, k / N]);
%! assert (isequal (num2hex ([ll; grad]), num2hex ([ll2; grad2])));
%! [ll, grad] = ts_model_mex (1, s{:}, x - 0.5, []);
%! [ll2, grad2] = ts_model_mex (1, s{:}, x, [], [], 0.5);
%! assert (isequal (num2hex ([ll; grad]), num2hex ([ll2; grad2])));

## What the gateway refuses, called directly (its own words) and through the
## ts_* function (the .m message, as the checked route gives it).
%!test
%! s = {M.acf, M.dacf, M.d2acf, M.x, M.logdet, M.trace, M.trace_second, M.record, M.options, M.checksum};
%! o = [0; 512; 0];  bad = x(:, 1);  bad(7) = Inf;
%! d = [k / N, ones(N, 1)];  dnan = d;  dnan(3, 2) = NaN;
%! calls = {
%!   {0, [acf(1:9); NaN; acf(11:end)], dacf, [], o}, "acf must not contain NaN or Inf", ...
%!     @() ts_model ([acf(1:9); NaN; acf(11:end)], dacf), "ts_model: acf must not contain NaN or Inf";
%!   {0, [0; acf(2:end)], dacf, [], o}, "acf(1) is the variance and must be positive", ...
%!     @() ts_model ([0; acf(2:end)], dacf), "ts_model: acf(1) is the variance and must be positive, not 0";
%!   {0, acf, [dacf(1:end-1, :); Inf, 0], [], o}, "dacf must not contain NaN or Inf", ...
%!     @() ts_model (acf, [dacf(1:end-1, :); Inf, 0]), "ts_model: dacf must not contain NaN or Inf";
%!   {0, acf, complex(dacf), [], o}, "dacf must be a full double array", ...
%!     @() ts_model (acf, complex (dacf)), "ts_model: dacf must be a real numeric array";
%!   {1, s{:}, bad, [], [], []}, "e must not contain Inf", ...
%!     @() ts_loglik (M, bad), "ts_loglik: x must not contain Inf (NaN marks a missing value)";
%!   {1, s{:}, complex(x), [], [], []}, "e must be a full double array", ...
%!     @() ts_loglik (M, complex (x)), "ts_loglik: x must be a real numeric array";
%!   {1, s{:}, x, [], [], NaN}, "mu must not contain NaN or Inf", ...
%!     @() ts_loglik (M, x, NaN), "ts_loglik: mu must not contain NaN or Inf";
%!   {1, s{:}, x, [], [], ones(N, 2)}, "mu must be 600-by-1", ...
%!     @() ts_loglik (M, x, ones (N, 2)), "ts_loglik: mu must be a scalar or a vector of N values";
%!   {1, s{:}, x, dnan, [], []}, "dmu must not contain NaN or Inf", ...
%!     @() ts_loglik (M, x, 0, dnan), "ts_loglik: dmu must not contain NaN or Inf";
%!   {2, s{:}, dnan, 1}, "dmu must not contain NaN or Inf", ...
%!     @() ts_fisher (M, dnan), "ts_fisher: dmu must not contain NaN or Inf";
%!   {2, s{:}, [], 1.5}, "k, the number of series, must be a positive integer", ...
%!     @() ts_fisher (M, [], 1.5), "ts_fisher: k, the number of series, must be a positive integer";
%!   {4, s{:}, bad}, "b must not contain Inf", ...
%!     @() ts_solve (M, bad), "ts_solve: b must not contain Inf (NaN marks a missing value)"};
%! for c = 1:rows (calls)
%!   try
%!     ts_model_mex (calls{c, 1}{:});
%!     error ("call %d: no error", c);
%!   catch err
%!     assert (! isempty (strfind (err.message, calls{c, 2})), "call %d: %s", c, err.message);
%!   end_try_catch
%!   try
%!     calls{c, 3} ();
%!     error ("call %d: no error", c);
%!   catch err
%!     assert (strcmp (err.message, calls{c, 4}), "call %d: %s", c, err.message);
%!   end_try_catch
%! endfor

## Inputs the gateway cannot tell from usual ones (it sees N-by-(k*m) for an
## N-by-k-by-m array, and no version tag): the .m faces send them the
## checked way, with their messages.
%!error <ts_loglik: x must be N-by-k \(k .= 1 series as columns\)> ts_loglik (M, ones (N, 1, 2))
%!error <ts_loglik: dmu must be N-by-2 \(one column per parameter of the model\)> ts_loglik (M, x, 0, ones (N, 1, 2))
%!error <ts_fisher: dmu must be N-by-2 \(one column per parameter of the model\)> ts_fisher (M, ones (N, 1, 2))
%!error <ts_solve: b must be N-by-k> ts_solve (M, ones (N, 1, 2))
%!error <ts_model: dacf must be N-by-p> ts_model (acf, ones (N, 1, 2))
%!error <ts_model: acf must be a nonempty real vector> ts_model (ones (N, 2), dacf)
%!error <ts_loglik: the model was made by another version of ts_model \(ts_model 1; this is> ts_loglik (setfield (M, "version", "ts_model 1"), x)
%!error <ts_fisher: the model was made by another version of ts_model \(3; this is> ts_fisher (setfield (M, "version", 3))
%!error <ts_loglik: the first input must be a model from ts_model> ts_loglik ([M, M], x)
%!error <ts_fisher: the first input must be a model from ts_model> ts_fisher (7)

## A joint model has other fields: it goes the checked way to its own C++ model.
%!test
%! J = ts_model (reshape ([1 0.2; 0.2 1], 2, 2, 1) .* reshape (0.5 .^ (0:19), 1, 1, 20));
%! y = [sin(0.3 * (1:20)'), cos(0.2 * (1:20)')];
%! C = zeros (40);
%! for i = 1:20
%!   for j = 1:20
%!     C(2*i-1:2*i, 2*j-1:2*j) = [1 0.2; 0.2 1] * 0.5 ^ abs (i - j);
%!   endfor
%! endfor
%! e = reshape (y', [], 1);
%! want = -(40 * log (2*pi) + log (det (C)) + e' * (C \ e)) / 2;
%! assert (ts_loglik (J, y), want, 1e-12 * abs (want));
%! assert (size (ts_solve (J, y)), [20, 2]);
