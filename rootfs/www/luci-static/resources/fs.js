'use strict';
'require rpc';

/*
 * The file-system client: the bus object `file` seen from the browser.
 * Only command execution is needed by the pages shipped so far.
 */

var errorNames = [
	null, 'InvalidCommandError', 'InvalidArgumentError', 'MethodNotFoundError', 'NotFoundError',
	'NoDataError', 'PermissionError', 'TimeoutError', 'UnsupportedError', 'UnknownError',
	'ConnectionError'
];

var callFileExec = rpc.declare({
	object: 'file',
	method: 'exec',
	params: [ 'command', 'params', 'env' ]
});

/* A bare number is the bus status of a call that sent no data. */
function handleReply(reply) {
	if (typeof reply == 'number' && reply !== 0)
		throw L.error(errorNames[reply] || 'UnknownError', rpc.getStatusText(reply));
	if (!L.isObject(reply) || Array.isArray(reply))
		throw L.error('TypeError', 'Unexpected reply data format');
	return reply;
}

return L.Class.extend({
	__name__: 'FS',

	exec: function(command, params, env) {
		return callFileExec(command,
			Array.isArray(params) ? params : null,
			L.isObject(env) && !Array.isArray(env) ? env : null).then(handleReply);
	}
});
