# The stand-in node for the scripts: sourced, not run.
#
#   start_node NAME SECONDS LOG PROGRAM ARGS...
#       starts PROGRAM ARGS in the background with its output in LOG and
#       waits up to SECONDS for its "listening on URL" line; sets node_pid
#       and node_url. A node that dies or does not listen in time ends the
#       script with a message that starts with NAME.
#   stop_node
#       stops the node (SIGTERM) and waits for it; safe to call twice.
node_pid=""
node_url=""

start_node() {
  local name=$1 seconds=$2 log=$3
  shift 3
  "$@" >"$log" &
  node_pid=$!
  local tries=$((seconds * 10))
  for _ in $(seq "$tries"); do
    grep -q '^listening on ' "$log" && break
    if ! kill -0 "$node_pid" 2>/dev/null; then
      echo "$name: miner-node did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  node_url=$(sed -n 's/^listening on //p' "$log")
  if [ -z "$node_url" ]; then
    echo "$name: miner-node did not listen within $seconds s" >&2
    exit 1
  fi
}

stop_node() {
  if [ -n "$node_pid" ]; then
    kill "$node_pid" 2>/dev/null || true
    wait "$node_pid" 2>/dev/null || true
    node_pid=""
  fi
}
