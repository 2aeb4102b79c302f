function joint = ts_is_joint(M)
%TS_IS_JOINT  Whether M is a model of several series jointly (from TS_MODEL with a d-by-d-by-N acf).
joint = isstruct(M) && isscalar(M) && isfield(M, 'kind') && ischar(M.kind) && strcmp(M.kind, 'joint');
end
