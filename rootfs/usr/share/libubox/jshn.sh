# JSON documents in shell variables.
#
# A document lives in variables named after its containers: the top object
# is J_V, nested objects J_T<n> and arrays J_A<n>. For member KEY of
# container C, "C_KEY" holds the value (the child container's id for an
# object or array), "JT_C_KEY" its type, "JN_C_KEY" the member's real name
# when it is not KEY itself; "JK_C" lists the keys in order, "JU_C" is the
# parent, "JI_C" an array's length. KEY is the name with every byte other
# than a letter or digit replaced by "_". Every name carries the namespace
# prefix $_json_ns, so a library can keep a document of its own beside its
# caller's.
#
# The current selection of the active document is kept in __jshn_cur (the
# readers are on the boot path and every eval counts); json_set_namespace
# parks it in the old namespace's JSON_CUR and fetches the new one's.
#
# The variables stay unexported, so child processes neither pay for them
# nor inherit a stale document; json_dump exports them in the subshell that
# runs /usr/bin/jshn, which reads them back from its environment. Local
# variables are named __jshn_* so that they cannot hide a caller's
# destination variable.

_json_ns=${_json_ns:-}
__jshn_cur=${__jshn_cur:-}

# json_set_namespace NS [OLDVAR]: switch documents, keeping the old prefix
# in OLDVAR.
json_set_namespace() {
	[ -n "$2" ] && eval "$2=\$_json_ns"
	eval "${_json_ns}JSON_CUR=\$__jshn_cur; __jshn_cur=\${${1}JSON_CUR}"
	_json_ns=$1
}

# __jshn_key NAME: sets __jshn_k to the key under which NAME is stored.
__jshn_key() {
	case $1 in
	'') __jshn_k=_ ;;
	*[!A-Za-z0-9]*) __jshn_k=${1//[!A-Za-z0-9]/_} ;;
	*) __jshn_k=$1 ;;
	esac
}

# __jshn_each_var COMMAND: runs COMMAND with the names of every variable of
# the document (unset or export).
__jshn_each_var() {
	local __jshn_p=$_json_ns __jshn_n __jshn_c __jshn_keys __jshn_key
	eval "__jshn_n=\${${__jshn_p}JSON_SEQ:-0}"
	while :; do
		case $__jshn_n in
		0) __jshn_c=J_V ;;
		*) __jshn_c="J_T$__jshn_n J_A$__jshn_n" ;;
		esac
		for __jshn_c in $__jshn_c; do
			eval "__jshn_keys=\${${__jshn_p}JK_$__jshn_c}"
			for __jshn_key in $__jshn_keys; do
				$1 "${__jshn_p}${__jshn_c}_$__jshn_key" "${__jshn_p}JT_${__jshn_c}_$__jshn_key" \
					"${__jshn_p}JN_${__jshn_c}_$__jshn_key"
			done
			$1 "${__jshn_p}JK_$__jshn_c" "${__jshn_p}JU_$__jshn_c" "${__jshn_p}JI_$__jshn_c"
		done
		[ "$__jshn_n" -gt 0 ] || break
		__jshn_n=$((__jshn_n - 1))
	done
}

json_cleanup() {
	__jshn_each_var unset
	unset "${_json_ns}JSON_SEQ" "${_json_ns}JSON_CUR"
	__jshn_cur=
}

json_init() {
	json_cleanup
	eval "${_json_ns}JSON_SEQ=0 ${_json_ns}JK_J_V="
	__jshn_cur=J_V
}

# __jshn_add TYPE NAME VALUE: sets a member of the current container (the
# next element of an array, whatever NAME is). A member set again keeps
# its place.
__jshn_add() {
	local __jshn_p=$_json_ns __jshn_k __jshn_t
	[ -n "$__jshn_cur" ] || json_init
	case $__jshn_cur in
	J_A*)
		eval "__jshn_k=\$((\${${__jshn_p}JI_$__jshn_cur:-0} + 1)); ${__jshn_p}JI_$__jshn_cur=\$__jshn_k"
		;;
	*) __jshn_key "$2" ;;
	esac
	eval "__jshn_t=\${${__jshn_p}JT_${__jshn_cur}_$__jshn_k}"
	if [ -z "$__jshn_t" ]; then
		eval "${__jshn_p}JK_$__jshn_cur=\"\${${__jshn_p}JK_$__jshn_cur:+\${${__jshn_p}JK_$__jshn_cur} }\$__jshn_k\""
		case $__jshn_cur in
		J_A*) ;;
		*) [ "$__jshn_k" = "$2" ] || eval "${__jshn_p}JN_${__jshn_cur}_$__jshn_k=\$2" ;;
		esac
	fi
	eval "${__jshn_p}JT_${__jshn_cur}_$__jshn_k=\$1 ${__jshn_p}${__jshn_cur}_$__jshn_k=\$3"
}

json_add_string() { __jshn_add string "$1" "$2"; }
json_add_int() { __jshn_add int "$1" "$2"; }
json_add_double() { __jshn_add double "$1" "$2"; }
json_add_null() { __jshn_add null "$1" ""; }

json_add_boolean() {
	case $2 in
	1 | true) __jshn_add boolean "$1" 1 ;;
	*) __jshn_add boolean "$1" 0 ;;
	esac
}

# __jshn_open KIND TYPE NAME: adds a new empty container and selects it.
__jshn_open() {
	local __jshn_p=$_json_ns __jshn_id
	[ -n "$__jshn_cur" ] || json_init
	eval "${__jshn_p}JSON_SEQ=\$((${__jshn_p}JSON_SEQ + 1)); __jshn_id=J_$1\$${__jshn_p}JSON_SEQ"
	__jshn_add "$2" "$3" "$__jshn_id"
	eval "${__jshn_p}JU_$__jshn_id=\$__jshn_cur ${__jshn_p}JI_$__jshn_id=0 ${__jshn_p}JK_$__jshn_id="
	__jshn_cur=$__jshn_id
}

json_add_object() { __jshn_open T object "$1"; }
json_add_array() { __jshn_open A array "$1"; }

json_close_object() { json_select ..; }
json_close_array() { json_select ..; }

# json_select KEY | .. | "": select a child container, the parent or the top.
json_select() {
	local __jshn_k
	case $1 in
	'')
		__jshn_cur=J_V
		return 0
		;;
	..)
		eval "__jshn_cur=\${${_json_ns}JU_$__jshn_cur:-J_V}"
		return 0
		;;
	*[!A-Za-z0-9]*) __jshn_k=${1//[!A-Za-z0-9]/_} ;;
	*) __jshn_k=$1 ;;
	esac
	eval "__jshn_k=\${${_json_ns}JT_${__jshn_cur:-J_V}_$__jshn_k}:\${${_json_ns}${__jshn_cur:-J_V}_$__jshn_k}"
	case $__jshn_k in
	object:* | array:*)
		__jshn_cur=${__jshn_k#*:}
		return 0
		;;
	esac
	[ -n "$_json_no_warning" ] || echo "WARNING: Variable '$1' does not exist or is not an array/object"
	return 1
}

# json_get_type DEST KEY: the type of KEY in the current selection.
json_get_type() {
	local __jshn_k
	__jshn_key "$2"
	eval "$1=\${${_json_ns}JT_${__jshn_cur:-J_V}_$__jshn_k}; [ -n \"\$$1\" ]"
}

json_is_a() {
	local __jshn_k
	__jshn_key "$1"
	eval "[ \"\${${_json_ns}JT_${__jshn_cur:-J_V}_$__jshn_k}\" = \"\$2\" ]"
}

json_get_var() {
	local __jshn_k
	__jshn_key "$2"
	eval "$1=\${${_json_ns}${__jshn_cur:-J_V}_$__jshn_k:-\$3}; [ -n \"\${${_json_ns}JT_${__jshn_cur:-J_V}_$__jshn_k}\" ]" ||
		[ $# -ge 3 ]
}

# json_get_vars NAME[:DEFAULT]...: each key into the variable of its name.
json_get_vars() {
	local __jshn_w
	for __jshn_w in "$@"; do
		case $__jshn_w in
		*:*) json_get_var "${__jshn_w%%:*}" "${__jshn_w%%:*}" "${__jshn_w#*:}" ;;
		*) json_get_var "$__jshn_w" "$__jshn_w" ;;
		esac
	done
}

# __jshn_container [KEY]: sets __jshn_id to the container stored under KEY,
# or to the current selection without KEY.
__jshn_container() {
	local __jshn_k
	if [ $# -eq 0 ]; then
		__jshn_id=${__jshn_cur:-J_V}
		return 0
	fi
	__jshn_key "$1"
	eval "__jshn_k=\${${_json_ns}JT_${__jshn_cur:-J_V}_$__jshn_k}:\${${_json_ns}${__jshn_cur:-J_V}_$__jshn_k}"
	case $__jshn_k in
	object:* | array:*) __jshn_id=${__jshn_k#*:} ;;
	*) return 1 ;;
	esac
}

json_get_keys() {
	local __jshn_id
	if [ $# -ge 2 ]; then
		__jshn_container "$2"
	else
		__jshn_container
	fi || {
		eval "$1="
		return 1
	}
	eval "$1=\${${_json_ns}JK_$__jshn_id}"
}

json_get_values() {
	local __jshn_id __jshn_keys __jshn_key __jshn_all= __jshn_sep= __jshn_v
	unset "$1"
	if [ $# -ge 2 ]; then
		__jshn_container "$2"
	else
		__jshn_container
	fi || return 1
	eval "__jshn_keys=\${${_json_ns}JK_$__jshn_id}"
	for __jshn_key in $__jshn_keys; do
		eval "__jshn_v=\${${_json_ns}${__jshn_id}_$__jshn_key}"
		__jshn_all="$__jshn_all$__jshn_sep$__jshn_v"
		__jshn_sep=' '
	done
	eval "$1=\$__jshn_all"
}

# json_load TEXT / json_load_file FILE: replace the document. Text that is
# not a JSON object leaves it as it was (jshn says why on standard error).
json_load() {
	eval "$(jshn -p "$_json_ns" -r "$1")"
}

json_load_file() {
	eval "$(jshn -p "$_json_ns" -R "$1")"
}

# json_dump [-i] [-n] [-o FILE]: the document as JSON text.
json_dump() {
	(
		__jshn_each_var export
		exec jshn -p "$_json_ns" "$@" -w
	)
}
