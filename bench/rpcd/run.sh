# Inside the sandbox: ubusd and rpcd, then the bus timer.
. /lib-test/daemons.sh
start_ubusd
start_daemon session /sbin/rpcd
/bench/rpcd_access_timer
