# stack.sh PORT: the whole web stack in the sandbox, in the namespace that
# stack-e2e made: the configuration, then ubusd, rpcd, netifd and uhttpd
# on 127.0.0.1:PORT. Runs until the sandbox is taken down.
port="$1"

. /lib-test/daemons.sh

cp /test/network /etc/config/network
cp /test/rpcd /etc/config/rpcd
# More menu entries, some behind a group the viewer lacks.
cp /test/menu-e2e.json /usr/share/luci/menu.d/

start_ubusd
start_daemon file /sbin/rpcd -t 30
start_daemon network.interface /sbin/netifd
/usr/sbin/uhttpd -p "127.0.0.1:$port" -h /www -x /cgi-bin -u /ubus &
wait
