// The Routes page on the real stack (see stack-e2e): Chromium logs in
// through the form, the page's one batched request goes through uhttpd's
// gateway to rpcd and netifd, and the four tables show the namespace's
// neighbours and routes with their interfaces.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launch } = require(path.join(__dirname, 'harness.js'));
const stack = require(path.join(__dirname, 'stack.js'));

const pageURL = `${stack.base}/cgi-bin/luci/admin/status/routes`;
let browser;

before(async () => {
	await stack.serverReady();
	browser = await launch();
});
after(async () => { if (browser) await browser.close(); });

const loggedIn = (username, password) => stack.loggedIn(browser, pageURL, username, password);

async function tableRows(page) {
	return page.evaluate(() => Array.from(document.querySelectorAll('#view table')).map((t) =>
		Array.from(t.querySelectorAll('tr')).slice(1).map((tr) => Array.from(tr.children).map((c) => c.textContent))));
}

test('root sees the four tables labelled with their interfaces', async () => {
	const page = await loggedIn('root', '');
	await page.waitForSelector('#view table');
	const [neigh4, route4, neigh6, route6] = await tableRows(page);

	assert.deepEqual(neigh4.sort(), [
		['192.0.2.10', '0A:1B:2C:3D:4E:5F', 'lan'],
		['198.51.100.1', '0A:00:00:00:00:01', 'wan'],
		['203.0.113.7', '0A:00:00:00:00:07', '(br-spare)']
	]);
	assert.deepEqual(neigh6, [['2001:db8:1::10', '0A:1B:2C:3D:4E:60', 'lan']]);

	const byTarget = (rows) => Object.fromEntries(rows.map((r) => [r[1], [r[0], r[2], r[4]]]));
	assert.deepEqual(byTarget(route4), {
		'0.0.0.0/0': ['wan', '198.51.100.1', 'main'],
		'192.0.2.0/24': ['lan', '-', 'main'],
		'198.51.100.0/24': ['wan', '-', 'main'],
		'203.0.113.0/24': ['(br-spare)', '-', 'main']
	}, 'no local or broadcast routes');
	const v6 = byTarget(route6);
	assert.deepEqual(v6['::/0'], ['wan6', '-', 'main']);
	assert.deepEqual(v6['2001:db8:1::/64'], ['lan', '-', 'main']);
	assert.deepEqual(v6['2001:db8:2::/64'], ['wan6', '-', 'main']);
	assert.equal(Object.keys(v6).some((t) => t === 'fe80::/64' || t === 'ff00::/8'), false);

	assert.equal(await page.locator('.alert-message').count(), 0);
	assert.equal(await page.locator('#view button').count(), 0);
	assert.deepEqual(page.errors, []);
	await page.close();
});

test('a session without the right to the interface dump sees the error and no table', async () => {
	const page = await loggedIn('viewer', 'guest-pass');
	await page.waitForSelector('.alert-message.danger');
	assert.equal(await page.textContent('.alert-message.danger pre'),
		'RPC call to network.interface/dump failed with error -32002: Access denied');
	assert.equal(await page.locator('#view table').count(), 0);
	assert.equal(await page.textContent('#view .spinning'), 'Loading view…');
	await page.close();
});
