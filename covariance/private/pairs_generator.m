function G = pairs_generator(W, at, sizes, blocks)
%PAIRS_GENERATOR  Generator of a layout from its pair vectors, as GEN_FROM_BLOCKS builds it.
%   W holds the pair vectors of the layout with block orders SIZES, written
%   down in closed form by a helper (column k belongs to start row AT(k)),
%   with the start-row entries folded as GEN_FROM_BLOCKS folds them. That
%   holds when every column has data outside the start rows; otherwise (a
%   degenerate case: blocks of one row, a white-noise autocovariance) the
%   generator comes from GEN_FROM_BLOCKS(BLOCKS(), SIZES). Either way the
%   result is the one GEN_FROM_BLOCKS gives, bit for bit.
starts = cumsum([1; sizes(1:end-1)]);
outside = W;
outside(starts, :) = 0;
if all(any(outside, 1))
  [P, Q] = pair_columns(W, at);
  G = [P, Q];
else
  G = gen_from_blocks(blocks(), sizes);
end
end
