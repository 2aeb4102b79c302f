function [W, at] = stationary_columns(acf, sizes, N)
%STATIONARY_COLUMNS  The pair vectors of toeplitz(acf) cut into consecutive windows.
%   The covariance S of consecutive windows of SIZES values of a stationary
%   series (autocovariance ACF, lags 0, 1, ...), with the shift cut at the
%   window starts, has the displacement sum_j (e_j*w_j' + w_j*e_j'), e_j
%   the start row of window j: w_j is column j of S (lags abs(g - start))
%   with its entry at its own start halved and its entries at the earlier
%   starts zero (column i < j carries them). W holds the w_j in N rows (rows
%   after sum(SIZES) zero), AT the start rows, 1-based, as GEN_FROM_BLOCKS
%   folds them.
first = [0; cumsum(sizes(:))];
rows = (0:first(end)-1)';
p = numel(sizes);
W = zeros(N, p);
for j = 1:p
  W(1:first(end), j) = acf(abs(rows - first(j)) + 1);
  W(first(1:j-1) + 1, j) = 0;
  W(first(j) + 1, j) = W(first(j) + 1, j) / 2;
end
at = first(1:p) + 1;
end
