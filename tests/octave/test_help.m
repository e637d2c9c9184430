function cases = test_help()
% help tavik2 and help tavik3 print the plug-ins' help from the comment-only .m file beside each
% .mex, while a call still runs the plug-in; the help explains every message the plug-in gives.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'the .m help beside the .mex: the call runs the plug-in, help prints the comments', @help_beside_plugin
    'tavik2 help: call forms, state, globals, flags, results, messages, guide', @planar_help
    'tavik3 help: call forms, state, globals, flags, results, messages, guide', @spatial_help
  };
end

function help_beside_plugin()
  for name = {'tavik2', 'tavik3'}
    [folder, ~, ext] = fileparts(which(name{1}));
    assert(strcmp(ext, '.mex'), '%s resolves to %s, not the plug-in', name{1}, which(name{1}));
    assert(exist(fullfile(folder, [name{1} '.m']), 'file') == 2, 'no help file beside %s.mex', name{1});
    assert(exist(name{1}) == 3, '%s is not a MEX function', name{1}); %#ok<EXIST>
  end
  planar_globals();
  assert(isequal(size(tavik2([0.2; -0.3; -1.1; 0.4; 0.25])), [5 1]));
  spatial_globals();
  assert(isequal(size(tavik3(zeros(6, 1), 'g')), [6 1]));
end

function planar_help()
  text = help_text('tavik2');
  must_contain(text, {'tavik2(t, q, flag)', 'tavik2(q, ''i'')', 'tavik2(q, ''g'')', ...
                      'q4', 'global M Mp g L alpha slope c', '''s'' dynamics', '''g'' guard', ...
                      'a 5x1 column', 'invalidResults', 'docs/walking.md', 'there is no pop'});
  % every message the plug-in raises for a caller's mistake is quoted in the help
  q = [0.2; -0.3; -1.1; 0.4; 0.25];
  calls = {@() tavik2(), @() tavik2(q), @() tavik2(zeros(3, 1)), @() tavik2(q, 'x')};
  set_globals = {[], [], @planar_globals, @planar_globals};
  for k = 1:numel(calls)
    clear -global
    if ~isempty(set_globals{k}), set_globals{k}(); end
    must_contain(text, {first_words(raised_message(calls{k}))});
  end
end

function spatial_help()
  text = help_text('tavik3');
  must_contain(text, {'tavik3(t, q, flag)', 'tavik3(q, ''i'')', 'MIRRORED', 'global M Mp g l slope w', ...
                      'w = -w', 'G(1)', 'returns the DYNAMICS', 'always a 6x1 column', ...
                      'lower-case l', 'docs/walking.md', 'along +x'});
  q = zeros(6, 1);
  calls = {@() tavik3(q, 1), @() tavik3(q, 's', 1), @() tavik3(0, q, 1), @() tavik3(0, q, 's', 1), ...
           @() tavik3(1, 2), @() tavik3(int32(q)), @() tavik3(q)};
  for k = 1:numel(calls)
    clear -global
    if k < numel(calls), spatial_globals(); end
    must_contain(text, {first_words(raised_message(calls{k}))});
  end
  % the notice for an unknown flag, printed rather than raised
  spatial_globals();
  notice = strtrim(evalc('tavik3(q, ''I'');'));
  must_contain(text, {notice});
end

function text = help_text(name)
  text = evalc(sprintf('help %s', name));
  % compare with the line breaks and indentation of the help folded away
  text = regexprep(text, '\s+', ' ');
end

function message = raised_message(call)
  try
    call();
  catch err
    message = err.message;
    return;
  end
  error('the call raised no error');
end

function words = first_words(message)
  % the message without the host's "name: " and tavik2's "tavik2 error:" prefix, as far as the
  % help quotes it: up to its first comma or colon, at most 60 characters
  message = regexprep(message, '^tavik[23]: ', '');
  message = strtrim(regexprep(message, '^tavik2 error:', ''));
  message = regexprep(message, '\s+', ' ');
  words = message(1:min(end, 60));
  cut = find(words == ',' | words == ':', 1);
  if ~isempty(cut)
    words = words(1:cut - 1);
  end
end

function must_contain(text, parts)
  for k = 1:numel(parts)
    part = regexprep(parts{k}, '\s+', ' ');
    assert(~isempty(strfind(text, part)), 'help lacks "%s"', part);
  end
end
