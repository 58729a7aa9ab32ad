# children.sh: the processes a script of `make run` starts and takes down
# again, shared by tools/run-firmware and tools/run/netns (bash, sourced).
#
#   children        the pids started, in order
#   stop_children   sends each SIGTERM, then waits for all of them
#   run_attached COMMAND...
#           runs COMMAND in the background, so that a signal reaches the
#           caller's trap at once, with the signals and the terminal a
#           foreground command would have; ends the script with its status

# Long enough for a loaded machine, short enough that a fault shows.
deadline_tries=300 # of 0.1 s

children=()

stop_children() {
	local pid
	for pid in "${children[@]}"; do
		kill -TERM "$pid" 2>/dev/null || true
	done
	for pid in "${children[@]}"; do
		wait "$pid" 2>/dev/null || true
	done
	children=()
}

run_attached() {
	exec 3<&0
	env --default-signal=INT,QUIT "$@" <&3 &
	children+=("$!")
	local status=0
	wait "${children[-1]}" || status=$?
	exit "$status"
}
