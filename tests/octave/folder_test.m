## Tests of the Octave stage folder as users see it: every built module is a
## .mex with its help file beside it, help on the folder lists them, and each
## module links to nothing but what it needs.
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

%!test
%! ## Symbols of the kinds KINDS (nm letters) that nm lists, without versions.
%! symbols = @(text, kinds) cellfun (@(t) regexprep (t{1}, "@.*", ""), ...
%!   regexp (text, ['(?m)^\s*\S*\s+[', kinds, ']\s+(\S+)$'], "tokens"), "UniformOutput", false);
%! ## A module exports mexFunction and mexVersion only; it takes from outside
%! ## only the host calls of the gateway, malloc and free, log (modules with a
%! ## log-determinant) and sqrt (proper variants, for the rotation), and needs
%! ## only the C and math libraries: no C++ run-time, no Octave library (Octave
%! ## resolves mx* and mex* when it loads the module).
%! host = {"mxGetM", "mxGetN", "mxGetPr", "mxCreateDoubleMatrix", "mxIsDouble", ...
%!         "mxIsSparse", "mexErrMsgTxt"};
%! with_log = {"gen_terms", "gen_terms_proper", "gen_fastterms"};
%! for k = 1:numel (names)
%!   file = fullfile (stage, [names{k}, ".mex"]);
%!   [status, text] = system (["nm -D --defined-only ", file]);
%!   assert (status, 0);
%!   exported = symbols (text, "TtDdBb");
%!   assert (isequal (sort (exported), {"mexFunction", "mexVersion"}),
%!           "%s exports %s", names{k}, strjoin (exported, ", "));
%!   [status, text] = system (["nm -D --undefined-only ", file]);
%!   assert (status, 0);
%!   imported = symbols (text, "U");
%!   allowed = [host, {"malloc", "free"}];
%!   required = {"malloc", "free", "mexErrMsgTxt"};
%!   if (any (strcmp (names{k}, with_log)))
%!     allowed{end+1} = "log";
%!     required{end+1} = "log";
%!   endif
%!   if (numel (names{k}) > 7 && strcmp (names{k}(end-6:end), "_proper"))
%!     allowed{end+1} = "sqrt";
%!     required{end+1} = "sqrt";
%!   endif
%!   extra = setdiff (imported, allowed);
%!   assert (isempty (extra), "%s imports %s", names{k}, strjoin (extra, ", "));
%!   missing = setdiff (required, imported);
%!   assert (isempty (missing), "%s does not import %s", names{k}, strjoin (missing, ", "));
%!   [status, text] = system (["readelf -d ", file]);
%!   assert (status, 0);
%!   needed = cellfun (@(t) t{1}, regexp (text, 'NEEDED\)\s+Shared library: \[([^]]+)\]', "tokens"), ...
%!                     "UniformOutput", false);
%!   extra = setdiff (needed, {"libc.so.6", "libm.so.6"});
%!   assert (isempty (extra), "%s needs %s", names{k}, strjoin (extra, ", "));
%! endfor
