## The likelihood layer's model state (the struct ts_model returns, from
## which ts_model_mex rebuilds the C++ model at every call): it survives
## save and load, a stale, edited or foreign struct is refused, and the
## results are the same bits in repeated calls, in other processes with
## other OMP_NUM_THREADS, and from the MATLAB-host module (dist/glnxa64,
## called through mexcall) as from the Octave one. MEXSCHUR_STAGE_DIR names
## the glnxa64 stage folder (that comparison is skipped without it).

%!shared acf, dacf, d2acf, x, M, run_all
%! N = 1100;  k = (0:N-1)';  H = 0.8;
%! u = @(t, m) abs (t) .^ (2*H) .* (2 * log (max (abs (t), 1))) .^ m;
%! lag = @(m) (u (k + 1, m) - 2 * u (k, m) + u (k - 1, m)) / 2;
%! acf = 1.5 * lag (0);  dacf = [1.5 * lag(1), lag(0)];
%! d2acf = zeros (N, 2, 2);
%! d2acf(:, 1, 1) = 1.5 * lag (2);  d2acf(:, 1, 2) = lag (1);  d2acf(:, 2, 1) = lag (1);
%! x = [sin(0.37 * k) + 0.1 * mod(k, 7), cos(0.11 * k)];
%! M = ts_model (acf, dacf, d2acf);
%! ## Every result of the layer on model M, as one column of doubles.
%! run_all = @(M) [ts_loglik(M, x, 0.1, [k / N, (k / N).^2]); ...
%!                 (nthargout (2, @ts_loglik, M, x))(:); ...
%!                 ts_fisher(M, [k / N, ones(N, 1)], 2)(:); ts_hessian(M, x)(:); ...
%!                 ts_solve(M, x)(:); ts_forecast(M, x, [acf(end); acf(end)])(:); ...
%!                 (nthargout (2, @ts_forecast, M, x, [acf(end); acf(end)]))(:)];

%!test
%! ## Repeated calls, and a model built again from the same arrays: the same bits.
%! want = run_all (M);
%! assert (all (isfinite (want)));
%! assert (isequal (num2hex (run_all (M)), num2hex (want)));
%! assert (isequal (num2hex (run_all (ts_model (acf, dacf, d2acf))), num2hex (want)));
%! assert (isequal (ts_model (acf, dacf, d2acf), M));

%!test
%! ## save and load in Octave's text, binary and MAT formats give the model
%! ## back whole: the same results, to the bit.
%! want = run_all (M);
%! file = [tempname(), ".mat"];
%! unwind_protect
%!   for format = {"-text", "-binary", "-v7", "-v6"}
%!     model = M;
%!     save (format{1}, file, "model");
%!     clear model;
%!     loaded = load (file);
%!     assert (isequal (num2hex (run_all (loaded.model)), num2hex (want)), format{1});
%!   endfor
%! unwind_protect_cleanup
%!   if (isfile (file))
%!     delete (file);
%!   endif
%! end_unwind_protect

%!test
%! ## A stale or foreign struct: each refused with a message that says why.
%! old = struct ("N", M.N, "p", M.p, "x0", M.x(1), "x", M.x, "acf", M.acf);
%! cases = {old, "older version of ts_model";
%!          setfield(M, "version", "ts_model 1"), "another version of ts_model";
%!          rmfield(M, "checksum"), "lacks its field checksum";
%!          setfield(M, "x", M.x .* (1 + eps)), "does not match its checksum";
%!          setfield(M, "acf", [M.acf(1) * (1 + eps); M.acf(2:end)]), "does not match its checksum";
%!          setfield(M, "logdet", M.logdet + 1), "does not match its checksum";
%!          setfield(M, "trace", flipud(M.trace)), "does not match its checksum";
%!          setfield(M, "checksum", M.checksum + [0; 1]), "does not match its checksum";
%!          setfield(M, "checksum", [0.5; 1]), "checksum is not one ts_model wrote";
%!          setfield(M, "x", M.x(1:end-1)), "x must be 1100-by-1";
%!          setfield(M, "x", single(M.x)), "x must be a full double array";
%!          setfield(M, "d2acf", []), "inconsistent";
%!          setfield(M, "record", [7; 0]), "record is not one ts_model wrote";
%!          setfield(M, "options", [5; 0; 0]), "options must be";
%!          struct(), "model from ts_model";
%!          [M, M], "model from ts_model";
%!          42, "model from ts_model"};
%! for c = 1:rows (cases)
%!   for call = {@(m) ts_loglik(m, x), @(m) ts_fisher(m), @(m) ts_hessian(m, x), ...
%!               @(m) ts_solve(m, x), @(m) ts_forecast(m, x, 0.1)}
%!     try
%!       call{1} (cases{c, 1});
%!       error ("case %d: no error", c);
%!     catch err
%!       assert (! isempty (strfind (err.message, cases{c, 2})), "case %d: %s", c, err.message);
%!       assert (! isempty (regexp (err.message, "^ts_(loglik|fisher|hessian|solve|forecast): ")),
%!               "case %d: %s", c, err.message);
%!     end_try_catch
%!   endfor
%! endfor

%!test
%! ## Other processes, with other OpenMP and FFTW thread settings, give the
%! ## same bits: the C++ model's FFTs are single-threaded, planned without
%! ## measurement.
%! want = num2hex (run_all (M));
%! dirs = cellfun (@(f) fileparts (which (f)), {"ts_model", "ts_model_mex", "likelihood_state_test"}, ...
%!                 "UniformOutput", false);
%! file = [tempname(), ".txt"];
%! script = fullfile (tempdir (), sprintf ("likelihood_state_run_%d.m", getpid ()));
%! [~, name] = fileparts (script);
%! code = sprintf (["addpath ('%s'); N = 1100; k = (0:N-1)'; H = 0.8;\n", ...
%!   "u = @(t, m) abs (t) .^ (2*H) .* (2 * log (max (abs (t), 1))) .^ m;\n", ...
%!   "lag = @(m) (u (k + 1, m) - 2 * u (k, m) + u (k - 1, m)) / 2;\n", ...
%!   "acf = 1.5 * lag (0);  dacf = [1.5 * lag(1), lag(0)];\n", ...
%!   "d2acf = zeros (N, 2, 2); d2acf(:, 1, 1) = 1.5 * lag (2); d2acf(:, 1, 2) = lag (1); d2acf(:, 2, 1) = lag (1);\n", ...
%!   "x = [sin(0.37 * k) + 0.1 * mod(k, 7), cos(0.11 * k)];\n", ...
%!   "M = ts_model (acf, dacf, d2acf);\n", ...
%!   "r = [ts_loglik(M, x, 0.1, [k / N, (k / N).^2]); (nthargout (2, @ts_loglik, M, x))(:);", ...
%!   " ts_fisher(M, [k / N, ones(N, 1)], 2)(:); ts_hessian(M, x)(:); ts_solve(M, x)(:);", ...
%!   " ts_forecast(M, x, [acf(end); acf(end)])(:);", ...
%!   " (nthargout (2, @ts_forecast, M, x, [acf(end); acf(end)]))(:)];\n", ...
%!   "fid = fopen ('%s', 'w'); fprintf (fid, '%%s\\n', cellstr (num2hex (r)){:}); fclose (fid);\n"], ...
%!   strjoin (dirs, pathsep ()), file);
%! fid = fopen (script, "w");  fputs (fid, code);  fclose (fid);
%! unwind_protect
%!   for threads = {"1", "4", "15"}
%!     command = sprintf ("OMP_NUM_THREADS=%s octave-cli -q -H --no-init-file --path '%s' --eval '%s'", ...
%!                        threads{1}, fileparts (script), name);
%!     [status, out] = system (command);
%!     assert (status, 0, out);
%!     got = strsplit (strtrim (fileread (file)), "\n")';
%!     assert (isequal (char (got), want), ["OMP_NUM_THREADS=", threads{1}]);
%!     delete (file);
%!   endfor
%! unwind_protect_cleanup
%!   delete (script);
%!   if (isfile (file))
%!     delete (file);
%!   endif
%! end_unwind_protect

%!function write_matrix (file, A)
%!  fid = fopen (file, "w");
%!  fprintf (fid, "%d %d\n", rows (A), columns (A));
%!  fprintf (fid, [repmat("%.17g ", 1, columns (A)), "\n"], A');
%!  fclose (fid);
%!endfunction

%!function out = mexcall_results (stage, inputs, nlhs)
%!  files = cell (1, numel (inputs));
%!  for i = 1:numel (inputs)
%!    files{i} = [tempname(), ".txt"];
%!    write_matrix (files{i}, inputs{i});
%!  endfor
%!  [status, text] = system (sprintf ("'%s' --nlhs %d '%s' %s", fullfile (stage, "mexcall"), nlhs, ...
%!                                    fullfile (stage, "ts_model_mex.mexa64"), strjoin (files, " ")));
%!  cellfun (@delete, files);
%!  assert (status, 0, text);
%!  blocks = strsplit (text, "# result ");
%!  out = {};
%!  for b = blocks(2:end)
%!    lines = strsplit (strtrim (b{1}), "\n");
%!    sz = sscanf (lines{2}, "%d %d")';
%!    values = sscanf (strjoin (lines(3:end), " "), "%f");
%!    out{end+1} = reshape (values, fliplr (sz))';
%!  endfor
%!endfunction

%!test
%! ## The MATLAB-host module (glnxa64) and the Octave module: the same bits
%! ## for the model's state and for the log-likelihood and gradient.
%! stage = getenv ("MEXSCHUR_STAGE_DIR");
%! if (isempty (stage))
%!   return;
%! endif
%! assert (isfile (fullfile (stage, "mexcall")), "no mexcall in %s", stage);
%! options = [0; 1000; 0];
%! d2 = reshape (d2acf, rows (d2acf), 4);
%! state = mexcall_results (stage, {0, acf, dacf, d2, options}, 6);
%! [sx, slogdet, strace, strace2, srecord, schecksum] = ts_model_mex (0, acf, dacf, d2, options);
%! assert (isequal (num2hex ([state{1}; state{2}; state{3}; state{4}(:); state{5}; state{6}]), ...
%!                  num2hex ([sx; slogdet; strace; strace2(:); srecord; schecksum])));
%! args = {acf, dacf, d2, sx, slogdet, strace, strace2, srecord, options, schecksum};
%! theirs = mexcall_results (stage, [{1}, args, {x, []}], 2);
%! [ll, grad] = ts_model_mex (1, args{:}, x, []);
%! assert (isequal (num2hex ([theirs{1}; theirs{2}]), num2hex ([ll; grad])));

## ts_model_mex called directly with what it must not trust: each call
## refused with its message, nothing read past an array's end.
%!test
%! a = [2; 0.5; 0.1];  o = [0; 1000; 0];
%! [sx, sl, st, st2, sr, sc] = ts_model_mex (0, a, a, [], o);
%! s = {a, a, [], sx, sl, st, st2, sr, o, sc};
%! calls = {{}, "an operation code is required";
%!          {"x"}, "operation code must be a double scalar";
%!          {6}, "unknown operation code";
%!          {1.5}, "unknown operation code";
%!          {0, a, a, []}, "5 inputs required";
%!          {0, a', a, [], o}, "acf must be a double column";
%!          {0, a, [a; 1], [], o}, "dacf must be 3-by-1";
%!          {0, a, a, ones(3, 2), o}, "d2acf must be 3-by-1";
%!          {0, a, a, [], [0; 1000]}, "options must be 3-by-1";
%!          {0, a, a, [], [3; 1000; 0]}, "options must be [route";
%!          {0, a, a, [], [0; -1; 0]}, "options must be [route";
%!          {0, a, a, [], [0; 1000; 2]}, "options must be [route";
%!          {0, a, single(a), [], o}, "dacf must be a full double array";
%!          {0, a, sparse(a), [], o}, "dacf must be a full double array";
%!          {1, s{:}, ones(2, 1), []}, "e must be a full double array of 3 rows";
%!          {1, s{:}, ones(3, 0), []}, "e must be a full double array of 3 rows";
%!          {1, s{:}, ones(3, 1), ones(3, 2)}, "dmu must be 3-by-1";
%!          {2, s{:}, [], 0}, "k, the number of series, must be a positive integer";
%!          {2, s{:}, [], 1.5}, "k, the number of series, must be a positive integer";
%!          {3, s{:}, ones(3, 1), [], ones(3, 2)}, "d2mu must be 3-by-1";
%!          {4, s{:}, ones(4, 1)}, "b must be a full double array of 3 rows";
%!          {5, s{:}, ones(3, 1), zeros(0, 1)}, "acf_ahead must have h >= 1 rows";
%!          {5, s{:}, ones(3, 1), ones(2, 2)}, "acf_ahead must be 2-by-1";
%!          {1, s{1:9}, [sc(1); 2^32], ones(3, 1), []}, "checksum is not one ts_model wrote"};
%! for c = 1:rows (calls)
%!   try
%!     ts_model_mex (calls{c, 1}{:});
%!     error ("call %d: no error", c);
%!   catch err
%!     assert (! isempty (strfind (err.message, calls{c, 2})), "call %d: %s", c, err.message);
%!   end_try_catch
%! endfor
%! ## More results than an operation has.
%! fail ("[a1, a2] = ts_model_mex (4, s{:}, ones (3, 1))", "Too many  output arguments");
