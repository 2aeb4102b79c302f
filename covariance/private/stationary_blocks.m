function blocks = stationary_blocks(acf, sizes)
%STATIONARY_BLOCKS  Blocks of toeplitz(acf) cut into consecutive windows.
%   BLOCKS{i, j} (i >= j) is the covariance of window i with window j of a
%   stationary series with autocovariance ACF (lags 0, 1, ...; at least
%   sum(SIZES) values), in the forms GEN_FROM_BLOCKS takes: the vector of a
%   diagonal block, {first column, first row} of one below it. Blocks above
%   the diagonal are empty.
b = numel(sizes);
first = [0; cumsum(sizes(:))];
blocks = cell(b);
for i = 1:b
  blocks{i, i} = acf(1:sizes(i));
  for j = 1:i-1
    lag = first(i) - first(j);            % >= sizes(j): every lag below is >= 1
    blocks{i, j} = {acf(lag + (1:sizes(i))), acf(lag + 1:-1:lag - sizes(j) + 2)};
  end
end
end
