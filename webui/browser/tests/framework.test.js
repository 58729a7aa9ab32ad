// The browser framework in headless Chromium: the module loader, the class
// system, E(), _(), format(), the RPC client with its batching, fs.exec,
// the address parsers, table filling, the view base class and the error
// report. Every request of the page is answered by the harness.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launch, openPage } = require(path.join(process.env.TARSINU_SOURCE, 'tests/browser/harness.js'));

const fixtures = path.join(__dirname, 'fixtures');
let browser;

before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function withPage(options, fn) {
	const page = await openPage(browser, Object.assign({ fixtures }, options));
	try {
		return await fn(page);
	} finally {
		await page.close();
	}
}

test('module loader: requires come first, under alias or mangled name', () => withPage({}, async (page) => {
	const [beta, gamma, order] = await page.evaluate(() => L.require('test.alpha').then((m) => m.names()));
	assert.deepEqual([beta, gamma], ['beta', 'gamma']);
	// The two load side by side; both bodies run before the one needing them.
	assert.deepEqual([order.slice(0, 2).sort(), order[2]], [['beta', 'gamma'], 'alpha']);
	const same = await page.evaluate(() => Promise.all([L.require('test.beta'), L.require('test.beta')])
		.then((m) => m[0] === m[1]));
	assert.equal(same, true, 'one instance per module');
}));

test('module loader: directives end at the first other literal', () => withPage({}, async (page) => {
	assert.equal(await page.evaluate(() => L.require('test.stops').then((m) => m.ok)), true);
}));

const loadFailures = [
	['test.cycle-a', /Circular dependency: test\.cycle-a -> test\.cycle-b -> test\.cycle-a/],
	['test.noclass', /did not return a class/],
	['test.broken', /Syntax error in module test\.broken/],
	['test.missing', /HTTP error 404/]
];

test('module loader: failures reject with a message naming the module', () => withPage({}, async (page) => {
	for (const [name, pattern] of loadFailures) {
		const message = await page.evaluate((n) => L.require(n).then(() => 'loaded', (e) => e.message), name);
		assert.match(message, pattern, name);
	}
}));

test('class system: super climbs one level per call', () => withPage({}, async (page) => {
	await page.evaluate(() => L.require('test.layered'));
	assert.deepEqual(await page.evaluate(() => [window.layered.trail, window.layered.name()]), [['A2', 'B'], 'cba']);
}));

test('resolveDefault and isObject', () => withPage({}, async (page) => {
	const got = await page.evaluate(async () => [
		await L.resolveDefault(Promise.reject(new Error('x')), 'dflt'),
		await L.resolveDefault(Promise.resolve(5), 'dflt'),
		await L.resolveDefault(6, 'dflt'),
		[{}, [], null, 'x', 1, undefined].map(L.isObject)
	]);
	assert.deepEqual(got, ['dflt', 5, 6, [true, true, false, false, false, false]]);
}));

const formatCases = [
	['%s|%s', ['a', 3], 'a|3'],
	['%d', [7.9], '7'],
	['%d', [-1.5], '-2'],
	['%d', ['abc'], '0'],
	['%x', [255], 'ff'],
	['%x:%x', [4095.7, null], 'fff:0'],
	['100%%', [], '100%'],
	['%d.%d.%d.%d', [192, 168, 1, 0], '192.168.1.0']
];

test('String.prototype.format', () => withPage({}, async (page) => {
	for (const [fmt, args, want] of formatCases)
		assert.equal(await page.evaluate(([f, a]) => f.format(...a), [fmt, args]), want, fmt);
}));

// Reference values of SuperFastHash over the UTF-8 bytes, from the hash's
// original C code; "é" and "…" exercise the 2- and 3-byte tails.
const hashCases = [['a', '115ea782'], ['ab', '516b8b44'], ['abc', 'd2be198a'], ['abcd', 'dad8b8db'],
	['Routes', '919b0d7c'], ['Loading view…', '68c0397b'], ['é', 'c4fba554']];

test('translation: catalogue keyed by SuperFastHash of the normalised text', () => withPage({}, async (page) => {
	for (const [text, hash] of hashCases)
		assert.equal(await page.evaluate((t) => L.hash(t), text), hash, text);
	const got = await page.evaluate(() => {
		window.TR = { '919b0d7c': 'Routen', '9e3bfbd3': 'IPv6-Nachbarn' };
		return [_('Routes'), _('  IPv6 \n Neighbours '), _('ARP')];
	});
	assert.deepEqual(got, ['Routen', 'IPv6-Nachbarn', 'ARP']);
}));

test('E(): attributes, children, markup, fragments', () => withPage({}, async (page) => {
	const got = await page.evaluate(() => {
		let clicked = 0;
		const el = E('div', { 'class': 'x', 'data-o': { a: 1 }, 'skip': null, 'click': () => clicked++ },
			[E('b', {}, 'bold'), '<i>text</i>', null, 5]);
		el.click();
		const markup = E('p', {}, '<em>m</em>');
		const parsed = E('<span class="p">q</span>');
		const frag = E([E('h2', {}, 'a'), E('p', {}, 'b')]);
		const single = E('div', {}, E('hr'));
		return [el.outerHTML, clicked, markup.innerHTML, parsed.outerHTML, frag.childNodes.length, single.innerHTML];
	});
	assert.deepEqual(got, [
		'<div class="x" data-o="{&quot;a&quot;:1}"><b>bold</b>&lt;i&gt;text&lt;/i&gt;5</div>', 1,
		'<em>m</em>', '<span class="p">q</span>', 2, '<hr>'
	]);
}));

const ipv4Cases = [['192.168.1.1', [192, 168, 1, 1]], ['0.0.0.0', [0, 0, 0, 0]], ['255.255.255.255', [255, 255, 255, 255]],
	['256.1.1.1', null], ['1.2.3', null], ['1.2.3.4.5', null], ['01.2.3.4', [1, 2, 3, 4]], ['1.2.3.1234', null],
	[' 1.2.3.4', null], ['a.b.c.d', null], ['', null]];
const ipv6Cases = [['::', [0, 0, 0, 0, 0, 0, 0, 0]], ['::1', [0, 0, 0, 0, 0, 0, 0, 1]],
	['2001:DB8::ff', [0x2001, 0xdb8, 0, 0, 0, 0, 0, 0xff]], ['1:2:3:4:5:6:7:8', [1, 2, 3, 4, 5, 6, 7, 8]],
	['::ffff:192.0.2.1', [0, 0, 0, 0, 0, 0xffff, 0xc000, 0x201]], ['1:2:3:4:5:6:7', null], ['1:2:3:4:5:6:7:8:9', null],
	['1::2::3', null], ['1::2:3:4:5:6:7:8', null], ['12345::', null], ['g::', null], [':1::', null],
	['fe80::1%eth0', null], ['192.0.2.1', null], ['1:2:3:4:5:6:1.2.3.4', [1, 2, 3, 4, 5, 6, 0x102, 0x304]]];

test('validation.parseIPv4 and parseIPv6', () => withPage({}, async (page) => {
	const got = await page.evaluate(([v4, v6]) => L.require('validation').then((v) => [
		v4.map((c) => v.parseIPv4(c[0])), v6.map((c) => v.parseIPv6(c[0]))]), [ipv4Cases, ipv6Cases]);
	ipv4Cases.forEach((c, i) => assert.deepEqual(got[0][i], c[1], c[0]));
	ipv6Cases.forEach((c, i) => assert.deepEqual(got[1][i], c[1], c[0]));
}));

test('cbi_update_table: cells under titles, row styles, stale rows, placeholder', () => withPage({}, async (page) => {
	const got = await page.evaluate(() => L.require('cbi').then(() => {
		const t = E('table', { 'class': 'table' }, [E('tr', { 'class': 'tr table-titles' }, [
			E('th', { 'class': 'th left' }, 'Name'), E('th', { 'class': 'th' }, ''), E('th', { 'class': 'th' }, 'Third')])]);
		cbi_update_table(t, [['old']]);
		cbi_update_table(t, [[E('b', {}, 'node'), '<i>markup</i>'], ['x', '', null]]);
		const rows = Array.from(t.querySelectorAll('tr')).map((r) => r.outerHTML);
		cbi_update_table(t, [], 'Nothing here');
		const placeholder = Array.from(t.querySelectorAll('tr')).slice(1).map((r) => r.textContent);
		cbi_update_table(t, []);
		return [rows, placeholder, t.querySelectorAll('tr').length];
	}));
	assert.deepEqual(got[0].slice(1), [
		'<tr class="tr cbi-rowstyle-1"><td class="td left" data-title="Name"><b>node</b></td><td class="td"><i>markup</i></td><td class="td" data-title="Third"></td></tr>',
		'<tr class="tr cbi-rowstyle-2"><td class="td left" data-title="Name">x</td><td class="td"></td><td class="td" data-title="Third"></td></tr>'
	]);
	assert.deepEqual(got[1], ['Nothing here']);
	assert.equal(got[2], 1);
}));

// A stub gateway: `file` answers by method, anything else "not found".
function stubBus(req) {
	const [, object, method, args] = req.params;
	if (object === 'test' && method === 'echo')
		return { result: [0, { args }] };
	if (object === 'test' && method === 'status')
		return { result: [args.code] };
	if (object === 'test' && method === 'error')
		return { error: { code: -32002, message: 'Access denied' } };
	if (object === 'file' && method === 'exec')
		return args.command === '/denied' ? { result: [6] } : args.command === '/odd' ? { result: [0, 'text'] }
			: { result: [0, { code: 0, stdout: JSON.stringify(args), stderr: '' }] };
	return { error: { code: -32000, message: 'Object not found' } };
}

test('rpc: calls of one frame leave as one batch, replies in order', () => withPage({ ubus: stubBus }, async (page) => {
	const got = await page.evaluate(() => L.require('rpc').then((rpc) => {
		const echo = rpc.declare({ object: 'test', method: 'echo', params: ['a', 'b'] });
		const status = rpc.declare({ object: 'test', method: 'status', params: ['code'] });
		return Promise.all([echo(1, 'two'), echo(3), status(4)]);
	}));
	assert.deepEqual(got, [{ args: { a: 1, b: 'two' } }, { args: { a: 3 } }, 4]);
	assert.equal(page.rpcLog.length, 1);
	assert.deepEqual(page.rpcLog[0].map((r) => [r.jsonrpc, r.method, r.params[0], r.params[1], r.params[2]]),
		[['2.0', 'call', 'f'.repeat(32), 'test', 'echo'], ['2.0', 'call', 'f'.repeat(32), 'test', 'echo'],
			['2.0', 'call', 'f'.repeat(32), 'test', 'status']]);
}));

test('rpc: expect takes the key, or the default for a missing or mistyped value', () => withPage({ ubus: stubBus }, async (page) => {
	const got = await page.evaluate(() => L.require('rpc').then((rpc) => {
		const call = (expect, a) => rpc.declare({ object: 'test', method: 'echo', params: ['a'], expect })(a);
		const status = rpc.declare({ object: 'test', method: 'status', params: ['code'], expect: { x: ['none'] } });
		return Promise.all([call({ args: {} }, 1), call({ args: [] }, 1), call({ missing: 'd' }, 1), status(5)]);
	}));
	assert.deepEqual(got, [{ a: 1 }, [], 'd', ['none']]);
}));

const rpcFailures = [
	['error reply', { ubus: stubBus }, { object: 'test', method: 'error' },
		'RPCError: RPC call to test/error failed with error -32002: Access denied'],
	['HTTP error', { raw: () => ({ status: 500, body: 'oops' }) }, { object: 'test', method: 'echo' }, /^RPCError: .*HTTP error 500/],
	['not JSON', { raw: () => ({ status: 200, body: '<html>' }) }, { object: 'test', method: 'echo' }, /^RPCError: /],
	['no 2.0 frame', { raw: () => ({ status: 200, body: '[{"result":[0]}]' }) }, { object: 'test', method: 'echo' }, /^RPCError: /],
	['reply missing', { raw: () => ({ status: 200, body: '[]' }) }, { object: 'test', method: 'echo' },
		'RPCError: No related RPC reply'],
	['status with reject', { ubus: stubBus }, { object: 'test', method: 'status', params: ['code'], reject: true },
		/^RPCError: .*Permission denied/]
];

test('rpc: failures reject with RPCError', async () => {
	for (const [name, options, decl, want] of rpcFailures)
		await withPage(options, async (page) => {
			const got = await page.evaluate((d) => L.require('rpc').then((rpc) => rpc.declare(d)(6))
				.then((v) => 'resolved ' + JSON.stringify(v), (e) => e.name + ': ' + e.message), decl);
			if (typeof want == 'string')
				assert.equal(got, want, name);
			else
				assert.match(got, want, name);
		});
});

test('rpc: a non-zero status without reject resolves with the status', () => withPage({ ubus: stubBus }, async (page) => {
	assert.equal(await page.evaluate(() => L.require('rpc').then((rpc) =>
		rpc.declare({ object: 'test', method: 'status', params: ['code'] })(6))), 6);
}));

test('fs.exec: arguments, reply object and failures', () => withPage({ ubus: stubBus }, async (page) => {
	const got = await page.evaluate(() => L.require('fs').then((fs) => {
		const outcome = (p) => p.then((r) => r, (e) => e.name + ': ' + e.message);
		return Promise.all([
			outcome(fs.exec('/bin/x', ['-a', 'b'], { K: 'v' })),
			outcome(fs.exec('/bin/x', 'notarray', ['notobject'])),
			outcome(fs.exec('/denied', [])),
			outcome(fs.exec('/odd', []))
		]);
	}));
	assert.deepEqual(JSON.parse(got[0].stdout), { command: '/bin/x', params: ['-a', 'b'], env: { K: 'v' } });
	assert.equal(got[0].code, 0);
	assert.deepEqual(JSON.parse(got[1].stdout), { command: '/bin/x', params: null, env: null });
	assert.equal(got[2], 'PermissionError: Permission denied');
	assert.equal(got[3], 'TypeError: Unexpected reply data format');
}));

async function viewPage(path) {
	const page = await openPage(browser, { fixtures, ubus: stubBus });
	await page.evaluate((p) => L.require('ui').then((ui) => ui.instantiateView(p)), path);
	return page;
}

test('view: load result goes to render, nodes replace the placeholder, no buttons', async () => {
	const page = await viewPage('test/rendered');
	await page.waitForSelector('#rendered');
	assert.equal(await page.textContent('#view'), 'got 7');
	assert.equal(await page.locator('#view .spinning').count(), 0);
	assert.equal(await page.locator('#view .cbi-page-footer').count(), 1);
	assert.equal(await page.locator('#view button').count(), 0);
	await page.close();
});

test('view: the footer carries a button per handler', async () => {
	const page = await viewPage('test/savable');
	await page.waitForSelector('#view .cbi-page-actions');
	assert.deepEqual(await page.locator('#view button').allTextContents(), ['Save']);
	await page.click('#view button');
	assert.equal(await page.evaluate(() => window.saved), 1);
	await page.close();
});

test('view: a failing load is reported once, the placeholder stays', async () => {
	const page = await viewPage('test/failing');
	await page.waitForSelector('.alert-message.danger');
	assert.equal(await page.locator('.alert-message').count(), 1);
	assert.equal(await page.textContent('.alert-message.danger h4'), 'NotFoundError');
	assert.equal(await page.textContent('.alert-message.danger pre'), 'gone <b>away</b>');
	assert.equal(await page.textContent('#view .spinning'), 'Loading view…');
	await page.close();
});

test('ui.instantiateView: a class that is no view empties the view element', async () => {
	const page = await viewPage('test/plain');
	await page.waitForSelector('.alert-message.danger');
	assert.equal(await page.textContent('.alert-message.danger h4'), 'TypeError');
	assert.equal(await page.textContent('.alert-message.danger pre'),
		'Loaded class view.test.plain is not a descendant of View');
	assert.equal(await page.innerHTML('#view'), '');
	await page.close();
});

test('ui.instantiateView: a missing module is reported', async () => {
	const page = await viewPage('test/nowhere');
	await page.waitForSelector('.alert-message.danger');
	assert.match(await page.textContent('.alert-message.danger pre'), /HTTP error 404/);
	await page.close();
});

test('error report: an error without a name is a "Runtime error"', () => withPage({}, async (page) => {
	await page.evaluate(() => L.require('ui').then((ui) => { ui.reportError('plain text'); }));
	assert.deepEqual([await page.textContent('.alert-message.danger h4'), await page.textContent('.alert-message.danger pre')],
		['Runtime error', 'plain text']);
}));

test('notifications: failures and warnings are alerts, the rest status messages', () => withPage({}, async (page) => {
	const roles = await page.evaluate(() => L.require('ui').then((ui) =>
		['danger', 'warning', 'info', undefined].map((kind) => ui.addNotification('t', 'm', kind).getAttribute('role'))));
	assert.deepEqual(roles, ['alert', 'alert', 'status', 'status']);
}));

// The theme's menu from an admin/menu tree: [title, href, active, current,
// [entries as "title" with "*" when current]].
const menuTree = {
	children: { admin: { satisfied: true, children: {
		b: { title: 'B', order: 2, satisfied: true, action: { type: 'firstchild' }, children: {
			x: { title: 'X', satisfied: true }, w: { title: 'W', order: 1, satisfied: true },
			hidden: { title: 'Hidden', order: 0, satisfied: false }, plain: { satisfied: true } } },
		a: { title: 'A & <i>', order: 2, satisfied: true, action: { type: 'view' } },
		z: { title: 'Z', satisfied: true },
		p: { title: 'P', order: 1, satisfied: true, action: { type: 'view' } },
		menu: { satisfied: true, action: { type: 'menu' } },
		locked: { title: 'Locked', satisfied: false, children: { open: { title: 'Open', satisfied: true } } },
		empty: { title: 'Empty', satisfied: true, action: { type: 'firstchild' }, children: {
			gone: { title: 'Gone', satisfied: false } } }
	} } }
};

const menuCases = [
	[['admin', 'b', 'x'], ['B', true, false, ['W', 'X*']], ['W', 'X*']],
	[['admin', 'b', 'x', 'more', 'words'], ['B', true, false, ['W', 'X*']], ['W', 'X*']],
	[['admin', 'b'], ['B', true, true, ['W', 'X']], ['W', 'X']],
	[['admin', 'p'], ['B', false, false, ['W', 'X']], null],
	[['admin', 'bb'], ['B', false, false, ['W', 'X']], null]
];

test('theme menu: ordered by order then name, only what the session may open, the current page marked', () =>
	withPage({ settings: { scriptname: '/cgi-bin/luci' } }, async (page) => {
		for (const [requestpath, sectionB, tabs] of menuCases) {
			const got = await page.evaluate(([tree, path]) => L.require('theme.menu').then((menu) => {
				L.env.requestpath = path;
				const menus = menu.build(tree);
				const label = (a) => a.textContent + (a.getAttribute('aria-current') === 'page' ? '*' : '');
				return {
					main: Array.from(menus.main.children).map((li) => [
						li.firstChild.textContent, li.firstChild.getAttribute('href'), li.className === 'active',
						li.firstChild.getAttribute('aria-current') === 'page',
						Array.from(li.querySelectorAll('.dropdown a')).map(label)]),
					tabs: menus.tabs && Array.from(menus.tabs.querySelectorAll('a')).map(label)
				};
			}), [menuTree, requestpath]);
			const what = requestpath.join('/');
			assert.deepEqual(got.main.map((e) => e[0]), ['P', 'A & <i>', 'B', 'Z'], what);
			assert.deepEqual(got.main.map((e) => e[1]), ['p', 'a', 'b', 'z'].map((n) => `/cgi-bin/luci/admin/${n}`), what);
			assert.deepEqual(got.main[2].slice(0, 1).concat(got.main[2].slice(2)), sectionB, what);
			assert.deepEqual(got.tabs, tabs, what);
		}
	}));
