function codes = ts_spec_codes (spec, caller)
% The codes of a covariance name for ts_family_mex (the host API has no strings).
if ~ischar (spec) || isempty (spec) || size (spec, 1) ~= 1
  error ('%s: SPEC must be a covariance name such as ''fgn'' or ''arma(1,1) + nugget''', caller);
end
codes = double (spec);
end
