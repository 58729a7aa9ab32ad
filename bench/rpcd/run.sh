# Inside the sandbox: ubusd and rpcd, then the bus timer.
mkdir -p /var/run/ubus
/sbin/ubusd &
i=0
while [ ! -S /var/run/ubus/ubus.sock ] && [ "$i" -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
/sbin/rpcd &
i=0
while ! ubus list session >/dev/null 2>&1 && [ "$i" -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
/bench/rpcd_access_timer
