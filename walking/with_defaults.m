function opts = with_defaults(opts, defaults)
% WITH_DEFAULTS  Fill the fields an options struct lacks from a struct of defaults.
%
%   opts = with_defaults(opts, defaults) keeps every field opts has and adds
%   each field of defaults that it does not have.

  names = fieldnames(defaults);
  for k = 1:numel(names)
    if ~isfield(opts, names{k})
      opts.(names{k}) = defaults.(names{k});
    end
  end
end
