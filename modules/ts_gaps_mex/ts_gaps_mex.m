%TS_GAPS_MEX  The likelihood of a stationary series with gaps in C++, as TS_GAPS calls it.
%   Not meant to be called directly: TS_GAPS checks its arguments, gives the
%   messages and calls
%
%     [ll, grad, mean, var, F, route] = TS_GAPS_MEX(acf, dacf, observed, e, route)
%
%   acf N-by-1, dacf N-by-p or [], observed N values (nonzero: observed),
%   e N-by-k, route 0 (automatic), 1 (Schur complement on the missing
%   positions) or 2 (dense Cholesky of the observed covariance).
%
%   See also TS_GAPS.
