function [positional, mask] = ts_data_options(caller, args, most, usage)
%TS_DATA_OPTIONS  The positional arguments (at most MOST, padded with []) and the 'mask' option of a ts_* function.
%   The options start at the first text in ARGS: 'mask', MASK (a logical or
%   0/1 array, N-by-1 or N-by-k, true where a value is observed), checked
%   for its values here and for its size by TS_MASK.
at = find(cellfun(@ischar, args), 1);
if isempty(at)
  at = numel(args) + 1;
end
if at - 1 > most
  error(usage);
end
positional = [args(1:at - 1), cell(1, most - at + 1)];
pairs = args(at:end);
mask = [];
for i = 1:2:numel(pairs)
  if i + 1 > numel(pairs) || ~ischar(pairs{i}) || ~strcmpi(pairs{i}, 'mask')
    error('%s: the one option is ''mask'', MASK (true where a value is observed)', caller);
  end
  mask = pairs{i + 1};
  if ~(islogical(mask) || isnumeric(mask)) || ~isreal(mask) || issparse(mask) || ...
     ~all(mask(:) == 0 | mask(:) == 1) || ndims(mask) > 2
    error('%s: the mask must be a logical N-by-1 or N-by-k array (true: observed)', caller);
  end
end
end
