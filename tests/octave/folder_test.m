## Tests of the Octave stage folder as users see it: every built module is a
## .mex with its help file beside it, and help on the folder lists them.
## MEXSCHUR_OCTAVE_STAGE_DIR names the folder, MEXSCHUR_MODULES (comma
## separated) the modules the build registered.

%!shared stage, names
%! stage = getenv ("MEXSCHUR_OCTAVE_STAGE_DIR");
%! names = strsplit (getenv ("MEXSCHUR_MODULES"), ",");

%!test
%! ## Twelve modules, each a .mex beside its help-only .m; Octave runs the .mex.
%! assert (numel (names), 12);
%! for k = 1:numel (names)
%!   assert (isfile (fullfile (stage, [names{k}, ".mex"])), names{k});
%!   assert (isfile (fullfile (stage, [names{k}, ".m"])), names{k});
%!   assert (which (names{k}), fullfile (stage, [names{k}, ".mex"]));
%! endfor
%! assert (isfile (fullfile (stage, "gen_from_matrix.m")));

%!test
%! ## help on the folder prints Contents.m: one line per function.
%! shown = evalc ("help (stage)");
%! for name = [names, {"gen_from_matrix"}]
%!   assert (! isempty (regexp (shown, ['^\s*', name{1}, '\s+- \S'], "lineanchors", "once")),
%!           "Contents.m lacks a line for %s", name{1});
%! endfor

%!test
%! ## A help-only .m in ANOTHER folder than its .mex does not give the help:
%! ## Octave then runs whichever comes first on the path. Beside it, it does.
%! other = tempname ();
%! mkdir (other);
%! unwind_protect
%!   copyfile (fullfile (stage, "gen_terms.m"), other);
%!   addpath (other);
%!   assert (which ("gen_terms"), fullfile (other, "gen_terms.m"));
%!   fail ("gen_terms (ones (3, 2), 1)");
%!   rmpath (other);
%!   assert (which ("gen_terms"), fullfile (stage, "gen_terms.mex"));
%!   assert (size (gen_terms (ones (3, 2), 1)), [1, 1]);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (other, "s");
%! end_unwind_protect
