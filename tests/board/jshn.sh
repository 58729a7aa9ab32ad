# The shell JSON library as the board scripts and the generator use it.
. /lib-test/check.sh
. /usr/share/libubox/jshn.sh

doc='{"model":{"id":"b","name":"m"},"network-device":{"eth-0":{"macaddr":"00:11:22:33:44:55"}},
"n":{"i":42,"d":1.5,"t":true,"f":false,"z":null,"s":"","a":[1,"two",{"x":1}]}}'

json_init
json_load "$doc"

json_select n
json_get_var v i
check_eq "integer reads as decimal" 42 "$v"
json_get_var v d
check_eq "double reads with six decimals" 1.500000 "$v"
json_get_var v t
check_eq "true reads as 1" 1 "$v"
json_get_var v f
check_eq "false reads as 0" 0 "$v"
json_get_var v z
check_eq "null reads as empty" "" "$v"
check "json_is_a sees the types" json_is_a i int
check "json_is_a null" json_is_a z null
check "json_is_a array" json_is_a a array
check_fails "json_is_a wrong type" json_is_a i string
check_fails "json_is_a missing key" json_is_a nope int

check_status "get_var of an empty value with the key present" 0 json_get_var v s
check_status "get_var of a missing key" 1 json_get_var v nope
check_eq "missing key gives empty text" "" "$v"
json_get_var v nope dflt
check_eq "missing key takes the default" dflt "$v"
json_get_var v s dflt
check_eq "empty value takes the default" dflt "$v"
check_status "a default makes get_var succeed" 0 json_get_var v nope ""
json_get_var v a
check_match "a container reads as a non-empty handle" "?*" "$v"

json_get_keys keys a
check_eq "array keys count from 1" "1 2 3" "$keys"
json_get_values vals a
check_match "array values joined by blanks" "1 two ?*" "$vals"
json_load '{"e":["","x","","y"]}'
json_get_values vals e
check_eq "empty values keep their single blanks" " x  y" "$vals"
json_load "$doc"
json_select n
check_status "values of a scalar fail quietly" 1 json_get_values vals i
check_eq "values of a scalar leave dest unset" "unset" "${vals-unset}"
json_get_keys keys i
check_status "keys of a scalar fail" 1 json_get_keys keys i
check_eq "keys of a scalar are empty" "" "$keys"
json_get_keys keys
check_eq "keys of the selection in document order" "i d t f z s a" "$keys"

out=$(json_select nope)
check_status "select of a missing key fails" 1 json_select nope
check_eq "select warns on standard output" "WARNING: Variable 'nope' does not exist or is not an array/object" "$out"
out=$(_json_no_warning=1; json_select i)
check_eq "the warning can be silenced" "" "$out"
json_get_var v i
check_eq "a failed select keeps the selection" 42 "$v"
check "select .. goes up" json_select ..
json_get_keys keys
check_eq "hyphens are seen as underscores" "model network_device n" "$keys"
check "a sanitized key selects" json_select network-device
check "select with the underscore form too" json_select eth_0
json_get_var v macaddr
check_eq "member of a hyphenated object" 00:11:22:33:44:55 "$v"
check "empty select goes to the top" json_select ""
json_get_vars id:none
check_eq "get_vars with a default" none "$id"

# Writing: a member set twice stands once, at its first position.
json_init
json_add_string a 1
json_add_int b 2
json_add_string a 3
json_add_object o
json_add_array l
json_add_string "" x
json_add_boolean "" 1
json_add_double "" 0.5
json_add_null ""
json_close_array
json_close_object
check_eq "dump keeps first positions and last values" \
	'{ "a": "3", "b": 2, "o": { "l": [ "x", true, 0.5, null ] } }' "$(json_dump)"

# Loading text that is no JSON object keeps the document.
for bad in '' 'garbage' '[1,2]' '"text"' '{"a":'; do
	err=$(json_load "$bad" 2>&1 >/dev/null)
	check_eq "load of '$bad' reports it" "Failed to parse message data" "$err"
done
json_load '[1]' 2>/dev/null
check_eq "a failed load leaves the document" \
	'{ "a": "3", "b": 2, "o": { "l": [ "x", true, 0.5, null ] } }' "$(json_dump)"

json_load '{"q":"it'"'"'s $(touch /tmp/pwned) `x`"}'
json_get_var v q
check_eq "values are never evaluated" 'it'"'"'s $(touch /tmp/pwned) `x`' "$v"
check_fails "no command ran" test -e /tmp/pwned
check_eq "a loaded document dumps the same" '{ "q": "it'"'"'s $(touch /tmp/pwned) `x`" }' "$(json_dump)"

# Output options.
json_init
json_add_string k v
check_eq "-n leaves out the newline" '{ "k": "v" }|' "$(json_dump -n; echo '|')"
json_dump -i -o /tmp/out.json
check_eq "-i -o writes the indented form" "$(printf '{\n\t"k": "v"\n}')" "$(cat /tmp/out.json)"
mkdir -p /tmp/dir.json
err=$(json_dump -o /tmp/dir.json 2>&1)
check_status "an unopenable file gives status 3" 3 json_dump -o /tmp/dir.json 2>/dev/null
check_eq "and says so" "Error opening /tmp/dir.json" "$err"

# Namespaces keep a library's document apart from its caller's.
json_init
json_add_string mine 1
json_set_namespace lib old
json_init
json_add_string theirs 2
check_eq "the library sees its own document" '{ "theirs": "2" }' "$(json_dump)"
json_cleanup
json_set_namespace "$old"
check_eq "the caller's document is untouched" '{ "mine": "1" }' "$(json_dump)"

finish
