function [acf, m, y] = window_and_vector(acf, y, windows, caller)
%WINDOW_AND_VECTOR  The checked autocovariance, the window length m and the vector.
%   m = numel(Y) when Y is given, else m = floor(numel(ACF)/WINDOWS) and Y
%   = e_1. ACF must hold at least WINDOWS*m values (lags 0 .. WINDOWS*m-1).
acf = check_acf(acf, 'acf', caller);
if isempty(y)
  m = floor(numel(acf) / windows);
  if m < 1
    error('%s: acf needs at least %d values for windows of one value', caller, windows);
  end
  y = [1; zeros(m - 1, 1)];
else
  y = check_vector(y, 'y', caller);
  m = numel(y);
end
if numel(acf) < windows * m
  check_acf(acf, 'acf', caller, windows * m);   % the message for too few lags
end
end
