function v = tavik_version()
% TAVIK_VERSION  The toolbox's version, as its package description gives it.
%
%   tavik_version prints it; v = tavik_version returns it as text ('0.1.0'). The number lives
%   in one place, the package's DESCRIPTION: in an installed package beside this file (pkg
%   keeps it in packinfo/), in the repository in package/DESCRIPTION.

% SPDX-License-Identifier: BSD-3-Clause

  here = fileparts(mfilename('fullpath'));
  places = {fullfile(here, 'packinfo', 'DESCRIPTION'), fullfile(here, '..', 'package', 'DESCRIPTION')};
  version = '';
  for k = 1:numel(places)
    if exist(places{k}, 'file')
      found = regexp(fileread(places{k}), '^Version:\s*(\S+)', 'tokens', 'once', 'lineanchors');
      if ~isempty(found)
        version = found{1};
        break;
      end
    end
  end
  if isempty(version)
    error('tavik_version: no DESCRIPTION found beside %s', here);
  end
  if nargout > 0
    v = version;
  else
    fprintf('tavik %s\n', version);
  end
end
