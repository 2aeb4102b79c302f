function T = solve_displacement (G, starts, D)
  ## T = solve_displacement (G, STARTS): the symmetric matrix that the
  ## generator G stands for, T - F*T*F' = G*J*G' (J = +1 on the first
  ## floor(n/2) columns, -1 on the others; F the lower shift cut at the block
  ## starts STARTS, 1-based). F is nilpotent, so T = sum_k F^k*(G*J*G')*F'^k,
  ## reached by N steps of T := D + F*T*F'. With D given, it is used as the
  ## displacement G*J*G' (formed by the caller in an order of its own).
  [N, n] = size (G);
  h = fix (n / 2);
  J = diag ([ones(1, h), -ones(1, n - h)]);
  F = diag (ones (N - 1, 1), -1);
  for s = starts(starts > 1)
    F(s, s - 1) = 0;
  endfor
  if (nargin < 3)
    D = G * J * G';
  endif
  T = zeros (N);
  for k = 1:N
    T = D + F * T * F';
  endfor
endfunction
