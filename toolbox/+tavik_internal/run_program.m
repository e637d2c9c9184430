function [status, text] = run_program(command, args)
% RUN_PROGRAM  A program run with an argument list that no value can break out of.
%
%   [status, text] = run_program(command, args): command (a program on the path) run with the
%   arguments args, a cell of texts, each handed to it as it is: no shell reads them. status is
%   its exit status (127 when it cannot be started, -1 when a signal ended it), text what it
%   printed on its standard output (in MATLAB, and its standard error).

% SPDX-License-Identifier: BSD-3-Clause
  if ~exist('OCTAVE_VERSION', 'builtin')
    [status, text] = run_program_java(command, args);
    return;
  end
  [in, out, pid] = popen2(command, args);
  if pid < 0
    status = 127;
    text = '';
    return;
  end
  fclose(in);
  text = '';
  finished = false;
  while true
    line = fgets(out);
    if ischar(line)
      text = [text, line]; %#ok<AGROW>
      continue;
    end
    fclear(out);   % nothing to read for now (the pipe does not wait)
    if finished
      break;   % what it printed before it ended has been read
    end
    [ended, raw] = waitpid(pid, WNOHANG());
    finished = ended == pid;
    if ~finished
      pause(0.01);
    end
  end
  fclose(out);
  status = -1;   % ended by a signal
  if WIFEXITED(raw)
    status = WEXITSTATUS(raw);
  end
end

function [status, text] = run_program_java(command, args)
  % MATLAB has no popen2: Java's ProcessBuilder, which runs the program itself as well
  status = -1;
  text = '';
  try
    words = java.util.ArrayList();
    words.add(command);
    for k = 1:numel(args)
      words.add(args{k});
    end
    builder = java.lang.ProcessBuilder(words);
    builder.redirectErrorStream(true);
    process = builder.start();
    scanner = java.util.Scanner(process.getInputStream()).useDelimiter('\A');
    if scanner.hasNext()
      text = char(scanner.next());
    end
    status = process.waitFor();
  catch err
    text = err.message;
  end
end
