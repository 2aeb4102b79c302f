function codes = ts_covname_codes (covname, caller)
% The codes of a covariance name for ts_family_mex (the host API has no strings).
if ~ischar (covname) || isempty (covname) || size (covname, 1) ~= 1
  error ('%s: COVNAME must be a covariance name such as ''fgn'' or ''arma(1,1) + nugget''', caller);
end
codes = double (covname);
end
