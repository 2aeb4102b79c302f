function [G, y] = gen_quad_inputs(acf, y)
%GEN_QUAD_INPUTS  Inputs of GEN_QUAD and GEN_QUAD_PROPER for two windows of a stationary series.
%   [G, Y] = GEN_QUAD_INPUTS(ACF, Y) returns the generator G of
%
%       T = [S, [0; I]; [0, I], 0],   S = [S11, S12; S21, S22] = toeplitz(ACF(1:2m)),
%
%   the block form of GEN_QUAD (blocks of m rows, I the identity): S is the
%   covariance of 2m consecutive values of a stationary series with
%   autocovariance ACF, cut into a past window (block 1) and a future window
%   (block 2). With the conditional covariance of the future window given
%   the past one, C = S22 - S21*(S11\S12), [R1, R2] = GEN_QUAD(G, Y) gives
%
%     R1  -trace(inv(C))
%     R2  -C\y
%
%   Inputs:
%     ACF  real vector: the autocovariance at lags 0, 1, ... (ACF(1) > 0),
%          at least 2m values; values after lag 2m-1 are not used. S must
%          be positive definite; that is not checked here.
%     Y    real vector y of m values; m = numel(Y). Without Y (or with
%          []), m = floor(numel(ACF)/2) and y = [1; 0; ...; 0].
%
%   Outputs:
%     G  3m-by-4 generator (J = diag([1, 1, -1, -1])): every entry exact
%        but those of rows 1 and m+1 in the pair of their start, rounded
%        once (GEN_FROM_BLOCKS); built in O(m).
%     Y  m-by-1 column.
%
%   Errors: ACF or Y not a real finite vector, ACF(1) <= 0, fewer than 2m
%   (at least 2) values in ACF.
%
%   Example (AR(1) correlation of 4 past and 4 future values):
%     m = 4;  acf = 0.9 .^ (0:2*m-1)';
%     [G, y] = gen_quad_inputs(acf, ones(m, 1));
%     [r1, r2] = gen_quad(G, y);
%     S = toeplitz(acf);  a = 1:m;  b = m+1:2*m;
%     C = S(b, b) - S(b, a) * (S(a, a) \ S(a, b));
%     [r1, -trace(inv(C))]                % equal to rounding
%     [r2, -C \ y]
%
%   See also GEN_QUAD, GEN_QUAD_PROPER, GEN_CROSS_INPUTS, GEN_FROM_BLOCKS.

caller = 'gen_quad_inputs';
if nargin < 1 || nargin > 2
  error('%s: usage: [G, y] = gen_quad_inputs(acf [, y])', caller);
end
if nargin < 2
  y = [];
end
[acf, m, y] = window_and_vector(acf, y, 2, caller);
[W, at] = stationary_columns(acf, [m; m], 3*m);
W(2*m + 1, 2) = 1;                        % the identity T32 starts in column m+1
G = pairs_generator(W, at, [m; m; m], @() layout_blocks(acf, m));
end

function blocks = layout_blocks(acf, m)
blocks = cell(3);
blocks(1:2, 1:2) = stationary_blocks(acf, [m; m]);
blocks(3, :) = {0, 'I', 0};
end
