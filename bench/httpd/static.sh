#!/bin/sh
# static.sh UHTTPD: in a network and mount namespace of its own (the
# launcher's unshare), serves one tmpfs document root with uhttpd, lighttpd
# and nginx on loopback and drives each with wrk; prints requests/s and
# p99 of every case and its ratio to lighttpd as verdict lines.
set -eu
uhttpd=$1
here=$(cd "$(dirname "$0")" && pwd)
duration=${BENCH_SECONDS:-4}
threads=4

ip link set lo up
run=$(mktemp -d)
root=$run/www
mkdir -p "$root"
mount -t tmpfs -o size=64m tmpfs "$root"
mkdir -p "$root/cgi-bin"
head -c 1024 /dev/zero | tr '\0' 'a' > "$root/1k.html"
head -c 4194304 /dev/urandom > "$root/4m.bin"
cat > "$root/cgi-bin/hello" <<'CGI'
#!/bin/sh
printf 'Content-Type: text/plain\r\n\r\nhello from a shell script\n'
CGI
chmod 0755 "$root/cgi-bin/hello"

fill() {
	sed -e "s|@ROOT@|$root|g" -e "s|@RUN@|$run|g" -e "s|@PORT@|$2|g" "$here/$1" > "$run/$1"
}
fill lighttpd.conf 8081
fill nginx.conf 8082
pids=""
cleanup() {
	for p in $pids; do kill "$p" 2>/dev/null || true; done
	wait 2>/dev/null || true
	umount "$root" 2>/dev/null || true
	rm -rf "$run"
}
trap cleanup EXIT
"$uhttpd" -p 127.0.0.1:8080 -h "$root" -s "$run/no-bus" 2>"$run/uhttpd.log" &
pids="$pids $!"
lighttpd -D -f "$run/lighttpd.conf" &
pids="$pids $!"
nginx -c "$run/nginx.conf" 2>"$run/nginx.err" &
pids="$pids $!"

serving() {
	curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$1/1k.html"
}
for port in 8080 8081 8082; do
	tries=100
	until serving "$port"; do
		tries=$((tries - 1))
		[ "$tries" -gt 0 ] || { echo "static bench: nothing serves on $port" >&2; exit 1; }
		sleep 0.1
	done
done

# measure PORT CONNECTIONS PATH [HEADER]: "requests/s p99_ms" of one run.
measure() {
	local conns=$2 t=$threads
	[ "$conns" -ge "$t" ] || t=$conns
	if [ $# -ge 4 ]; then
		wrk -t "$t" -c "$conns" -d "${duration}s" --latency -H "$4" "http://127.0.0.1:$1$3"
	else
		wrk -t "$t" -c "$conns" -d "${duration}s" --latency "http://127.0.0.1:$1$3"
	fi > "$run/wrk.out" 2>&1
	awk '
		function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
		/Requests\/sec:/ { rps = $2 }
		$1 == "99%" { p99 = ms($2) }
		/Non-2xx|Socket errors/ { bad = bad " " $0 }
		END { printf "%.0f %.2f\n", rps, p99; if (bad != "") print bad > "/dev/stderr" }
	' "$run/wrk.out"
}

# case NAME CONNECTIONS PATH [HEADER]: the three servers, then the verdict.
bench_case() {
	local name=$1
	shift
	set -- "$@"
	local u l n
	u=$(measure 8080 "$@")
	l=$(measure 8081 "$@")
	n=$(measure 8082 "$@")
	printf '%-40s uhttpd %s | lighttpd %s | nginx %s   (requests/s p99 ms)\n' "$name" "$u" "$l" "$n"
	echo "$u $l $n" | awk -v name="$name" '{
		r = $3 > 0 ? $1 / $3 : 0; m = r >= 0.8 ? "met" : "missed"; rn = $5 > 0 ? $1 / $5 : 0
		printf "verdict | uhttpd %s / lighttpd | %.2fx | >= 0.8x | %s\n", name, r, m
		printf "verdict | uhttpd %s / nginx | %.2fx | - | reported\n", name, rn
		printf "verdict | uhttpd %s p99 | %.2f ms (lighttpd %.2f, nginx %.2f) | - | reported\n", name, $2, $4, $6
	}'
}

bench_case "1 KiB keep-alive, 1 connection" 1 /1k.html
bench_case "1 KiB keep-alive, 64 connections" 64 /1k.html
bench_case "4 MiB keep-alive, 4 connections" 4 /4m.bin
bench_case "1 KiB Connection: close, 64 connections" 64 /1k.html "Connection: close"

# CGI: nginx runs no CGI programs, so lighttpd's mod_cgi alone.
u=$(measure 8080 8 /cgi-bin/hello)
l=$(measure 8081 8 /cgi-bin/hello)
printf '%-40s uhttpd %s | lighttpd %s   (requests/s p99 ms)\n' "CGI shell script, 8 connections" "$u" "$l"
echo "$u $l" | awk '{
	r = $3 > 0 ? $1 / $3 : 0; m = r >= 0.8 ? "met" : "missed"
	printf "verdict | uhttpd CGI shell script, 8 connections / lighttpd | %.2fx | >= 0.8x | %s\n", r, m
	printf "verdict | uhttpd CGI shell script p99 | %.2f ms (lighttpd %.2f) | - | reported\n", $2, $4
}'
