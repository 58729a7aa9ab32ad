// The Routes page in headless Chromium against the real framework: the
// listing parsers and the interface lookup on fixture listings, then the
// whole page with a stub bus gateway, its one batched request and its
// failure paths.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launch, openPage } = require(path.join(process.env.TARSINU_SOURCE, 'tests/browser/harness.js'));

let browser, unitPage;
after(async () => { await browser.close(); });

const lan = {
	'interface': 'lan', up: true, device: 'br-lan', l3_device: 'br-lan',
	'ipv4-address': [{ address: '192.168.1.1', mask: 24 }],
	'ipv6-address': [{ address: '2001:db8:1::1', mask: 64 }],
	route: []
};
const wan = {
	'interface': 'wan', up: true, device: 'eth0.2', l3_device: 'eth0.2',
	'ipv4-address': [{ address: '203.0.113.2', mask: 24 }],
	route: [{ target: '0.0.0.0', mask: 0, nexthop: '203.0.113.9' }]
};
const wan6 = {
	'interface': 'wan6', up: true, device: 'eth0.2', l3_device: 'eth0.2',
	'ipv6-prefix': [{ address: '2001:db8:100::', mask: 56 }],
	route: [{ target: '::', mask: 0, nexthop: 'fe80::1', source: '2001:db8:100::/56' }]
};
const networks = [lan, wan, wan6];

// Renders rows as plain values: a badge becomes "[LABEL]".
async function call(page, method, ...args) {
	return page.evaluate(([m, a]) => L.require('view.status.routes').then((v) => {
		const out = v[m].apply(v, a);
		return Array.isArray(out) ? out.map((row) => row.map((cell) => L.isNode(cell)
			? (cell.className === 'ifacebadge' && cell.children.length === 0 ? '[' + cell.textContent + ']' : cell.outerHTML)
			: cell)) : out;
	}), [method, args]);
}

// A gateway that answers the page's five calls from `listings` (command
// line to stdout), `dump` (the dump reply) and `deny` (command lines that
// get status 6).
function gateway({ listings = {}, dump = { result: [0, { 'interface': networks }] }, deny = [] } = {}) {
	return (req) => {
		const [, object, method, args] = req.params;
		if (object === 'network.interface' && method === 'dump')
			return dump;
		if (object === 'file' && method === 'exec') {
			const line = [args.command].concat(args.params).join(' ');
			if (deny.includes(line))
				return { result: [6] };
			return { result: [0, { code: 0, stdout: listings[line] || '', stderr: '' }] };
		}
		return { error: { code: -32000, message: 'Object not found' } };
	};
}

async function routesPage(options) {
	const page = await openPage(browser, { ubus: gateway(options) });
	await page.evaluate(() => L.require('ui').then((ui) => ui.instantiateView('status/routes')));
	return page;
}

before(async () => {
	browser = await launch();
	unitPage = await routesPage();
});

const neighCases = [
	['reachable neighbour on lan', '192.168.1.10 dev br-lan lladdr 0a:1b:2c:3d:4e:5f REACHABLE', false,
		[['192.168.1.10', '0A:1B:2C:3D:4E:5F', '[lan]']]],
	['FAILED and INCOMPLETE give no row', '192.168.1.11 dev br-lan lladdr 0a:0a:0a:0a:0a:0a FAILED\n' +
		'192.168.1.12 dev br-lan INCOMPLETE\n192.168.1.13 dev br-lan lladdr STALE', false, []],
	['link-local and fec0 skipped, global kept', 'fe80::1 dev br-lan lladdr 0a:00:00:00:00:01 STALE\n' +
		'fec0::1 dev br-lan lladdr 0a:00:00:00:00:02 STALE\n2001:db8:1::5 dev br-lan lladdr 0a:00:00:00:00:03 STALE', true,
		[['2001:db8:1::5', '0A:00:00:00:00:03', '[lan]']]],
	// Only the whole text is trimmed, so the blank must sit on an inner line.
	['blank after the state does not match', '192.168.1.14 dev br-lan lladdr 0a:00:00:00:00:04 REACHABLE \n192.168.1.99 dev br-lan INCOMPLETE', false, []],
	['unclaimed device shows in parentheses', '198.51.100.7 dev eth1 lladdr 0a:00:00:00:00:05 REACHABLE', false,
		[['198.51.100.7', '0A:00:00:00:00:05', '[(eth1)]']]],
	['a later pair replaces, blanks collapse', '192.168.1.15  dev eth1 lladdr aa:aa:aa:aa:aa:aa  dev br-lan lladdr 0a:00:00:00:00:06 router PERMANENT', false,
		[['192.168.1.15', '0A:00:00:00:00:06', '[lan]']]],
	['upper-case address does not match', 'FE80::1 dev br-lan lladdr 0a:00:00:00:00:07 STALE', true, []],
	['a line without a device', '192.168.1.16 lladdr 0a:00:00:00:00:08 STALE', false,
		[['192.168.1.16', '0A:00:00:00:00:08', '[-]']]],
	['surrounding blank lines trimmed, empty listing empty', '\n\n', false, []]
];

test('parseNeigh', async () => {
	for (const [name, text, v6, want] of neighCases)
		assert.deepEqual(await call(unitPage, 'parseNeigh', text, networks, v6), want, name);
});

const routeCases = [
	['IPv4 default via the gateway', 'default via 203.0.113.9 dev eth0.2 proto static', false,
		[['[wan]', '0.0.0.0/0', '203.0.113.9', '0', 'main', 'static']]],
	['IPv6 default shows its source, not its gateway', 'default from 2001:db8:100::/56 via fe80::1 dev eth0.2 proto static metric 512 pref medium', true,
		[['[wan6]', '::/0', '2001:db8:100::/56', '512', 'main', 'static']]],
	['no via: "-", defaults for metric and table', '192.168.1.0/24 dev br-lan scope link  src 192.168.1.1 ', false,
		[['[lan]', '192.168.1.0/24', '-', '0', 'main', '']]],
	['types other than unicast are left out', 'local 127.0.0.1 dev lo table local proto kernel scope host src 127.0.0.1\n' +
		'broadcast 192.168.1.255 dev br-lan table local\nmulticast ff00::/8 dev br-lan table local\n' +
		'anycast 2001:db8:1:: dev br-lan table local\nunreachable default dev lo metric 4278198272\n' +
		'1 10.9.0.0/16 dev br-lan', true, []],
	['explicit unicast is shown', 'unicast 10.2.0.0/16 dev br-lan table 100 metric 5', false,
		[['[(br-lan)]', '10.2.0.0/16', '-', '5', '100', '']]],
	['fe80::/64 and ff00::/8 left out, fe80::/10 kept', 'fe80::/64 dev br-lan proto kernel metric 256\n' +
		'ff00::/8 dev br-lan table local metric 256\nfe80::/10 dev br-lan metric 1024', true,
		[['[(br-lan)]', 'fe80::/10', '-', '1024', 'main', '']]],
	['host route without a prefix length', '203.0.113.50 via 203.0.113.9 dev eth0.2', false,
		[['[wan]', '203.0.113.50', '203.0.113.9', '0', 'main', '']]],
	['a key ending the line has no value', '10.3.0.0/16 dev br-lan proto', false,
		[['[(br-lan)]', '10.3.0.0/16', '-', '0', 'main', '']]]
];

test('parseRoute', async () => {
	for (const [name, text, v6, want] of routeCases)
		assert.deepEqual(await call(unitPage, 'parseRoute', text, networks, v6), want, name);
});

const a = (name, dev, entries) => Object.assign({ 'interface': name, device: dev }, entries);
const lookupCases = [
	['longest prefix wins', [a('wide', 'br0', { 'ipv4-address': [{ address: '10.1.0.1', mask: 16 }] }),
		a('narrow', 'br0', { 'ipv4-address': [{ address: '10.1.2.1', mask: 24 }] })],
		[['10.1.2.7', 32, 'narrow'], ['10.1.9.7', 32, 'wide']]],
	['ties go to the first in dump order', [a('lan', 'br0', { 'ipv4-address': [{ address: '10.1.2.1', mask: 24 }] }),
		a('lan2', 'br0', { 'ipv4-address': [{ address: '10.1.2.2', mask: 24 }] })], [['10.1.2.7', 32, 'lan']]],
	['a wider route is not claimed by a narrower address', [a('lan', 'br0', { 'ipv4-address': [{ address: '10.1.0.1', mask: 24 }] })],
		[['10.1.0.0', 16, null], ['10.1.0.0', 24, 'lan']]],
	['the default route entry claims the rest', [a('lan', 'br0', { 'ipv4-address': [{ address: '10.1.0.1', mask: 24 }],
		route: [{ target: '0.0.0.0', mask: 0 }] })], [['10.1.0.0', 16, 'lan'], ['0.0.0.0', 0, 'lan']]],
	['prefixes off the octet boundary', [a('lan', 'br0', { 'ipv4-address': [{ address: '192.168.1.1', mask: 28 }] })],
		[['192.168.1.9', 32, 'lan'], ['192.168.1.17', 32, null]]],
	['masking 192.168.17.5 to 20 bits gives 192.168.16.0', [a('lan', 'br0', { 'ipv4-address': [{ address: '192.168.16.0', mask: 20 }] })],
		[['192.168.17.5', 32, 'lan'], ['192.168.32.1', 32, null]]],
	['the other family never matches', [a('lan', 'br0', { route: [{ target: '::', mask: 0 }] })], [['10.0.0.1', 32, null]]],
	['a device that differs is skipped; l3_device counts', [a('x', 'eth9', { l3_device: 'br0', 'ipv4-address': [{ address: '10.0.0.1', mask: 8 }] }),
		a('y', 'eth8', { 'ipv4-address': [{ address: '10.0.0.1', mask: 8 }] })], [['10.2.3.4', 32, 'x']]],
	['bad entries are skipped', [a('lan', 'br0', { 'ipv4-address': [null, 5, { address: '', mask: 8 }, { address: '10.0.0.1', mask: '8' },
		{ address: '10.0.0.1', mask: 33 }, { address: 'bogus', mask: 8 }, { address: '10.0.0.1', mask: 8.5 }], route: 'nope' }),
		'not a record', null], [['10.2.3.4', 32, null]]]
];

test('getNetworkByDevice', async () => {
	for (const [name, nets, probes] of lookupCases)
		for (const [address, length, want] of probes)
			assert.equal(await call(unitPage, 'getNetworkByDevice', nets, 'br0', address, length, false), want, `${name}: ${address}/${length}`);
});

test('getNetworkByDevice: IPv6 masks inside a group', async () => {
	const nets = [a('lan6', 'br0', { 'ipv6-prefix-assignment': [{ address: '2001:db8:0:80::', mask: 57 }] })];
	assert.equal(await call(unitPage, 'getNetworkByDevice', nets, 'br0', '2001:db8:0:ff::1', 128, true), 'lan6');
	assert.equal(await call(unitPage, 'getNetworkByDevice', nets, 'br0', '2001:db8:0:7f::1', 128, true), null);
});

const listings = {
	'/sbin/ip -4 neigh show': '192.168.1.10 dev br-lan lladdr 0a:1b:2c:3d:4e:5f REACHABLE\n' +
		'198.51.100.7 dev eth1 lladdr 0a:00:00:00:00:05 STALE\n',
	'/sbin/ip -4 route show table all': 'default via 203.0.113.9 dev eth0.2 proto static\n' +
		'192.168.1.0/24 dev br-lan proto kernel scope link src 192.168.1.1\n' +
		'local 192.168.1.1 dev br-lan table local proto kernel scope host src 192.168.1.1\n',
	'/sbin/ip -6 neigh show': 'fe80::1 dev eth0.2 lladdr 0a:00:00:00:00:09 router STALE\n' +
		'2001:db8:1::5 dev br-lan lladdr 0a:00:00:00:00:03 REACHABLE\n',
	'/sbin/ip -6 route show table all': 'default from 2001:db8:100::/56 via fe80::1 dev eth0.2 proto static metric 512\n' +
		'fe80::/64 dev br-lan proto kernel metric 256\n'
};

async function tableRows(page) {
	return page.evaluate(() => Array.from(document.querySelectorAll('#view table')).map((t) =>
		Array.from(t.querySelectorAll('tr')).map((tr) => Array.from(tr.children).map((c) => c.textContent))));
}

test('page: five calls in one batch, in order, then headings and four tables', async () => {
	const page = await routesPage({ listings });
	await page.waitForSelector('#view table');

	assert.equal(page.rpcLog.length, 1, 'one POST');
	assert.deepEqual(page.rpcLog[0].map((r) => r.params.slice(1)), [
		['network.interface', 'dump', {}],
		['file', 'exec', { command: '/sbin/ip', params: ['-4', 'neigh', 'show'], env: null }],
		['file', 'exec', { command: '/sbin/ip', params: ['-4', 'route', 'show', 'table', 'all'], env: null }],
		['file', 'exec', { command: '/sbin/ip', params: ['-6', 'neigh', 'show'], env: null }],
		['file', 'exec', { command: '/sbin/ip', params: ['-6', 'route', 'show', 'table', 'all'], env: null }]
	]);

	const outline = await page.evaluate(() => Array.from(document.getElementById('view').children)
		.map((n) => n.tagName + (n.tagName === 'TABLE' ? '.' + n.className : ':' + n.innerHTML)));
	assert.deepEqual(outline, [
		'H2:Routes', 'P:The following rules are currently active on this system.', 'H3:ARP', 'TABLE.table',
		'H3:Active <abbr title="Internet Protocol Version 4">IPv4</abbr>-Routes', 'TABLE.table',
		'H3:IPv6 Neighbours', 'TABLE.table',
		'H3:Active <abbr title="Internet Protocol Version 6">IPv6</abbr>-Routes', 'TABLE.table', 'DIV:'
	]);

	assert.deepEqual(await tableRows(page), [
		[['IPv4-Address', 'MAC-Address', 'Interface'], ['192.168.1.10', '0A:1B:2C:3D:4E:5F', 'lan'],
			['198.51.100.7', '0A:00:00:00:00:05', '(eth1)']],
		[['Network', 'Target', 'IPv4-Gateway', 'Metric', 'Table', 'Protocol'],
			['wan', '0.0.0.0/0', '203.0.113.9', '0', 'main', 'static'], ['lan', '192.168.1.0/24', '-', '0', 'main', 'kernel']],
		[['IPv6-Address', 'MAC-Address', 'Interface'], ['2001:db8:1::5', '0A:00:00:00:00:03', 'lan']],
		[['Network', 'Target', 'Source', 'Metric', 'Table', 'Protocol'],
			['wan6', '::/0', '2001:db8:100::/56', '512', 'main', 'static']]
	]);
	assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#view tr:nth-child(2) td'))
		.slice(0, 3).map((td) => td.getAttribute('data-title'))), ['IPv4-Address', 'MAC-Address', 'Interface']);
	assert.equal(await page.locator('#view button').count(), 0, 'no action bar');
	assert.equal(await page.locator('.alert-message').count(), 0);
	assert.deepEqual(page.errors, []);
	await page.close();
});

test('page: a device name is shown as text, never as markup', async () => {
	const page = await routesPage({ listings: { '/sbin/ip -4 neigh show': '192.0.2.5 dev <b>x</b> lladdr 0a:00:00:00:00:01 STALE' } });
	await page.waitForSelector('#view table');
	assert.equal(await page.locator('#view .ifacebadge b').count(), 0);
	assert.equal(await page.textContent('#view .ifacebadge'), '(<b>x</b>)');
	await page.close();
});

test('page: a refused dump is reported and no table is shown', async () => {
	const page = await routesPage({ listings, dump: { error: { code: -32002, message: 'Access denied' } } });
	await page.waitForSelector('.alert-message.danger');
	assert.equal(await page.textContent('.alert-message.danger h4'), 'RPCError');
	assert.equal(await page.textContent('.alert-message.danger pre'),
		'RPC call to network.interface/dump failed with error -32002: Access denied');
	assert.equal(await page.locator('#view table').count(), 0);
	assert.equal(await page.textContent('#view .spinning'), 'Loading view…');
	await page.close();
});

test('page: a dump without interfaces labels every row by its device', async () => {
	const page = await routesPage({ listings, dump: { result: [4] } });
	await page.waitForSelector('#view table');
	const rows = await tableRows(page);
	assert.deepEqual(rows[0].slice(1).map((r) => r[2]), ['(br-lan)', '(eth1)']);
	await page.close();
});

test('page: refused or empty listings leave their tables with the title row only', async () => {
	const page = await routesPage({
		listings: Object.assign({}, listings, { '/sbin/ip -6 neigh show': '' }),
		deny: ['/sbin/ip -4 neigh show', '/sbin/ip -4 route show table all']
	});
	await page.waitForSelector('#view table');
	assert.deepEqual((await tableRows(page)).map((t) => t.length), [1, 1, 1, 2]);
	assert.equal(await page.locator('.alert-message').count(), 0);
	await page.close();
});
