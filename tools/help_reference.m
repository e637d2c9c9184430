function help_reference(out_file)
% HELP_REFERENCE  Writes the Octave/MATLAB reference page of the docs site: each function's own
% help text, as help NAME prints it, grouped by task as help tavik lists them.
%
%   help_reference(out_file) appends to out_file (Markdown) a section per folder of
%   package/categories, under its heading, and under it each function users call that the folder
%   holds (the toolbox's root and task folders, not the internal helpers of
%   toolbox/+tavik_internal; the plug-ins' help files in bindings/mex) with its help text, as in
%   the package's INDEX. Run from the repository root, with the toolbox (tavik_path) and
%   bindings/mex on the path.

% SPDX-License-Identifier: BSD-3-Clause
  files = [dir('toolbox/*.m'); dir('toolbox/*/*.m'); dir('bindings/mex/*.m')];
  files = files(cellfun(@isempty, regexp({files.folder}, '[\\/]\+[^\\/]*$', 'once')));   % not +tavik_internal
  % a heading per folder (package/categories: "folder: heading"), each function under its folder's
  tasks = {};
  for line = strsplit(fileread('package/categories'), "\n")
    text = strtrim(line{1});
    if isempty(text) || text(1) == '#'
      continue;
    end
    colon = find(text == ':', 1);
    in_folder = strcmp({files.folder}, fullfile(pwd(), text(1:colon - 1)));
    tasks(end + 1, :) = {strtrim(text(colon + 1:end)), ...
                         sort(regexprep({files(in_folder).name}, '\.m$', ''))};
  end

  fid = fopen(out_file, 'a');
  if fid < 0
    error('help_reference: cannot write %s', out_file);
  end
  closer = onCleanup(@() fclose(fid));
  for t = 1:size(tasks, 1)
    if isempty(tasks{t, 2})
      continue;
    end
    fprintf(fid, '\n## %s\n', tasks{t, 1});
    for name = tasks{t, 2}
      [text, format] = get_help_text(name{1});
      if ~strcmp(format, 'plain text') || isempty(strtrim(text))
        text = sprintf('(%s has no help text)', name{1});
      end
      % a fence of four backquotes: a help text quotes code in three at most
      fprintf(fid, '\n### `%s`\n\n````text\n%s\n````\n', name{1}, strtrim_end(text));
    end
  end
end

function text = strtrim_end(text)
  text = regexprep(text, '\s+$', '');
end
