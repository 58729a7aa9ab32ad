// The theme on the real stack (see stack-e2e): the menu the browser builds
// from admin/menu for each session, the page's headings, the login and
// error pages in the same frame, and the error report shown as an alert.
// With STACK_E2E_SHOTS set to a directory, each page is also saved there
// as a screenshot.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launch } = require(path.join(__dirname, 'harness.js'));
const stack = require(path.join(__dirname, 'stack.js'));

const script = '/cgi-bin/luci';
const routesURL = `${stack.base}${script}/admin/status/routes`;
let browser;

before(async () => {
	await stack.serverReady();
	browser = await launch();
});
after(async () => { if (browser) await browser.close(); });

async function shot(page, name) {
	if (process.env.STACK_E2E_SHOTS)
		await page.screenshot({ path: path.join(process.env.STACK_E2E_SHOTS, `${name}.png`), fullPage: true });
}

// Every answer the page received with an error status, and every console
// error, except the login form's own 403.
function watchFailures(page) {
	const failures = [];
	page.on('response', (res) => {
		const login = res.status() === 403 && res.headers()['x-luci-login-required'] === 'yes';
		if (res.status() >= 400 && !login)
			failures.push(`${res.status()} ${res.url()}`);
	});
	page.on('requestfailed', (req) => failures.push(`failed ${req.url()}`));
	page.on('console', (msg) => {
		if (msg.type() === 'error' && !/status of 403/.test(msg.text()))
			failures.push(`console: ${msg.text()}`);
	});
	return failures;
}

// The main menu as [title, active, [entries]]; an entry that is the
// current page ends in "*".
function mainMenu(page) {
	return page.evaluate(() => {
		const label = (a) => a.textContent + (a.getAttribute('aria-current') === 'page' ? '*' : '');
		return Array.from(document.querySelectorAll('#topmenu .menu > li')).map((li) => [
			li.querySelector(':scope > a').textContent,
			li.classList.contains('active'),
			Array.from(li.querySelectorAll(':scope > .dropdown > li > a')).map(label)
		]);
	});
}

function tabs(page) {
	return page.evaluate(() => Array.from(document.querySelectorAll('#tabmenu li > a')).map((a) =>
		a.textContent + (a.getAttribute('aria-current') === 'page' ? '*' : '')));
}

function headings(page, text) {
	return page.evaluate((t) => Array.from(document.querySelectorAll('h1, h2, h3, h4, h5, h6'))
		.filter((h) => h.textContent.trim() === t).length, text);
}

// Whether the theme's stylesheet reached the page and applies to it.
function themed(page) {
	return page.evaluate(() => {
		const sheet = Array.from(document.styleSheets).find((s) => /\/luci-static\/tarsinu\/theme\.css$/.test(s.href));
		const brand = document.querySelector('header .brand');
		return Boolean(sheet && sheet.cssRules.length && brand && brand.textContent === 'Tarsinu'
			&& getComputedStyle(brand).textDecorationLine === 'none' && document.querySelector('footer'));
	});
}

test('from / to the themed login form, then root\'s Routes page under the whole menu', async () => {
	const page = await stack.newPage(browser);
	const failures = watchFailures(page);

	await page.goto(`${stack.base}/`);
	await page.waitForURL(`${stack.base}${script}/admin`);
	await page.waitForSelector('form input[name=luci_username]');
	assert.equal(await themed(page), true, 'the login page wears the theme');
	assert.equal(await page.locator('#topmenu').count(), 0, 'no menu before a login');
	await shot(page, 'login');

	await stack.submitLogin(page, 'root', '');
	assert.equal(page.url(), routesURL, 'the first page is Routes');
	await page.waitForSelector('#topmenu .menu');
	await page.waitForSelector('#view table');

	assert.deepEqual(await mainMenu(page), [
		['Status', true, ['Routes*', 'Interfaces']],
		['Network', false, ['Devices']],
		['System', false, []],
		['Services', false, ['DNS']]
	]);
	assert.deepEqual(await tabs(page), ['Routes*', 'Interfaces']);
	assert.equal(await page.getAttribute('#topmenu a[aria-current=page]', 'href'), `${script}/admin/status/routes`);
	assert.equal(await page.getAttribute('#topmenu .menu > li > a >> nth=1', 'href'), `${script}/admin/network`);
	assert.equal(await headings(page, 'Routes'), 1, 'the page title is not repeated');
	assert.equal(await themed(page), true);
	assert.equal(await page.locator('[role=alert]').count(), 0);
	await shot(page, 'routes');

	const missing = await page.goto(`${stack.base}${script}/admin/nothing`);
	assert.equal(missing.status(), 404);
	assert.equal(await page.textContent('#maincontent h1'), 'Not Found');
	assert.equal(await themed(page), true, 'error pages wear the theme');
	await shot(page, 'not-found');

	assert.deepEqual(failures.sort(), [
		`404 ${stack.base}${script}/admin/nothing`,
		'console: Failed to load resource: the server responded with a status of 404 (Not Found)'
	], 'no failure but the page asked for: no favicon error');
	assert.deepEqual(page.errors, []);
	await page.close();
});

test('a viewer sees only what its groups open, and the failed load as an alert', async () => {
	const page = await stack.newPage(browser);
	const failures = watchFailures(page);
	await page.goto(routesURL);
	await stack.submitLogin(page, 'viewer', 'guest-pass');
	await page.waitForSelector('#topmenu .menu');

	assert.deepEqual(await mainMenu(page), [
		['Status', true, ['Routes*']],
		['System', false, []]
	], 'Interfaces and Network need a group the viewer lacks; Services would lead to no page');
	assert.deepEqual(await tabs(page), ['Routes*']);

	const alert = page.getByRole('alert');
	await alert.waitFor();
	assert.equal(await alert.count(), 1);
	assert.equal(await alert.isVisible(), true);
	assert.match(await alert.getAttribute('class'), /\bdanger\b/);
	assert.equal(await alert.locator('h4').textContent(), 'RPCError');
	assert.equal(await alert.locator('pre').textContent(),
		'RPC call to network.interface/dump failed with error -32002: Access denied');
	const look = await page.evaluate(() => {
		const note = getComputedStyle(document.querySelector('[role=alert]'));
		const ring = getComputedStyle(document.querySelector('#view .spinning'), '::before');
		return { background: note.backgroundColor, ring: ring.animationName };
	});
	assert.notEqual(look.background, 'rgba(0, 0, 0, 0)', 'the alert stands out from the page');
	assert.equal(look.ring, 'none', 'the placeholder no longer turns once the load has failed');
	assert.equal(await headings(page, 'Routes'), 0, 'no title above the failed view');
	await shot(page, 'error-report');

	assert.deepEqual(failures, []);
	assert.deepEqual(page.errors, []);
	await page.close();
});
