function opts = with_defaults(opts, defaults)
% WITH_DEFAULTS  Fill the fields an options struct lacks from a struct of defaults.
%
%   opts = with_defaults(opts, defaults) keeps every field opts has and adds
%   each field of defaults that it does not have.

% SPDX-License-Identifier: BSD-3-Clause

  names = fieldnames(defaults);
  missing = names(~isfield(opts, names));
  for k = 1:numel(missing)
    opts.(missing{k}) = defaults.(missing{k});
  end
end
