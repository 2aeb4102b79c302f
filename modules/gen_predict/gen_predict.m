%GEN_PREDICT  Conditional variances and means given the first K variables, from a generator.
%   [R1, R2] = GEN_PREDICT(G, X) runs K = rows(X) steps of the generalized
%   Schur algorithm on the generator G of a symmetric matrix T whose rows
%   form three blocks: 1 .. K, K+1 .. N-1 and the last row N. It eliminates
%   T11 = T(1:K, 1:K) and returns, for each of the L = N-K-1 rows of the
%   middle block,
%
%     R1  L-by-1   -T(N, 1:K) * (T11 \ T(1:K, K+t))       for t = 1 .. L
%     R2  L-by-1    T(K+t, 1:K) * (T11 \ T(1:K, K+t))
%
%   without forming T or an inverse. For the covariance T of zero-mean
%   Gaussian variables, T(K+t, K+t) - R2(t) is the conditional variance of
%   variable K+t given the first K; and when the last row holds the observed
%   values y of the first K variables, T(N, 1:K) = y', -R1(t) is the
%   conditional mean of variable K+t given them: the forecast.
%
%   Inputs:
%     G  N-by-n real double generator: T - F*T*F' = G*J*G', where J = +1 on
%        the first floor(n/2) columns and -1 on the others, and the lower
%        shift F is cut at the block starts, rows 1, K+1 and N of T.
%        GEN_PREDICT_INPUTS builds G from autocovariances, GEN_FROM_BLOCKS
%        from blocks, GEN_FROM_MATRIX from a dense T.
%     X  any array with K rows: only its row count is used (its class,
%        columns and contents are not read). K must be less than N.
%
%   Only T11, T(1:K, K+1:N-1) and T(N, 1:K) enter the results.
%   K = 0: no step runs and both results are N-1 zeros; K = N-1: both are
%   0-by-1. A zero pivot (a singular leading minor of T11) gives Inf or NaN.
%
%   Errors (Octave puts "gen_predict: " in front):
%     "Two inputs required."          unless called with exactly two inputs
%     "Too many  output arguments"    for more than two outputs
%     "Input 1 must be ..."           G not a full real double array
%                                     (int32, single, logical, char or sparse)
%     "Input 2 must have fewer rows than input 1 ..."   K >= N
%
%   Example (forecasts of an AR(1) series 3 steps ahead from 5 values):
%     K = 5;  L = 3;  rho = 0.8;
%     acf = rho .^ (0:K+L-1)';                  % correlation of K+L values
%     y = [0.2; -0.4; 0.1; 0.9; 1.3];           % the observed first K
%     [G, X] = gen_predict_inputs(acf, y, L);   % X = zeros(K, 0)
%     [r1, r2] = gen_predict(G, X);
%     [-r1, rho .^ (1:L)' * y(end)]             % forecasts, equal to rounding
%     [1 - r2, 1 - rho .^ (2*(1:L))']           % their error variances
%
%   See also GEN_PREDICT_PROPER, GEN_PREDICT_INPUTS, GEN_FROM_MATRIX.
