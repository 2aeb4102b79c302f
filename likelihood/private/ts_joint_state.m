function state = ts_joint_state(M, caller)
%TS_JOINT_STATE  The arrays of the joint model M that TS_JOINT_MEX rebuilds it from, or an error.
%   The checksum (checked by TS_JOINT_MEX) refuses edited arrays; this
%   checks the layout: a struct of this version of TS_MODEL with every field.
if ~ischar(M.version) || ~strcmp(M.version, ts_version())
  error(['%s: the model was made by another version of ts_model (%s; this is %s): build it ', ...
         'again with ts_model'], caller, num2str(M.version), ts_version());
end
names = {'acf', 'dacf', 'G1', 'G2', 'U_inv', 'V_inv', 'logdet', 'trace', 'checksum', 'd', 'N', 'p'};
present = isfield(M, names);
if ~all(present)
  error('%s: the model lacks its field %s: build it again with ts_model', caller, ...
        names{find(~present, 1)});
end
d = M.d;
state = {reshape(M.acf, d, []), reshape(M.dacf, d, []), reshape(M.G1, d, []), ...
         reshape(M.G2, d, []), M.U_inv, M.V_inv, M.logdet, M.trace, M.checksum};
end
