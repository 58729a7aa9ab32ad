'use strict';

/*
 * Address parsing shared by the pages and, later, the value validators.
 * Both parsers take only the plain textual forms: no leading "+", no
 * embedded blanks, no zone index.
 */

function parseIPv4(text) {
	if (typeof text != 'string' || !/^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(text))
		return null;
	var parts = text.split('.').map(function(p) { return parseInt(p, 10); });
	return parts.every(function(n) { return n <= 255; }) ? parts : null;
}

/* Groups of one to four hex digits; a trailing dotted quad counts as two. */
function parseGroups(text) {
	if (text === '')
		return [];
	var groups = [], parts = text.split(':');
	for (var i = 0; i < parts.length; i++) {
		var part = parts[i];
		if (i == parts.length - 1 && part.indexOf('.') != -1) {
			var v4 = parseIPv4(part);
			if (!v4)
				return null;
			groups.push(v4[0] << 8 | v4[1], v4[2] << 8 | v4[3]);
		} else if (/^[0-9a-fA-F]{1,4}$/.test(part)) {
			groups.push(parseInt(part, 16));
		} else {
			return null;
		}
	}
	return groups;
}

function parseIPv6(text) {
	if (typeof text != 'string')
		return null;
	var halves = text.split('::');
	if (halves.length > 2)
		return null;

	var head = parseGroups(halves[0]);
	if (!head)
		return null;
	if (halves.length == 1)
		return head.length == 8 ? head : null;

	/* "::" may not carry the dotted quad on its left side. */
	if (halves[0].indexOf('.') != -1)
		return null;
	var tail = parseGroups(halves[1]);
	if (!tail || head.length + tail.length > 7)
		return null;
	var zeros = new Array(8 - head.length - tail.length).fill(0);
	return head.concat(zeros, tail);
}

return L.Class.extend({
	__name__: 'Validation',
	parseIPv4: parseIPv4,
	parseIPv6: parseIPv6
});
