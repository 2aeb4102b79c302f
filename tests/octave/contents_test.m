## help on the staged folder (its Contents.m) has a line for every function
## a user finds there: each .m and .mex of the folder, the private helpers
## left out. Run with the staged folder dist/octave on the path:
##   octave-cli -q -H --eval "exit (! test ('contents_test'))"

%!test
%! stage = fileparts (which ("gen_terms"));
%! files = [dir(fullfile (stage, "*.m")); dir(fullfile (stage, "*.mex"))];
%! names = unique (regexprep ({files.name}, '\.(m|mex)$', ""));
%! names(strcmp (names, "Contents")) = [];
%! shown = evalc ("help (stage)");
%! missing = names(cellfun (@(n) isempty (regexp (shown, ['^\s*', n, '\s+- \S'], "lineanchors", "once")), names));
%! assert (isempty (missing), "Contents.m lacks a line for %s", strjoin (missing, ", "));
