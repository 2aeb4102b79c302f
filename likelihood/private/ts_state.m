function state = ts_state(M, caller)
%TS_STATE  The arrays of the model M that TS_MODEL_MEX rebuilds it from, or an error for a struct that is no model of this TS_MODEL.
%   The checksum in M (checked by TS_MODEL_MEX) refuses a model whose arrays
%   were edited; this checks the layout: a struct from TS_MODEL, of this
%   version, with every field.
if ~isstruct(M) || ~isscalar(M) || ~isfield(M, 'version')
  if isstruct(M) && isfield(M, 'x0')
    error(['%s: the model was made by an older version of ts_model (its state is no longer ', ...
           'usable): build it again with ts_model'], caller);
  end
  error('%s: the first input must be a model from ts_model', caller);
end
if ~ischar(M.version) || ~strcmp(M.version, ts_version())
  error(['%s: the model was made by another version of ts_model (%s; this is %s): build it ', ...
         'again with ts_model'], caller, num2str(M.version), ts_version());
end
names = {'acf', 'dacf', 'd2acf', 'x', 'logdet', 'trace', 'trace_second', 'record', 'options', ...
         'checksum'};
present = isfield(M, names);
if ~all(present)
  error('%s: the model lacks its field %s: build it again with ts_model', caller, ...
        names{find(~present, 1)});
end
state = {M.acf, M.dacf, M.d2acf, M.x, M.logdet, M.trace, M.trace_second, M.record, M.options, ...
         M.checksum};
end
