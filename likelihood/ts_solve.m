function z = ts_solve(M, b)
%TS_SOLVE  inv(Sigma)*b for the covariance of a TS_MODEL, in O(N log N) per column.
%   Z = TS_SOLVE(M, B) solves Sigma*Z = B, Sigma = toeplitz(ACF) of the
%   model M (TS_MODEL), for the N-by-k array B, without forming Sigma: the
%   Gohberg-Semencul form of inv(Sigma) from its first column (four
%   triangular Toeplitz products by FFT) and two steps of iterative
%   refinement with the residual B - Sigma*Z (an FFT product). The error
%   is about that of a backward stable solve, cond(Sigma)*eps relative.
%
%   Errors: B not real and finite with N rows.
%
%   Example:
%     acf = 0.9 .^ (0:99)';  M = ts_model(acf);
%     b = randn(100, 2);
%     norm(ts_solve(M, b) - toeplitz(acf) \ b)      % rounding
%
%   See also TS_MODEL, TS_LOGLIK.

if nargin ~= 2 || ~isstruct(M) || ~isfield(M, 'x0')
  error('ts_solve: usage: z = ts_solve(M, b), M from ts_model');
end
b = ts_check_data(b, 'b', 'ts_solve', M.N);
z = ts_refined_solve(M, b, 2);
end
