function G = gen_from_blocks(blocks, sizes)
%GEN_FROM_BLOCKS  Generator of a symmetric block matrix from its blocks, never forming it.
%   G = GEN_FROM_BLOCKS(BLOCKS, SIZES) returns the N-by-n generator G that
%   the gen_* functions take for the symmetric matrix T whose blocks are
%   described by BLOCKS:
%
%       T - F*T*F' = G*J*G',   J = diag([ones(1, floor(n/2)), -ones(1, n - floor(n/2))])
%
%   where F is the lower shift cut at the block starts. SIZES lists the orders
%   m_1 .. m_b of the b diagonal blocks (positive integers), N = sum(SIZES);
%   the block starts are rows 1, m_1+1, m_1+m_2+1, ... Choose SIZES as the
%   function to be called lays out its blocks (see the block starts listed in
%   GEN_FROM_MATRIX); the gen_*_inputs helpers do this for you.
%
%   BLOCKS is a b-by-b cell array. Block (i, j), i >= j, of size
%   m_i-by-m_j, is given by one of
%
%     [] or 0          the zero block
%     'I'              the identity (ones on the main diagonal; rectangular
%                      blocks allowed)
%     c                a vector: the symmetric Toeplitz block toeplitz(c),
%                      numel(c) = m_i = m_j
%     {c, r}           the Toeplitz block toeplitz(c, r): first column c
%                      (m_i values), first row r (m_j values), c(1) = r(1)
%     a struct         a block given by its own displacement, plus an
%                      optional Toeplitz part (so Toeplitz + low rank works):
%                        .toeplitz  any of the four forms above (optional)
%                        .G         diagonal blocks: an m_i-by-g generator,
%                                   with the signature above, of the rest
%                                   R of the block, R - Z*R*Z' = G*J*G'
%                        .X, .Y     off-diagonal blocks: m_i-by-k and
%                                   m_j-by-k, with R - Z_i*R*Z_j' = X*Y'
%                      (Z the lower shift of the block's order; a {c, r}
%                      part is set as s.toeplitz = {c, r}, or with
%                      struct('toeplitz', {{c, r}}))
%
%   Blocks above the diagonal must be empty: block (j, i) is block (i, j)'.
%   Diagonal blocks must be symmetric (c = r).
%
%   How G is formed. For Toeplitz, identity and zero blocks the
%   displacement of T lives in the rows and columns of the block starts
%   s_1 .. s_b only: with E = [e_s1, ..., e_sb] and C = T(:, starts),
%
%       T - F*T*F' = C*E' + E*C' - E*T(starts, starts)*E'
%                  = sum_k (e_sk*w_k' + w_k*e_sk'),
%
%   where w_k is column C(:, k) outside the start rows, and the start-row
%   entries T(starts, starts) are folded into the w_k of a column that
%   carries data (a column with nothing outside the start rows gets no pair
%   of its own). Each pair becomes two columns, one of each sign, exactly:
%
%       e*w' + w*e' = (s*e + w/(2s))*(s*e + w/(2s))' - (s*e - w/(2s))*(s*e - w/(2s))'
%
%   with s a power of two near sqrt(abs(w(sk))/2) (the scale of the block
%   on the diagonal at that start; sqrt(max(abs(w))/2) when that entry is
%   0). Dividing by a power of two is exact, so every entry of G is w/(2s)
%   exactly, except the one entry s +- w(sk)/(2s) per column: each block of
%   T comes back to the rounding of its own entries, whatever the scales of
%   the other blocks. Start-row entries that belong to no column with data
%   become one column sqrt(abs(d))*e_s per diagonal entry d, or a pair as
%   above. Generators given with .G are appended by sign, off-diagonal
%   .X, .Y as pairs like the ones above (their rows lie in two different
%   blocks, so these pairs round nothing). No numerical rank decision is
%   made anywhere (there is no tolerance): only columns that are exactly
%   zero are dropped. The signature is then met by padding the smaller half
%   with zero columns (for unequal counts p positive, q negative columns:
%   n = 2*max(p, q) when p >= q, n = 2*q - 1 when q > p).
%
%   Sizes reached: [A, I; I, 0] with A Toeplitz has n = 2; three blocks of
%   Toeplitz, identity and zero blocks give n <= 6 (one pair per block
%   column that carries data outside its start row). Cost O(N*n) time and
%   memory, no N-by-N array.
%
%   Errors: wrong number or types of inputs, SIZES not positive integers,
%   BLOCKS not b-by-b, a block of the wrong size or form, c(1) ~= r(1), a
%   non-symmetric diagonal block, a non-empty block above the diagonal,
%   NaN or Inf in any block; each message names the block.
%
%   Example (gen_fastterms' layout [A, I; I, 0], A Toeplitz + low rank):
%     m = 6;  a = 0.7 .^ (0:m-1)';  u = (1:m)' / m;
%     A = struct('toeplitz', a, 'G', [u, [0; u(1:end-1)]]);   % + u*u'
%     G = gen_from_blocks({A, []; 'I', 0}, [m, m]);
%     size(G)                                      % 12 4
%     r = gen_fastterms(G, ones(m, 1));
%     [r, log(det(toeplitz(a) + u*u'))]            % equal to rounding
%
%   See also GEN_FASTTERMS_INPUTS, GEN_TERMS_INPUTS, GEN_PREDICT_INPUTS,
%   GEN_FROM_MATRIX.

if nargin ~= 2
  error('gen_from_blocks: usage: G = gen_from_blocks(BLOCKS, SIZES)');
end
if ~isnumeric(sizes) || ~isreal(sizes) || isempty(sizes) || ~isvector(sizes) || ...
    any(~isfinite(sizes)) || any(sizes ~= round(sizes)) || any(sizes < 1)
  error('gen_from_blocks: SIZES must be a vector of positive integers (the block orders)');
end
sizes = double(sizes(:));
b = numel(sizes);
if ~iscell(blocks) || ~isequal(size(blocks), [b, b])
  error('gen_from_blocks: BLOCKS must be a %d-by-%d cell array (one cell per block)', b, b);
end
N = sum(sizes);
first = [0; cumsum(sizes(1:end-1))];     % 0-based start rows

% C = T(:, starts) from the Toeplitz parts; extra generator columns aside.
C = zeros(N, b);
extra_pos = zeros(N, 0);
extra_neg = zeros(N, 0);
for i = 1:b
  for j = 1:b
    if j > i
      if ~isempty(blocks{i, j})
        error('gen_from_blocks: block (%d,%d) is above the diagonal and must be empty (it is block (%d,%d)'')', ...
              i, j, j, i);
      end
      continue;
    end
    [c, r, X, Y] = read_block(blocks{i, j}, i, j, sizes(i), sizes(j));
    rows_i = first(i) + (1:sizes(i));
    rows_j = first(j) + (1:sizes(j));
    C(rows_i, j) = c;                    % first column of block (i, j)
    if i ~= j
      C(rows_j, i) = r;                  % first column of block (j, i) = (i, j)'
      [P, Q] = pairs_of(embed(X, rows_i, N), embed(Y, rows_j, N));
      extra_pos = [extra_pos, P];        %#ok<AGROW> (b*b iterations)
      extra_neg = [extra_neg, Q];        %#ok<AGROW>
    elseif ~isempty(X)
      h = floor(size(X, 2) / 2);
      extra_pos = [extra_pos, embed(X(:, 1:h), rows_i, N)];        %#ok<AGROW>
      extra_neg = [extra_neg, embed(X(:, h+1:end), rows_i, N)];    %#ok<AGROW>
    end
  end
end

% Columns outside the start rows, and the start-row entries folded into them.
starts = first + 1;
M = C(starts, :);                        % T(starts, starts), symmetric
W = C;
W(starts, :) = 0;
active = any(W ~= 0, 1);
rest = zeros(b);                         % start-row entries no active column takes
for j = 1:b
  for i = j:b
    value = M(i, j);
    if value == 0
      continue;
    end
    if i == j
      if active(j)
        W(starts(j), j) = value / 2;     % the pair gives it twice
      else
        rest(j, j) = value;
      end
    elseif active(j)
      W(starts(i), j) = value;
    elseif active(i)
      W(starts(j), i) = value;
    else
      rest(i, j) = value;
    end
  end
end
singles_pos = zeros(N, 0);
singles_neg = zeros(N, 0);
for j = find(any(rest ~= 0, 1))
  if any(rest(j+1:end, j) ~= 0)
    w = zeros(N, 1);
    w(starts(j)) = rest(j, j) / 2;
    w(starts(j+1:end)) = rest(j+1:end, j);
    W(:, j) = w;
    active(j) = true;
  else
    column = zeros(N, 1);
    column(starts(j)) = sqrt(abs(rest(j, j)));
    if rest(j, j) > 0
      singles_pos = [singles_pos, column];     %#ok<AGROW>
    else
      singles_neg = [singles_neg, column];     %#ok<AGROW>
    end
  end
end

% Each active start: (s*e + w/(2s), s*e - w/(2s)), s a power of two.
k = find(active);
[P, Q] = pair_columns(W(:, k), starts(k));

positive = [P, extra_pos, singles_pos];
negative = [Q, extra_neg, singles_neg];
positive = positive(:, any(positive ~= 0, 1));
negative = negative(:, any(negative ~= 0, 1));
p = size(positive, 2);
q = size(negative, 2);
if p == 0 && q == 0
  G = zeros(N, 2);
  return;
end
if q > p
  width_pos = q - 1;
  width_neg = q;
else
  width_pos = p;
  width_neg = p;
end
G = [positive, zeros(N, width_pos - p), negative, zeros(N, width_neg - q)];
end

function [c, r, X, Y] = read_block(given, i, j, mi, mj)
% First column c (mi values), first row r (mj values) of the Toeplitz part of
% block (i, j), and its displacement part (X, or X and Y off the diagonal).
X = [];
Y = [];
where = sprintf('block (%d,%d)', i, j);
if isstruct(given)
  if ~isscalar(given)
    error('gen_from_blocks: %s must be a single struct', where);
  end
  known = {'toeplitz', 'G', 'X', 'Y'};
  names = fieldnames(given);
  unknown = setdiff(names, known);
  if ~isempty(unknown)
    error('gen_from_blocks: %s has an unknown field ''%s'' (fields: toeplitz, G, X, Y)', ...
          where, unknown{1});
  end
  part = [];
  if isfield(given, 'toeplitz')
    part = given.toeplitz;
  end
  if isstruct(part)
    error('gen_from_blocks: %s: the field toeplitz must be [], 0, ''I'', a vector or {c, r}', where);
  end
  [c, r] = read_block(part, i, j, mi, mj);
  if i == j
    if isfield(given, 'X') || isfield(given, 'Y')
      error('gen_from_blocks: %s is on the diagonal: give its displacement as .G, not .X and .Y', where);
    end
    if isfield(given, 'G')
      X = numeric_matrix(given.G, [where, ': G']);
      if size(X, 1) ~= mi
        error('gen_from_blocks: %s: G must have %d rows (the block order), not %d', where, mi, size(X, 1));
      end
    end
  else
    if isfield(given, 'G')
      error('gen_from_blocks: %s is off the diagonal: give its displacement as .X and .Y (X*Y''), not .G', where);
    end
    if isfield(given, 'X') ~= isfield(given, 'Y')
      error('gen_from_blocks: %s: give both X and Y (the displacement is X*Y'')', where);
    end
    if isfield(given, 'X')
      X = numeric_matrix(given.X, [where, ': X']);
      Y = numeric_matrix(given.Y, [where, ': Y']);
      if size(X, 1) ~= mi || size(Y, 1) ~= mj || size(X, 2) ~= size(Y, 2)
        error('gen_from_blocks: %s: X must be %d-by-k and Y %d-by-k (the same k), not %d-by-%d and %d-by-%d', ...
              where, mi, mj, size(X, 1), size(X, 2), size(Y, 1), size(Y, 2));
      end
    end
  end
  return;
end
if isempty(given) || (isnumeric(given) && isscalar(given) && given == 0)
  c = zeros(mi, 1);
  r = zeros(mj, 1);
elseif ischar(given)
  if ~strcmp(given, 'I')
    error('gen_from_blocks: %s: the only text form is ''I'' (the identity), not ''%s''', where, given);
  end
  c = [1; zeros(mi - 1, 1)];
  r = [1; zeros(mj - 1, 1)];
elseif iscell(given)
  if numel(given) ~= 2
    error('gen_from_blocks: %s: a cell must be {c, r}: the first column and the first row', where);
  end
  c = numeric_vector(given{1}, [where, ': c']);
  r = numeric_vector(given{2}, [where, ': r']);
  if numel(c) ~= mi || numel(r) ~= mj
    error('gen_from_blocks: %s is %d-by-%d: c needs %d values and r %d, not %d and %d', ...
          where, mi, mj, mi, mj, numel(c), numel(r));
  end
  if c(1) ~= r(1)
    error('gen_from_blocks: %s: c(1) and r(1) are the same entry and must be equal (%g ~= %g)', ...
          where, c(1), r(1));
  end
  if i == j && ~isequal(c, r)
    error('gen_from_blocks: %s is a diagonal block and must be symmetric (c = r)', where);
  end
elseif isnumeric(given) || islogical(given)
  c = numeric_vector(given, where);
  if mi ~= mj || numel(c) ~= mi
    error('gen_from_blocks: %s is %d-by-%d: a vector c gives the %d-by-%d block toeplitz(c); use {c, r} otherwise', ...
          where, mi, mj, numel(c), numel(c));
  end
  r = c;
else
  error('gen_from_blocks: %s must be [], 0, ''I'', a vector, {c, r} or a struct, not a %s', ...
        where, class(given));
end
end

function x = numeric_vector(x, what)
if ~(isnumeric(x) || islogical(x)) || ~isreal(x) || isempty(x) || ~isvector(x) || issparse(x)
  error('gen_from_blocks: %s must be a real, non-empty, full vector', what);
end
x = double(x(:));
if ~all(isfinite(x))
  error('gen_from_blocks: %s must not contain NaN or Inf', what);
end
end

function x = numeric_matrix(x, what)
if ~(isnumeric(x) || islogical(x)) || ~isreal(x) || ndims(x) ~= 2 || issparse(x)
  error('gen_from_blocks: %s must be a real, full matrix', what);
end
x = double(x);
if ~all(isfinite(x(:)))
  error('gen_from_blocks: %s must not contain NaN or Inf', what);
end
end

function X = embed(part, rows, N)
% The columns of PART placed in rows ROWS of an N-row matrix.
X = zeros(N, size(part, 2));
X(rows, :) = part;
end

function [P, Q] = pairs_of(X, Y)
% X*Y' + Y*X' as P*P' - Q*Q', column by column, with power-of-two scales:
% (s*x + y/(2s))*(..)' - (s*x - y/(2s))*(..)' = x*y' + y*x'. The rows of x
% and y lie in different blocks, so no sum rounds.
keep = any(X ~= 0, 1) & any(Y ~= 0, 1);
X = X(:, keep);
Y = Y(:, keep);
s = 2 .^ round(log2(max(abs(Y), [], 1) ./ (2 * max(abs(X), [], 1))) / 2);
P = X;
Q = X;
for l = 1:size(X, 2)
  P(:, l) = s(l) * X(:, l) + Y(:, l) / (2 * s(l));
  Q(:, l) = s(l) * X(:, l) - Y(:, l) / (2 * s(l));
end
end
