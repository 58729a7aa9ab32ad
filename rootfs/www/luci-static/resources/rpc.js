'use strict';

/*
 * The bus RPC client. rpc.declare() turns an object/method pair into a
 * function; each call becomes one JSON-RPC "call" request to the gateway.
 * Requests issued within one animation frame leave together as one POST
 * whose body is the array of them, so a page's load step costs one round
 * trip however many calls it makes.
 */

var requestId = 1;
var pending = [];
var flushScheduled = false;

var statusTexts = [
	'Command OK', 'Invalid command', 'Invalid argument', 'Method not found', 'Resource not found',
	'No data received', 'Permission denied', 'Request timeout', 'Not supported', 'Unspecified error',
	'Connection lost'
];

function rpcError(message) {
	return L.error('RPCError', message);
}

function settle(entry, reply) {
	var req = entry.request;
	if (!L.isObject(reply) || Array.isArray(reply) || reply.jsonrpc != '2.0')
		return entry.reject(rpcError('RPC call to %s/%s failed: invalid reply frame'.format(req.params[1], req.params[2])));
	if (L.isObject(reply.error))
		return entry.reject(rpcError('RPC call to %s/%s failed with error %d: %s'.format(
			req.params[1], req.params[2], reply.error.code, reply.error.message)));
	entry.resolve(reply.result);
}

function failAll(batch, err) {
	batch.forEach(function(entry) { entry.reject(err); });
}

function sendBatch(batch) {
	var xhr = new XMLHttpRequest();
	var timeout = (L.env.rpctimeout || 20) * 1000;

	xhr.open('POST', L.env.ubuspath, true);
	xhr.setRequestHeader('Content-Type', 'application/json');
	xhr.timeout = timeout;
	xhr.onload = function() {
		if (xhr.status != 200)
			return failAll(batch, rpcError('RPC request failed with HTTP error %d'.format(xhr.status)));
		var replies;
		try {
			replies = JSON.parse(xhr.responseText);
		} catch (e) {
			return failAll(batch, rpcError('RPC request failed: reply is not valid JSON'));
		}
		if (!Array.isArray(replies))
			replies = [replies];
		batch.forEach(function(entry, i) {
			if (i < replies.length)
				settle(entry, replies[i]);
			else
				entry.reject(rpcError('No related RPC reply'));
		});
	};
	xhr.onerror = function() {
		failAll(batch, rpcError('RPC request failed: no answer from the server'));
	};
	xhr.ontimeout = function() {
		failAll(batch, rpcError('RPC request timed out after %d seconds'.format(timeout / 1000)));
	};
	xhr.send(JSON.stringify(batch.map(function(entry) { return entry.request; })));
}

function flush() {
	var batch = pending;
	pending = [];
	flushScheduled = false;
	if (batch.length)
		sendBatch(batch);
}

function enqueue(object, method, args) {
	return new Promise(function(resolve, reject) {
		pending.push({
			request: {
				jsonrpc: '2.0',
				id: requestId++,
				method: 'call',
				params: [L.env.sessionid || '00000000000000000000000000000000', object, method, args]
			},
			resolve: resolve,
			reject: reject
		});
		if (!flushScheduled) {
			flushScheduled = true;
			window.requestAnimationFrame(flush);
		}
	});
}

function sameKind(value, example) {
	if (Array.isArray(example))
		return Array.isArray(value);
	if (example !== null && typeof example == 'object')
		return L.isObject(value) && !Array.isArray(value);
	return typeof value == typeof example;
}

/* result is [status, data]: data when there is some, else the status. */
function replyValue(options, result) {
	var status = Array.isArray(result) ? result[0] : result;
	var hasData = Array.isArray(result) && result.length > 1;

	if (options.reject && status !== 0)
		throw L.error('RPCError', 'RPC call to %s/%s failed with status %d: %s'.format(
			options.object, options.method, status, statusTexts[status] || statusTexts[9]));

	if (!options.expect)
		return hasData ? result[1] : status;

	var key = Object.keys(options.expect)[0];
	var fallback = options.expect[key];
	var data = hasData ? result[1] : undefined;
	var value = key === '' ? data : (L.isObject(data) ? data[key] : undefined);
	return value != null && sameKind(value, fallback) ? value : fallback;
}

function namedArguments(names, values) {
	var args = {};
	(names || []).forEach(function(name, i) {
		if (values[i] !== undefined)
			args[name] = values[i];
	});
	return args;
}

return L.Class.extend({
	__name__: 'RPC',

	declare: function(options) {
		return function() {
			var args = namedArguments(options.params, arguments);
			return enqueue(options.object, options.method, args).then(function(result) {
				return replyValue(options, result);
			});
		};
	},

	getStatusText: function(status) {
		return statusTexts[status] || statusTexts[9];
	}
});
