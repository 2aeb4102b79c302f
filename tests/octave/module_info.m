function info = module_info (name)
  ## info = module_info (NAME): what the tests know of one module.
  ##   .name, .family   the module and its kernel family (terms, curv, quad,
  ##                    cross, fastterms, predict)
  ##   .inputs          inputs required (2 or 3)
  ##   .results         most results
  ##   .rows            @(N, K) the row count of every result (one column each)
  ##   .plain           for a proper variant the plain module, else ""
  ##   .min_block       the smallest block size for which the block reading of
  ##                    the results holds (gen_curv zeroes the last two rows of
  ##                    the generator, which belong to the third block row only
  ##                    from m0 = 3 on)
  families = struct ( ...
    "terms",     {{2, 8, @(N, K) [1, 1, fix(N/3), fix(N/3), 1, 1, 1, 1]}}, ...
    "curv",      {{2, 2, @(N, K) [1, fix(N/3)]}}, ...
    "quad",      {{2, 2, @(N, K) [1, fix(N/3)]}}, ...
    "cross",     {{3, 3, @(N, K) [1, fix(N/4), 1]}}, ...
    "fastterms", {{2, 5, @(N, K) [1, 1, 1, 1, fix(N/2)]}}, ...
    "predict",   {{2, 2, @(N, K) [N-K-1, N-K-1]}});
  modules = { ...
    "gen_terms",          "terms",     1;
    "gen_terms_proper",   "terms",     1;
    "gen_curv",           "curv",      3;
    "gen_curv_proper",    "curv",      3;
    "gen_curv_alt",       "curv",      1;
    "gen_quad",           "quad",      1;
    "gen_quad_proper",    "quad",      1;
    "gen_cross",          "cross",     1;
    "gen_cross_proper",   "cross",     1;
    "gen_fastterms",      "fastterms", 1;
    "gen_predict",        "predict",   1;
    "gen_predict_proper", "predict",   1};
  row = find (strcmp (modules(:, 1), name));
  if (isempty (row))
    error ("module_info: unknown module '%s'", name);
  endif
  family = modules{row, 2};
  facts = families.(family);
  info.name = name;
  info.family = family;
  info.inputs = facts{1};
  info.results = facts{2};
  info.rows = facts{3};
  info.plain = "";
  if (numel (name) > 7 && strcmp (name(end-6:end), "_proper"))
    info.plain = name(1:end-7);
  endif
  info.min_block = modules{row, 3};
endfunction
