# Pieces shared by the soak runs (tools/soak.sh, tools/soak_server.sh); sourced, with $w the run's
# directory, $bin_sim the simulator and the array pids of the processes to kill at the end.

# Settings lines of a file the programs read, each ended with CR LF.
ini() { printf '%s\r\n' "$@"; }

# The simulator on a pseudo-terminal prints every line of $w/lines.txt once at RATE lines a second;
# it waits for the collector to open the port, and is stopped only after the collector has ended
# (its side of the line goes away with it). Sets sim and port.
soak_start_simulator() {  # RATE
    "$bin_sim" --rate "$1" "$w/lines.txt" > "$w/sim.path" 2> "$w/sim.err" &
    sim=$!
    pids+=("$sim")
    for _ in $(seq 100); do [ -s "$w/sim.path" ] && break; sleep 0.1; done
    port=$(head -1 "$w/sim.path")
    [ -n "$port" ] || { echo "soak: the simulator gave no port" >&2; exit 1; }
}

# "VORAX.INI" of a station in DIR: run mode, the shared tables, DIR/priv, the simulator's port at
# 19200 bit/s and the general decoder.
soak_station_ini() {  # DIR MODE SHARED
    ini "[SYSTEM]" "Rezim=$2" "[ADRESARE]" "SpolTabulky=$3" "PrivTabulky=$1/priv" "Multimedia=$w/media" \
        "[PORT]" "Jmeno=$port" "Rychlost=19200" "DataBity=8" "StopBity=1.000000" "Parita=zadna" "Online=1" \
        "Buffer=0" "[USTREDNA]" "Ustredna=19" > "$1/VORAX.INI"
}
