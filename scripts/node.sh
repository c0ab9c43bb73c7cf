# The stand-in nodes for the scripts: sourced, not run.
#
#   start_node [-n NODE] NAME SECONDS LOG PROGRAM ARGS...
#       starts PROGRAM ARGS in the background with its output in LOG and
#       waits up to SECONDS for its "listening on URL" line; sets node_pid
#       and node_url. A node that dies or does not listen in time ends the
#       script with a message that starts with NAME and names the node as
#       NODE (default miner-node). Every node started is kept in node_pids.
#   stop_node
#       stops every node started (SIGTERM) and waits for them; safe to call
#       twice.
#   stop_node PID
#       stops that node alone, waits for it and returns its exit status
#       (not zero if it was already gone).
node_pid=""
node_url=""
node_pids=()

start_node() {
  local node=miner-node
  if [ "$1" = -n ]; then
    node=$2
    shift 2
  fi
  local name=$1 seconds=$2 log=$3
  shift 3
  "$@" >"$log" &
  node_pid=$!
  node_pids+=("$node_pid")
  local tries=$((seconds * 10))
  for _ in $(seq "$tries"); do
    grep -q '^listening on ' "$log" && break
    if ! kill -0 "$node_pid" 2>/dev/null; then
      echo "$name: $node did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  node_url=$(sed -n 's/^listening on //p' "$log")
  if [ -z "$node_url" ]; then
    echo "$name: $node did not listen within $seconds s" >&2
    exit 1
  fi
}

stop_node() {
  local pid
  if [ $# -eq 0 ]; then
    for pid in "${node_pids[@]}"; do
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
    node_pids=()
    node_pid=""
    return 0
  fi
  local kept=() status=0
  for pid in "${node_pids[@]}"; do
    if [ "$pid" != "$1" ]; then kept+=("$pid"); fi
  done
  node_pids=("${kept[@]}")
  if [ "$node_pid" = "$1" ]; then node_pid=""; fi
  kill "$1" || return
  wait "$1" || status=$?
  return "$status"
}
