function dmu = ts_joint_dmu(M, dmu, caller)
%TS_JOINT_DMU  The mean derivatives of the joint model M as N-by-(d*p) ([] for none), or an error.
if isempty(dmu)
  dmu = [];
  return
end
if ~isnumeric(dmu) || ~isreal(dmu) || issparse(dmu) || size(dmu, 1) ~= M.N || size(dmu, 2) ~= M.d || ...
   size(dmu, 3) ~= M.p || ndims(dmu) > 3 || any(~isfinite(dmu(:)))
  error('%s: dmu must be a real finite N-by-d-by-p array (N = %d, d = %d, p = %d)', caller, M.N, M.d, M.p);
end
dmu = reshape(double(dmu), M.N, []);
end
