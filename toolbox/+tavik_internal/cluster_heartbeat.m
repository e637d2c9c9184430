function s = cluster_heartbeat()
% CLUSTER_HEARTBEAT  Seconds between the beats of a results directory's lock by its holder (10).
%
%   The holder of a lock (cluster_store) appends to its lock file at least
%   this often; another client judges a lock stale only when the file has
%   not grown while it watched for three beats, never by comparing the
%   file's time with its own clock (another machine's clock may be off by
%   minutes). cluster_options refuses a LockStale shorter than three beats.

% SPDX-License-Identifier: BSD-3-Clause

  s = 10;
end
