// Shared steps of the tests against the whole stack (see stack-e2e): wait
// for the web server, and log in through the form the way a visitor does.
'use strict';

const assert = require('node:assert/strict');

const base = process.env.STACK_E2E_URL;

async function serverReady() {
	for (let i = 0; i < 100; i++) {
		try {
			const res = await fetch(`${base}/luci-static/resources/luci.js`);
			if (res.ok)
				return;
		} catch (e) {
			// not listening yet
		}
		await new Promise((r) => setTimeout(r, 100));
	}
	throw new Error(`no web server at ${base}`);
}

// A page that recorded its uncaught errors in page.errors.
async function newPage(browser) {
	const page = await browser.newPage();
	page.errors = [];
	page.on('pageerror', (err) => page.errors.push(err));
	return page;
}

// Fills in and sends the login form the page shows.
async function submitLogin(page, username, password) {
	await page.fill('input[name=luci_username]', username);
	await page.fill('input[name=luci_password]', password);
	await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
}

// Opens url, which must answer with the login form, and logs in.
async function loggedIn(browser, url, username, password) {
	const page = await newPage(browser);
	const first = await page.goto(url);
	assert.equal(first.status(), 403);
	assert.equal(first.headers()['x-luci-login-required'], 'yes');
	await submitLogin(page, username, password);
	return page;
}

module.exports = { base, serverReady, newPage, submitLogin, loggedIn };
