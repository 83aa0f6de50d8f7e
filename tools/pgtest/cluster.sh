#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: initdb in DIR, the server on loopback at a free
# port, its socket in DIR, run as an unprivileged account (as root: "nobody").
#   cluster.sh start DIR   writes the connection URI of database "vorax" to DIR/uri and prints it;
#                          writes "none" and exits 0 when no server binaries are installed; DIR/socket_uri
#                          is the same database through the server's socket in DIR (for programs on
#                          this machine: no TCP on the way)
#   cluster.sh stop DIR    stops the server and removes DIR
#   cluster.sh down DIR    stops the server (fast: sessions are cut), keeping its data
#   cluster.sh up DIR      starts it again on the same port, with the same data
# CLUSTER_FSYNC=on keeps fsync (benchmarks); the tests run without it.
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?directory}
bindir=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && bindir=$d; done
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}
# A string as one part of a URI: every byte but letters, digits and "-._~" as %XX.
uri_encode() {
  local LC_ALL=C s=$1 out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
    [A-Za-z0-9._~-]) out+=$c ;;
    *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}
case $cmd in
start)
  mkdir -p "$dir"
  if [ -z "$bindir" ]; then
    echo none >"$dir/uri"
    echo none >"$dir/socket_uri"
    echo "no PostgreSQL server binaries installed (package postgresql): server tests are skipped" >&2
    exit 0
  fi
  [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir/data"
  # A throwaway cluster: its creation need not reach the disk before the server starts.
  as_owner "$bindir/initdb" -D "$dir/data" -U vorax -E UTF8 --locale=C --auth=trust --no-sync >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  # A free port: ask the kernel for one, then try the next ones if somebody took it meanwhile.
  for attempt in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
           echo $((20000 + RANDOM % 20000)))
    echo "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=${CLUSTER_FSYNC:-off} -c max_connections=200" \
      >"$dir/options"
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" start \
         >/dev/null; then
      as_owner "$bindir/psql" -h 127.0.0.1 -p "$port" -U vorax -d postgres -qAt -c "CREATE DATABASE vorax" >/dev/null
      echo "postgresql://vorax@127.0.0.1:$port/vorax" >"$dir/uri"
      echo "postgresql://vorax@$(uri_encode "$(cd "$dir" && pwd)"):$port/vorax" >"$dir/socket_uri"
      cat "$dir/uri"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
down)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
up)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" start >/dev/null
  ;;
stop)
  if [ -n "$bindir" ] && [ -f "$dir/data/postmaster.pid" ]; then
    # Without a last checkpoint: the cluster is removed right after.
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  fi
  rm -rf "$dir"
  ;;
esac
