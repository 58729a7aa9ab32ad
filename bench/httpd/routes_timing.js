// Logs in as root, then opens the Routes page again and again and takes
// the time from navigation until its four tables have rows; prints the
// median as a verdict line against 100 ms.
'use strict';

const { launch } = require(process.env.ROUTES_BENCH_HARNESS);

const base = process.env.ROUTES_BENCH_URL;
const pageURL = `${base}/cgi-bin/luci/admin/status/routes`;
const rounds = 15;

async function serverReady() {
	for (let i = 0; i < 100; i++) {
		try {
			if ((await fetch(`${base}/luci-static/resources/luci.js`)).ok)
				return;
		} catch (e) {
			// not listening yet
		}
		await new Promise((r) => setTimeout(r, 100));
	}
	throw new Error(`no web server at ${base}`);
}

function tablesFilled() {
	const tables = document.querySelectorAll('#view table');
	return tables.length === 4 && Array.from(tables).every((t) => t.querySelectorAll('tr').length > 1);
}

async function main() {
	await serverReady();
	const browser = await launch();
	const page = await browser.newPage();
	await page.goto(pageURL);
	await page.fill('input[name=luci_username]', 'root');
	await page.fill('input[name=luci_password]', '');
	await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
	await page.waitForFunction(tablesFilled);
	const times = [];
	for (let i = 0; i < rounds; i++) {
		const start = Date.now();
		await page.goto(pageURL);
		await page.waitForFunction(tablesFilled, null, { polling: 'raf' });
		times.push(Date.now() - start);
	}
	await browser.close();
	times.sort((a, b) => a - b);
	const median = times[Math.floor(times.length / 2)];
	console.log(`Routes page, navigation to four filled tables: median ${median} ms, ` +
		`fastest ${times[0]} ms, slowest ${times[times.length - 1]} ms over ${rounds} loads`);
	console.log(`verdict | Routes page, navigation to four filled tables (median) | ${median} ms | < 100 ms | ` +
		(median < 100 ? 'met' : 'missed'));
}

main().catch((e) => {
	console.error(`routes bench: ${e.message}`);
	process.exit(1);
});
