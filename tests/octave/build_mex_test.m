## Tests of octave/build_mex.m run inside Octave: it compiles every module
## from the sources with mkoctfile --mex, into a temporary folder, and the
## modules it makes give the results of the ones the CMake build staged, bit
## for bit (same sources, same arithmetic flags). MEXSCHUR_OCTAVE_STAGE_DIR
## names the CMake stage folder, MEXSCHUR_MODULES the registered modules.

%!shared stage, names, toeplitz_names
%! stage = getenv ("MEXSCHUR_OCTAVE_STAGE_DIR");
%! names = sort (strsplit (getenv ("MEXSCHUR_MODULES"), ","));
%! toeplitz_names = sort (strsplit (getenv ("MEXSCHUR_TOEPLITZ_MODULES"), ","));

## Every result of every module on one generator, from whichever copy of the
## modules is first on the path.
%!function results = call_every_module (names)
%!  randn ("state", 11);
%!  G = randn (12, 4);
%!  results = struct ();
%!  for k = 1:numel (names)
%!    info = module_info (names{k});
%!    switch (info.family)
%!      case "predict"
%!        args = {zeros(6, 1)};
%!      case "cross"
%!        args = {randn(12, 1), 0.75};
%!      otherwise
%!        args = {randn(12, 1)};
%!    endswitch
%!    out = cell (1, info.results);
%!    [out{:}] = feval (names{k}, G, args{:});
%!    results.(names{k}) = out;
%!  endfor
%!endfunction

%!test
%! outdir = tempname ();
%! unwind_protect
%!   built = build_mex (outdir);
%!   [~, files, extensions] = cellfun (@fileparts, built, "UniformOutput", false);
%!   assert (sort (files), sort ([names, toeplitz_names]));
%!   assert (unique (extensions), {".mex"});
%!   for k = 1:numel (names)
%!     assert (isfile (fullfile (outdir, [names{k}, ".m"])));
%!   endfor
%!   assert (isfile (fullfile (outdir, "Contents.m")));
%!   assert (isfile (fullfile (outdir, "gen_from_matrix.m")));
%!
%!   addpath (outdir);
%!   clear (names{:});
%!   assert (which (names{1}), fullfile (outdir, [names{1}, ".mex"]));
%!   assert (! isempty (strfind (evalc (["help ", names{1}]), upper (names{1}))));
%!   theirs = call_every_module (names);
%!   a = 0.6 .^ (0:1499)';  v = sin (1:1500)';
%!   [t{1:7}] = toeplitz_terms (a, v);
%!   [s{1:10}] = toeplitz_score (a, a, v);
%!   rmpath (outdir);
%!   clear (names{:}, toeplitz_names{:});
%!   [t0{1:7}] = toeplitz_terms (a, v);
%!   [s0{1:10}] = toeplitz_score (a, a, v);
%!   assert (t, t0, 0);
%!   assert (s, s0, 0);
%!   assert (which (names{1}), fullfile (stage, [names{1}, ".mex"]));
%!   ours = call_every_module (names);
%!   for k = 1:numel (names)
%!     assert (theirs.(names{k}), ours.(names{k}), 0);
%!   endfor
%! unwind_protect_cleanup
%!   if (any (strcmp (strsplit (path (), pathsep ()), outdir)))
%!     rmpath (outdir);
%!   endif
%!   clear (names{:}, toeplitz_names{:});
%!   confirm_recursive_rmdir (false, "local");
%!   if (isfolder (outdir))
%!     rmdir (outdir, "s");
%!   endif
%! end_unwind_protect

%!test
%! ## A list of names builds just those.
%! outdir = tempname ();
%! unwind_protect
%!   built = build_mex (outdir, {"gen_quad"});
%!   assert (built, {fullfile(outdir, "gen_quad.mex")});
%!   assert (numel (dir (fullfile (outdir, "*.mex"))), 1);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (outdir, "s");
%! end_unwind_protect

%!error <no module named gen_nothing> build_mex (tempname (), {"gen_nothing"})
