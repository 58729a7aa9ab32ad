// tools/run-firmware without a terminal, as a script would start it: the
// whole run, read through its forwarded web interface and stopped again,
// and the runs that must end before the user space starts. Each run gets a
// session and a TMPDIR of its own, so that whatever it leaves behind shows.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');

const source = process.env.TARSINU_SOURCE;
const bin = process.env.TARSINU_BIN;
const port = 8080;
const base = `http://127.0.0.1:${port}`;
const NULL_SID = '0'.repeat(32);
// Generous: the machine may be building and testing beside this.
const DEADLINE_MS = 90000;

function start(env = {}) {
	const tmp = fs.mkdtempSync('/tmp/run-test.');
	// It gets SIGTERM should the test itself be killed.
	const child = spawn('setpriv', ['--pdeathsig', 'TERM', path.join(source, 'tools/run-firmware')], {
		detached: true,
		stdio: ['ignore', 'pipe', 'pipe'],
		env: { ...process.env, TMPDIR: tmp, ...env },
	});
	const run = { child, tmp, stdout: '', stderr: '', status: null };
	child.stdout.on('data', (d) => { run.stdout += d; });
	child.stderr.on('data', (d) => { run.stderr += d; });
	run.ended = new Promise((resolve) => child.on('close', (code, signal) => {
		run.status = { code, signal };
		resolve(run.status);
	}));
	return run;
}

// Polls `condition` until it holds; fails with `what` at the deadline.
async function until(condition, what) {
	const end = Date.now() + DEADLINE_MS;
	while (!(await condition())) {
		if (Date.now() > end)
			throw new Error(`not within ${DEADLINE_MS / 1000} s: ${what}`);
		await new Promise((r) => setTimeout(r, 100));
	}
}

function sessionOf(pid) {
	try {
		const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
		// After "pid (comm) ": state, ppid, pgrp, session.
		return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[3]);
	} catch (e) {
		return -1; // gone meanwhile
	}
}

function processesOfSession(sid) {
	return fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e) && sessionOf(e) === sid).map((pid) => {
		try {
			return `${pid}: ${fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ')}`;
		} catch (e) {
			return pid;
		}
	});
}

async function assertNothingLeft(run) {
	let left = [];
	await until(() => (left = processesOfSession(run.child.pid)).length === 0,
		`every process of the run ends; left: ${left.join('; ')}`);
	assert.deepEqual(fs.readdirSync(run.tmp), [], 'the run removes its directory');
	assert.equal(fs.readFileSync('/proc/self/mountinfo', 'utf8').includes(run.tmp), false, 'nothing is mounted');
	fs.rmdirSync(run.tmp);
}

async function portIsFree() {
	const server = net.createServer();
	await new Promise((resolve, reject) => {
		server.once('error', reject);
		server.listen(port, '127.0.0.1', resolve);
	});
	await new Promise((r) => server.close(r));
}

// One try of several: a connection made while the forwarder is coming up
// can stall, so each try has a bound of its own.
async function answers(url) {
	try {
		const res = await fetch(url, { signal: AbortSignal.timeout(3000) });
		await res.arrayBuffer();
		return res.ok;
	} catch (e) {
		return false;
	}
}

async function rpc(body) {
	const res = await fetch(`${base}/ubus`, {
		method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
		signal: AbortSignal.timeout(DEADLINE_MS),
	});
	assert.equal(res.status, 200);
	return res.json();
}

function call(id, sid, object, method, args) {
	return { jsonrpc: '2.0', id, method: 'call', params: [sid, object, method, args] };
}

// The Routes page's labelling in brief, as a reader would check it: a row
// belongs to the interface on the row's device whose address or route
// covers the row's address most narrowly; else it shows the device.
function toBits(address, v6) {
	if (!v6)
		return address.split('.').reduce((v, octet) => (v << 8n) | BigInt(octet), 0n);
	const halves = address.split('::');
	const groups = (s) => (s ? s.split(':') : []);
	const head = groups(halves[0]), tail = halves.length > 1 ? groups(halves[1]) : [];
	const all = [...head, ...Array(8 - head.length - tail.length).fill('0'), ...tail];
	return all.reduce((v, g) => (v << 16n) | BigInt(parseInt(g, 16)), 0n);
}

function covers(entry, address, length, v6) {
	const width = v6 ? 128 : 32;
	const at = entry.address || entry.target;
	if (!at || at.includes(':') !== v6 || entry.mask > length)
		return false;
	const shift = BigInt(width - entry.mask);
	return toBits(at, v6) >> shift === toBits(address, v6) >> shift;
}

function label(interfaces, dev, address, length, v6) {
	let best = `(${dev})`, bestLength = -1;
	for (const iface of interfaces) {
		if (iface.device !== dev && iface.l3_device !== dev)
			continue;
		for (const key of ['ipv4-address', 'ipv6-address', 'ipv6-prefix', 'ipv6-prefix-assignment', 'route'])
			for (const entry of iface[key] || [])
				if (covers(entry, address, length, v6) && entry.mask > bestLength) {
					best = iface.interface;
					bestLength = entry.mask;
				}
	}
	return best;
}

// [device, row address, label] for each neighbour line and unicast route.
function rows(interfaces, listing, v6, routes) {
	return listing.trim().split('\n').filter((line) => line && !/^(local|broadcast|multicast|anycast) /.test(line))
		.map((line) => {
			const words = line.trim().split(/\s+/);
			const dev = words[words.indexOf('dev') + 1];
			let [address, length] = words[0].split('/');
			if (address === 'default')
				[address, length] = [v6 ? '::' : '0.0.0.0', '0'];
			length = Number(length ?? (v6 ? 128 : 32));
			return [dev, routes ? `${address}/${length}` : address, label(interfaces, dev, address, length, v6)];
		});
}

test('the run serves the Routes data with lan and wan rows and leaves nothing behind when stopped', async () => {
	const run = start();
	try {
		await until(async () => {
			if (run.status)
				throw new Error(`the run ended (${JSON.stringify(run.status)}):\n${run.stdout}\n${run.stderr}`);
			// The web server answers a moment before the run has printed
			// its banner, which comes once every service was seen to answer.
			return run.stdout.includes('No terminal, so no console') &&
				answers(`${base}/luci-static/resources/luci.js`);
		}, 'the web interface answers through the forwarder');
		assert.match(run.stdout, /Web interface: http:\/\/127\.0\.0\.1:8080\/cgi-bin\/luci\//);
		assert.match(run.stdout, /No terminal, so no console/);

		const [login] = [await rpc(call(1, NULL_SID, 'session', 'login', { username: 'root', password: '' }))];
		assert.equal(login.result[0], 0, JSON.stringify(login));
		const sid = login.result[1].ubus_rpc_session;

		const ip = (...args) => ({ command: '/sbin/ip', params: args });
		const replies = await rpc([
			call(1, sid, 'network.interface', 'dump', {}),
			call(2, sid, 'file', 'exec', ip('-4', 'neigh', 'show')),
			call(3, sid, 'file', 'exec', ip('-4', 'route', 'show', 'table', 'all')),
			call(4, sid, 'file', 'exec', ip('-6', 'neigh', 'show')),
			call(5, sid, 'file', 'exec', ip('-6', 'route', 'show', 'table', 'all')),
		]);
		for (const reply of replies)
			assert.equal(reply.result?.[0], 0, JSON.stringify(reply));
		const interfaces = replies[0].result[1].interface;
		const text = (i) => replies[i].result[1].stdout || '';
		const all = [
			...rows(interfaces, text(1), false, false), ...rows(interfaces, text(2), false, true),
			...rows(interfaces, text(3), true, false), ...rows(interfaces, text(4), true, true),
		];
		const labelled = (wanted) => all.filter((r) => r[2] === wanted).map((r) => r[1]);
		assert.deepEqual(labelled('lan').sort(), [
			'198.51.100.0/24', '198.51.100.10', '198.51.100.11', '2001:db8:100::/64', '2001:db8:100::10',
		]);
		assert.deepEqual(labelled('wan').sort(), [
			'0.0.0.0/0', '2001:db8:203::/64', '2001:db8:203::1', '203.0.113.0/30', '203.0.113.1', '::/0',
		]);
		assert.deepEqual(all.filter((r) => r[2].startsWith('(')), [], 'every row has its interface');
	} finally {
		run.child.kill('SIGTERM');
		await run.ended;
	}
	assert.deepEqual(run.status, { code: 0, signal: null }, run.stderr);
	await assertNothingLeft(run);
	await portIsFree();
});

test('a taken port stops the run before anything starts, naming TARSINU_HTTP_PORT', async () => {
	const owner = net.createServer((socket) => socket.end('owner\n'));
	await new Promise((r) => owner.listen(port, '127.0.0.1', r));
	try {
		const run = start();
		const status = await run.ended;
		assert.deepEqual(status, { code: 1, signal: null });
		assert.match(run.stderr, /port 8080 of 127\.0\.0\.1 is taken; choose another one with TARSINU_HTTP_PORT/);
		assert.equal(run.stdout, '', 'no boot console, no user space');
		await assertNothingLeft(run);

		const socket = net.connect(port, '127.0.0.1');
		const greeting = await new Promise((resolve) => {
			let got = '';
			socket.on('data', (d) => { got += d; });
			socket.on('end', () => resolve(got));
		});
		assert.equal(greeting, 'owner\n', 'the port still belongs to its owner');
	} finally {
		await new Promise((r) => owner.close(r));
	}
});

// A stream header whose properties byte (255) the loader refuses.
function haltingImage(dir) {
	const stream = Buffer.alloc(32);
	stream[0] = 0xff;
	stream.writeUInt32LE(1 << 16, 1);
	stream.writeUInt32LE(64, 5);
	fs.writeFileSync(path.join(dir, 'halt.lzma'), stream);
	execFileSync(path.join(bin, 'mkbootimage'), ['--stream', path.join(dir, 'halt.lzma'), '-o', path.join(dir, 'halt.elf')]);
	return path.join(dir, 'halt.elf');
}

test('a boot that does not reach the kernel is shown and stops the run', async () => {
	const dir = fs.mkdtempSync('/tmp/run-test-image.');
	fs.writeFileSync(path.join(dir, 'text'), 'No boot image at all: a line of text longer than an ELF header.\n');
	const cases = [
		{ image: haltingImage(dir), code: 3, console: /Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r/,
			why: /the boot stopped: the loader halted; bootsim's report:\noutcome=halt\n/ },
		{ image: path.join(dir, 'text'), code: 2, console: /serial console of the emulated board/,
			why: /the boot stopped: bootsim refused the boot image .*\n.*text is no boot image: not an ELF file \(no ELF magic\)/ },
	];
	try {
		for (const c of cases) {
			const run = start({ TARSINU_BOOT_IMAGE: c.image });
			const status = await run.ended;
			assert.deepEqual(status, { code: c.code, signal: null }, c.image);
			assert.match(run.stdout, c.console);
			assert.match(run.stderr, c.why);
			assert.doesNotMatch(run.stdout, /user space/, 'no user space starts');
			await assertNothingLeft(run);
			await portIsFree();
		}
	} finally {
		fs.rmSync(dir, { recursive: true });
	}
});
