function z = ts_solve(M, b)
%TS_SOLVE  inv(Sigma)*b for the covariance of a TS_MODEL, in O(N log N) per column.
%   Z = TS_SOLVE(M, B) solves Sigma*Z = B, Sigma = toeplitz(ACF) of the
%   model M (TS_MODEL), for the N-by-k array B, without forming Sigma: the
%   Gohberg-Semencul form of inv(Sigma) from its first column (triangular
%   Toeplitz products by FFT) and iterative refinement with the residual
%   B - Sigma*Z, in C++ (TS_MODEL_MEX). The error is about that of a
%   backward stable solve, cond(Sigma)*eps relative. Columns are series as
%   in TS_LOGLIK (a row of N values, N > 1, is one column).
%
%   Errors: B not real and finite with N rows.
%
%   Example:
%     acf = 0.9 .^ (0:99)';  M = ts_model(acf);
%     b = randn(100, 2);
%     norm(ts_solve(M, b) - toeplitz(acf) \ b)      % rounding
%
%   See also TS_MODEL, TS_LOGLIK.

if nargin ~= 2
  error('ts_solve: usage: z = ts_solve(M, b), M from ts_model');
end
state = ts_state(M, 'ts_solve');
b = ts_check_data(b, 'b', 'ts_solve', M.N);
if ndims(b) > 2
  error('ts_solve: b must be N-by-k');
end
z = ts_mex('ts_solve', 4, state{:}, b);
end
