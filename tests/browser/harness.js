// Shared set-up of the browser tests: Debian's Chromium driven headless by
// playwright-core, and pages on a made-up origin whose every request is
// answered here (resources from the repository, the bus gateway by a stub
// of the test's own), so the unit-level tests touch no network at all.
'use strict';

const { chromium } = require('playwright-core');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const source = process.env.TARSINU_SOURCE || path.resolve(__dirname, '../..');
const resources = path.join(source, 'rootfs/www/luci-static/resources');
const origin = 'http://tarsinu.test';

function chromiumPath() {
	return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// Chromium's own sandbox cannot start as root; anywhere else it stays on.
async function launch() {
	const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
	return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

function pageMarkup(settings, body) {
	return `<!DOCTYPE html>
<html><head><meta charset="utf-8">
<script src="/luci-static/resources/luci.js"></script>
<script>L = new LuCI(${JSON.stringify(settings)});</script>
</head><body>${body}</body></html>`;
}

function serveFile(route, base, rel) {
	const file = path.join(base, rel);
	if (!file.startsWith(base + path.sep) || !fs.existsSync(file))
		return route.fulfill({ status: 404, body: 'Not found' });
	return route.fulfill({ status: 200, contentType: 'application/javascript', body: fs.readFileSync(file) });
}

// Answers a JSON-RPC body (one request or an array of them) with `ubus`,
// a function of one request giving its reply element, or by `raw`, a
// function of the whole parsed body giving {status, body}.
async function answerRpc(route, options, log) {
	const request = JSON.parse(route.request().postData() || 'null');
	log.push(request);
	if (options.raw) {
		const { status, body } = await options.raw(request);
		return route.fulfill({ status, contentType: 'application/json', body });
	}
	const list = Array.isArray(request) ? request : [request];
	const replies = list.map((req) => Object.assign({ jsonrpc: '2.0', id: req.id }, options.ubus(req)));
	return route.fulfill({
		status: 200,
		contentType: 'application/json',
		body: JSON.stringify(Array.isArray(request) ? replies : replies[0])
	});
}

// openPage(browser, {settings, body, ubus, raw, fixtures}): a page on the
// test origin; `fixtures` is a folder served as resources/test/ and
// resources/view/test/. The page
// records its RPC bodies in page.rpcLog and its uncaught errors in
// page.errors.
async function openPage(browser, options = {}) {
	const page = await browser.newPage();
	const log = [];
	page.rpcLog = log;
	page.errors = [];
	page.on('pageerror', (err) => page.errors.push(err));

	const settings = Object.assign({ sessionid: 'f'.repeat(32), token: 't0k', ubuspath: '/ubus/',
		resource: '/luci-static/resources', nodespec: {} }, options.settings || {});
	const body = options.body !== undefined ? options.body : '<div id="view"></div>';
	const ubus = options.ubus || (() => ({ result: [3] }));

	await page.route(`${origin}/**`, (route) => {
		const url = new URL(route.request().url());
		if (url.pathname === '/')
			return route.fulfill({ status: 200, contentType: 'text/html', body: pageMarkup(settings, body) });
		if (url.pathname === '/ubus/')
			return answerRpc(route, Object.assign({}, options, { ubus }), log);
		const prefix = '/luci-static/resources/';
		for (const mount of ['test/', 'view/test/'])
			if (options.fixtures && url.pathname.startsWith(prefix + mount))
				return serveFile(route, options.fixtures, url.pathname.slice(prefix.length + mount.length));
		if (url.pathname.startsWith(prefix))
			return serveFile(route, resources, url.pathname.slice(prefix.length));
		return route.fulfill({ status: 404, body: 'Not found' });
	});
	await page.goto(`${origin}/`);
	return page;
}

module.exports = { launch, openPage, origin, source, chromiumPath };
