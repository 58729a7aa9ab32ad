# Inside the sandbox: the bus and rpcd with the file plug-in, then the timer.
/sbin/ubusd &
/sbin/rpcd &
tries=50
while ! ubus list file >/dev/null 2>&1; do
	tries=$((tries - 1))
	[ "$tries" -gt 0 ] || { echo "file bench: rpcd did not publish file" >&2; exit 1; }
	sleep 0.1
done
/bench/file_timer
