# Inside the sandbox: the bus and rpcd with the file plug-in, then the timer.
. /lib-test/daemons.sh
start_ubusd
start_daemon file /sbin/rpcd
/bench/file_timer
