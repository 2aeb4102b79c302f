function [T, starts, args] = block_case (family, m, kind, odd)
  ## [T, STARTS, ARGS] = block_case (FAMILY, M, KIND [, ODD]): a symmetric
  ## matrix T in the block form that FAMILY's results speak of, its block
  ## starts (1-based, for gen_from_matrix) and the inputs after the generator.
  ## Blocks have M rows; their content comes from covariance_source (KIND, .)
  ## and the vectors from randn (seed it first):
  ##   terms, curv  [A, B', I; B, A2, 0; I, 0, 0]       A, B, A2 from S of order 2M
  ##   quad         [S, [0; I]; [0, I], 0]               S of order 2M
  ##   cross        [S, [0; I; 0]; [0, I, 0], 0]         S of order 3M
  ##   fastterms    [S, I; I, 0]                         S of order M; with ODD
  ##                [A, a, I; a', s, 0; I, 0, 0]         from S of order M+1
  ##   predict      [S, [y; 0]; y', 0, 0]                S of order 2M: K = M
  ##                rows, then M rows of the middle block, then the last row
  ##                holding the values y of the first K variables
  I = eye (m);
  O = zeros (m);
  switch (family)
    case {"terms", "curv"}
      S = covariance_source (kind, 2*m);
      A = S(1:m, 1:m);
      B = S(m+1:2*m, 1:m);
      T = [A, B', I; B, S(m+1:end, m+1:end), O; I, O, O];
      starts = [1, m+1, 2*m+1];
      args = {randn(m, 1)};
    case "quad"
      S = covariance_source (kind, 2*m);
      T = [S, [O; I]; O, I, O];
      starts = [1, m+1, 2*m+1];
      args = {randn(m, 1)};
    case "cross"
      S = covariance_source (kind, 3*m);
      T = [S, [O; I; O]; O, I, O, O];
      starts = [1, m+1, 2*m+1, 3*m+1];
      args = {randn(m, 1), 0.5 + rand()};
    case "fastterms"
      if (nargin > 3 && odd)
        S = covariance_source (kind, m+1);
        T = [S, [I; zeros(1, m)]; I, zeros(m, 1), O];
        starts = [1, 2, m+2];
      else
        S = covariance_source (kind, m);
        T = [S, I; I, O];
        starts = [1, m+1];
      endif
      args = {randn(m, 1)};
    case "predict"
      S = covariance_source (kind, 2*m);
      y = randn (m, 1);
      T = [S, [y; zeros(m, 1)]; y', zeros(1, m + 1)];
      starts = [1, m+1, 2*m+1];
      args = {zeros(m, 1)};
    otherwise
      error ("block_case: unknown family '%s'", family);
  endswitch
endfunction
