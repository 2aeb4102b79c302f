function [G, rows] = gen_predict_inputs(acf, y, h)
%GEN_PREDICT_INPUTS  Inputs of GEN_PREDICT for forecasting a stationary series from its autocovariance.
%   [G, ROWS] = GEN_PREDICT_INPUTS(ACF, Y, H) returns the inputs of
%   GEN_PREDICT and GEN_PREDICT_PROPER that forecast the H values after the
%   K = numel(Y) observed values Y of a zero-mean stationary series with
%   autocovariance ACF. G is the generator of T of order N = K + H + 1,
%
%       T = [S11, S12, y; S21, S22, 0; y', 0, 0],   [S11, S12; S21, S22] = toeplitz(ACF(1:K+H)),
%
%   with blocks of K, H and 1 rows: the covariance of the K observed and the
%   H future values, and the observed values in the last row. ROWS =
%   zeros(K, 0) carries K (GEN_PREDICT reads only its row count). Then
%   [R1, R2] = GEN_PREDICT(G, ROWS) gives, for t = 1 .. H,
%
%     -R1(t)          = S21(t, :) * (S11 \ y)        the forecast of value K+t
%     ACF(1) - R2(t)  = ACF(1) - S21(t, :) * (S11 \ S12(:, t))
%                                                    its error variance
%
%   the conditional mean and variance of value K+t given the K observed.
%   On ill-conditioned covariances GEN_PREDICT_PROPER is the more accurate
%   one (AR(1) with phi = 0.999999, K = 300, H = 10: forecasts within 6e-9
%   relative, against 2e-6 with GEN_PREDICT).
%
%   Inputs:
%     ACF  real vector of at least K+H values: the autocovariance at lags
%          0, 1, ... (ACF(1) > 0); values after lag K+H-1 are not used. S11
%          must be positive definite; that is not checked here.
%     Y    real vector of the K >= 1 observed values (mean removed).
%     H    positive integer: the number of values to forecast.
%
%   Outputs:
%     G     (K+H+1)-by-6 generator (J = diag([1, 1, 1, -1, -1, -1]); 4
%           columns for K = 1 or y(2:K) = 0): every entry exact but those
%           of rows 1 and K+1 in the pair of their start, rounded once
%           (GEN_FROM_BLOCKS); built in O(K+H).
%     ROWS  K-by-0 array, input 2 of GEN_PREDICT.
%
%   Errors: ACF or Y not real finite vectors, ACF(1) <= 0, fewer than K+H
%   values in ACF, H not a positive integer.
%
%   Example (AR(1) forecasts 3 steps ahead from 5 values):
%     rho = 0.8;  acf = rho .^ (0:7)';
%     y = [0.2; -0.4; 0.1; 0.9; 1.3];
%     [G, X] = gen_predict_inputs(acf, y, 3);    % X = zeros(5, 0)
%     [r1, r2] = gen_predict(G, X);
%     [-r1, rho .^ (1:3)' * y(end)]              % forecasts, equal to rounding
%     [acf(1) - r2, 1 - rho .^ (2*(1:3))']       % their error variances
%
%   See also GEN_PREDICT, GEN_PREDICT_PROPER, GEN_FROM_BLOCKS.

caller = 'gen_predict_inputs';
if nargin ~= 3
  error('%s: usage: [G, rows] = gen_predict_inputs(acf, y, h)', caller);
end
y = check_vector(y, 'y', caller);
K = numel(y);
if ~isnumeric(h) || ~isreal(h) || ~isscalar(h) || ~isfinite(h) || h ~= round(h) || h < 1
  error('%s: h must be a positive integer (the number of values to forecast)', caller);
end
h = double(h);
acf = check_acf(acf, 'acf', caller, K + h);
N = K + h + 1;
[W, at] = stationary_columns(acf, [K; h], N);
W(N, 1) = y(1);                           % the last row [y', 0, 0] ...
W = [W, zeros(N, 1)];
W(2:K, 3) = y(2:K);                       % ... and its column below the start
G = pairs_generator(W, [at; N], [K; h; 1], @() layout_blocks(acf, y, K, h));
rows = zeros(K, 0);
end

function blocks = layout_blocks(acf, y, K, h)
blocks = cell(3);
blocks(1:2, 1:2) = stationary_blocks(acf, [K; h]);
blocks(3, :) = {{y(1), y}, 0, 0};
end
