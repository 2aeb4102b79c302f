function mask = ts_mask(mask, x, caller)
%TS_MASK  The mask as a double N-by-1 or N-by-k array ([] for none) for the data X (N-by-k), or an error.
%   With a mask, the values of X it marks as observed must be finite.
if isempty(mask)
  mask = [];
  return
end
N = size(x, 1);
if isvector(mask) && numel(mask) == N
  mask = mask(:);
end
if size(mask, 1) ~= N || (size(mask, 2) ~= 1 && size(mask, 2) ~= size(x, 2))
  error('%s: the mask must be N-by-1 or N-by-k (N = %d, k = %d series), not %d-by-%d', ...
        caller, N, size(x, 2), size(mask, 1), size(mask, 2));
end
mask = double(mask);
if any(any(bsxfun(@and, ~isfinite(x), mask ~= 0)))
  error('%s: x is NaN or Inf at a position the mask marks as observed', caller);
end
end
