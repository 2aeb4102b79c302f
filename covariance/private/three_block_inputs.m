function [G, b, scale] = three_block_inputs(caller, acfA, B, b, option)
%THREE_BLOCK_INPUTS  Generator of [A, B', I; B, 0, 0; I, 0, 0] and the vector.
%   A = toeplitz(acfA) of order m = numel(acfA); B an autocovariance vector
%   (toeplitz(B)) or a cell {c, r} (toeplitz(c, r)); b defaults to e_1.
%   With OPTION 'balanced', B is replaced by SCALE*B, SCALE the power of two
%   nearest max(abs(acfA))/max(abs(B)); else SCALE = 1. Errors are named
%   after CALLER.
acfA = check_acf(acfA, 'acfA', caller);
m = numel(acfA);
if iscell(B)
  if numel(B) ~= 2
    error('%s: B as a cell must be {c, r}: first column and first row of B', caller);
  end
  c = check_vector(B{1}, 'B{1} (first column of B)', caller, m);
  r = check_vector(B{2}, 'B{2} (first row of B)', caller, m);
  if c(1) ~= r(1)
    error('%s: B{1}(1) and B{2}(1) are both B(1,1) and must be equal (%g ~= %g)', caller, c(1), r(1));
  end
  Bblock = {c, r};
else
  c = check_vector(B, 'B', caller, m);
  r = c;
  Bblock = c;
end
scale = 1;
if ~isempty(option)
  if ~ischar(option) || ~strcmp(option, 'balanced')
    error('%s: the only option is ''balanced''', caller);
  end
  largest = max(abs([c; r]));
  if largest > 0
    scale = 2 ^ round(log2(max(abs(acfA)) / largest));
    if ~isfinite(scale * largest) || scale * largest == 0
      scale = 1;                            % out of range: leave B as it is
    end
    c = scale * c;
    r = scale * r;
    if iscell(Bblock)
      Bblock = {c, r};
    else
      Bblock = c;
    end
  end
end
if isempty(b)
  b = [1; zeros(m - 1, 1)];
else
  b = check_vector(b, 'the vector', caller, m);
end
% Column 1: A's first column (its start halved), B's, the identity's 1;
% column m+1: B's first row below the start row (T22 = 0).
W = [acfA(1) / 2, 0; acfA(2:m), r(2:m); c, zeros(m, 1); 1, 0; zeros(m - 1, 2)];
G = pairs_generator(W, [1; m + 1], [m; m; m], @() {acfA, [], []; Bblock, 0, []; 'I', 0, 0});
end
