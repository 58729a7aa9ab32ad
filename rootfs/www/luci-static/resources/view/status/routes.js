'use strict';
'require view';
'require fs';
'require rpc';
'require validation';

/*
 * Status > Routes: the kernel's neighbour caches and routes of both address
 * families, as the `ip` tool lists them, each entry labelled with the
 * logical interface whose address or route covers it most narrowly.
 */

var callNetworkInterfaceDump = rpc.declare({
	object: 'network.interface',
	method: 'dump',
	expect: { 'interface': [] }
});

var addressFields = [ 'ipv4-address', 'ipv6-address', 'ipv6-prefix', 'ipv6-prefix-assignment', 'route' ];

function familyOf(v6) {
	return v6
		? { parse: validation.parseIPv6, max: 128, width: 16, format: '%x:%x:%x:%x:%x:%x:%x:%x' }
		: { parse: validation.parseIPv4, max: 32, width: 8, format: '%d.%d.%d.%d' };
}

function validLength(length, family) {
	return typeof length == 'number' && Number.isInteger(length) && length >= 0 && length <= family.max;
}

/* The address with every bit past the prefix cleared, in canonical text. */
function applyMask(address, length, v6) {
	var family = familyOf(v6), words = family.parse(address);
	if (!words || !validLength(length, family))
		return null;

	var remaining = length, full = (1 << family.width) - 1;
	words = words.map(function(word) {
		var keep = Math.min(remaining, family.width);
		remaining -= keep;
		return word & (full << (family.width - keep)) & full;
	});
	return String.prototype.format.apply(family.format, words);
}

/* Words taken two by two: key, value; a key that ends the line has none. */
function pairMap(words) {
	var map = Object.create(null);
	for (var i = 0; i < words.length; i += 2)
		map[words[i]] = words[i + 1];
	return map;
}

function listingLines(text) {
	return String(text).trim().split('\n');
}

function listingText(reply) {
	return L.isObject(reply) && typeof reply.stdout == 'string' ? reply.stdout : '';
}

/* A listing line without a device is shown with "-": there is nothing to
 * put in the parentheses. */
function badge(network, dev) {
	var label = network != null ? network : (dev != null ? '(%s)'.format(dev) : '-');
	return E('span', { 'class': 'ifacebadge' }, [ label ]);
}

function titledTable(titles) {
	return E('table', { 'class': 'table' }, [
		E('tr', { 'class': 'tr table-titles' }, titles.map(function(title) {
			return E('th', { 'class': 'th' }, _(title));
		}))
	]);
}

return view.extend({
	load: function() {
		return Promise.all([
			callNetworkInterfaceDump(),
			L.resolveDefault(fs.exec('/sbin/ip', [ '-4', 'neigh', 'show' ]), {}),
			L.resolveDefault(fs.exec('/sbin/ip', [ '-4', 'route', 'show', 'table', 'all' ]), {}),
			L.resolveDefault(fs.exec('/sbin/ip', [ '-6', 'neigh', 'show' ]), {}),
			L.resolveDefault(fs.exec('/sbin/ip', [ '-6', 'route', 'show', 'table', 'all' ]), {})
		]);
	},

	getNetworkByDevice: function(networks, dev, address, length, v6) {
		var family = familyOf(v6), bestName = null, bestLength = -1;

		if (dev == null || !Array.isArray(networks) || !family.parse(address))
			return null;

		networks.forEach(function(net) {
			if (!L.isObject(net) || (net.l3_device !== dev && net.device !== dev))
				return;

			addressFields.forEach(function(field) {
				var entries = net[field];
				if (!Array.isArray(entries))
					return;

				entries.forEach(function(entry) {
					if (!L.isObject(entry))
						return;
					var entryAddress = (entry.address != null && entry.address !== '') ? entry.address : entry.target;
					var entryLength = entry.mask;

					if (entryAddress == null || entryAddress === '' || !validLength(entryLength, family))
						return;
					if (!family.parse(entryAddress) || !(length >= entryLength))
						return;
					if (applyMask(entryAddress, entryLength, v6) !== applyMask(address, entryLength, v6))
						return;
					if (entryLength > bestLength) {
						bestName = net['interface'];
						bestLength = entryLength;
					}
				});
			});
		});

		return bestName;
	},

	parseNeigh: function(text, networks, v6) {
		var rows = [];

		listingLines(text).forEach(function(line) {
			var m = line.match(/^([0-9a-f:.]+) (.+) (\S+)$/);
			if (!m || m[3] === 'FAILED' || /^fe[89a-f][0-9a-f]:/.test(m[1]))
				return;

			var pairs = pairMap(m[2].trim().split(/\s+/));
			if (pairs.lladdr == null)
				return;

			var network = this.getNetworkByDevice(networks, pairs.dev, m[1], v6 ? 128 : 32, v6);
			rows.push([ m[1], pairs.lladdr.toUpperCase(), badge(network, pairs.dev) ]);
		}, this);

		return rows;
	},

	parseRoute: function(text, networks, v6) {
		var rows = [];

		listingLines(text).forEach(function(line) {
			var m = line.match(/^(?:([a-z_]+|\d+) )?(default|[0-9a-f:.\/]+) (.+)$/);
			if (!m)
				return;

			var type = m[1] || 'unicast';
			var dest = m[2] === 'default' ? (v6 ? '::/0' : '0.0.0.0/0') : m[2];
			if (type !== 'unicast' || dest === 'fe80::/64' || dest === 'ff00::/8')
				return;

			var pairs = pairMap(m[3].trim().split(/\s+/));
			var slash = dest.indexOf('/');
			var network = slash == -1 ? dest : dest.substring(0, slash);
			var lengthText = slash == -1 ? null : dest.substring(slash + 1);
			var length = lengthText == null ? (v6 ? 128 : 32) : (/^\d+$/.test(lengthText) ? parseInt(lengthText, 10) : NaN);
			var gateway = v6 ? pairs.from : pairs.via;

			rows.push([
				badge(this.getNetworkByDevice(networks, pairs.dev, network, length, v6), pairs.dev),
				dest,
				gateway != null ? gateway : '-',
				pairs.metric != null ? pairs.metric : '0',
				pairs.table != null ? pairs.table : 'main',
				pairs.proto != null ? pairs.proto : ''
			]);
		}, this);

		return rows;
	},

	render: function(data) {
		var networks = data[0];
		var neigh4 = titledTable([ 'IPv4-Address', 'MAC-Address', 'Interface' ]);
		var route4 = titledTable([ 'Network', 'Target', 'IPv4-Gateway', 'Metric', 'Table', 'Protocol' ]);
		var neigh6 = titledTable([ 'IPv6-Address', 'MAC-Address', 'Interface' ]);
		var route6 = titledTable([ 'Network', 'Target', 'Source', 'Metric', 'Table', 'Protocol' ]);

		cbi_update_table(neigh4, this.parseNeigh(listingText(data[1]), networks, false));
		cbi_update_table(route4, this.parseRoute(listingText(data[2]), networks, false));
		cbi_update_table(neigh6, this.parseNeigh(listingText(data[3]), networks, true));
		cbi_update_table(route6, this.parseRoute(listingText(data[4]), networks, true));

		return E([
			E('h2', {}, _('Routes')),
			E('p', {}, _('The following rules are currently active on this system.')),
			E('h3', {}, _('ARP')),
			neigh4,
			E('h3', {}, _('Active <abbr title="Internet Protocol Version 4">IPv4</abbr>-Routes')),
			route4,
			E('h3', {}, _('IPv6 Neighbours')),
			neigh6,
			E('h3', {}, _('Active <abbr title="Internet Protocol Version 6">IPv6</abbr>-Routes')),
			route6
		]);
	},

	handleSaveApply: null,
	handleSave: null,
	handleReset: null
});
