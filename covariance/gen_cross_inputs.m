function [G, y, z] = gen_cross_inputs(acf, y, z)
%GEN_CROSS_INPUTS  Inputs of GEN_CROSS and GEN_CROSS_PROPER for three windows of a stationary series.
%   [G, Y, Z] = GEN_CROSS_INPUTS(ACF, Y, Z) returns the generator G of
%
%       T = [S, [0; I; 0]; [0, I, 0], 0],   S = toeplitz(ACF(1:3m)),
%
%   the block form of GEN_CROSS (four blocks of m rows, I the identity): S
%   is the covariance of 3m consecutive values of a stationary series with
%   autocovariance ACF, cut into three windows. With window 1 eliminated,
%
%       C = S22 - S21*(S11\S12),   H = S23 - S21*(S11\S13)
%
%   (C the conditional covariance of window 2 given window 1, H that of
%   windows 2 and 3), [R1, R2, R3] = GEN_CROSS(G, Y, Z) gives
%
%     R1  -trace(H'*inv(C)) / z
%     R2  -H'*(C\y) / z
%     R3  -trace(inv(C))
%
%   Inputs:
%     ACF  real vector: the autocovariance at lags 0, 1, ... (ACF(1) > 0),
%          at least 3m values; values after lag 3m-1 are not used. S must
%          be positive definite; that is not checked here.
%     Y    real vector y of m values; m = numel(Y). Without Y (or with
%          []), m = floor(numel(ACF)/3) and y = [1; 0; ...; 0].
%     Z    real non-zero finite scalar (default 1).
%
%   Outputs:
%     G  4m-by-6 generator (J = diag([1, 1, 1, -1, -1, -1])): every entry
%        exact but those of rows 1, m+1 and 2m+1 in the pair of their
%        start, rounded once (GEN_FROM_BLOCKS); built in O(m).
%     Y  m-by-1 column;  Z  the scalar z.
%
%   Errors: ACF or Y not a real finite vector, ACF(1) <= 0, fewer than 3m
%   (at least 3) values in ACF, Z not a real finite non-zero scalar.
%
%   Example (AR(1) correlation of three windows of 3 values):
%     m = 3;  acf = 0.8 .^ (0:3*m-1)';
%     [G, y, z] = gen_cross_inputs(acf, [1; 2; 3], 2);
%     [r1, r2, r3] = gen_cross(G, y, z);
%     S = toeplitz(acf);  a = 1:m;  b = m+1:2*m;  c = 2*m+1:3*m;
%     C = S(b, b) - S(b, a) * (S(a, a) \ S(a, b));
%     H = S(b, c) - S(b, a) * (S(a, a) \ S(a, c));
%     [r1, -trace(H' / C) / z; r3, -trace(inv(C))]   % equal to rounding
%     [r2, -H' * (C \ y) / z]
%
%   See also GEN_CROSS, GEN_CROSS_PROPER, GEN_QUAD_INPUTS, GEN_FROM_BLOCKS.

caller = 'gen_cross_inputs';
if nargin < 1 || nargin > 3
  error('%s: usage: [G, y, z] = gen_cross_inputs(acf [, y [, z]])', caller);
end
if nargin < 2
  y = [];
end
if nargin < 3 || isempty(z)
  z = 1;
end
if ~isnumeric(z) || ~isreal(z) || ~isscalar(z) || ~isfinite(z) || z == 0
  error('%s: z must be a real, finite, non-zero scalar', caller);
end
z = double(z);
[acf, m, y] = window_and_vector(acf, y, 3, caller);
[W, at] = stationary_columns(acf, [m; m; m], 4*m);
W(3*m + 1, 2) = 1;                        % the identity T42 starts in column m+1
G = pairs_generator(W, at, [m; m; m; m], @() layout_blocks(acf, m));
end

function blocks = layout_blocks(acf, m)
blocks = cell(4);
blocks(1:3, 1:3) = stationary_blocks(acf, [m; m; m]);
blocks(4, :) = {0, 'I', 0, 0};
end
