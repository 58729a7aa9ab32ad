'use strict';

/*
 * User-interface helpers: notifications, the error report and the entry
 * point that turns a menu node's view path into a running page.
 */

/* An error is reported once, however many layers see it fail. */
var reported = new WeakSet();

function notificationArea() {
	var area = document.getElementById('tarsinu-notifications');
	if (!area) {
		area = E('div', { 'id': 'tarsinu-notifications' });
		var view = document.getElementById('view');
		if (view && view.parentNode)
			view.parentNode.insertBefore(area, view);
		else
			document.body.insertBefore(area, document.body.firstChild);
	}
	return area;
}

return L.Class.extend({
	__name__: 'UI',

	/* kind: "danger", "warning", "info", ...; the first two are alerts,
	 * which assistive software reads out as they appear. */
	addNotification: function(title, children, kind) {
		kind = kind || 'info';
		var urgent = kind == 'danger' || kind == 'warning';
		var note = E('div', { 'class': 'alert-message ' + kind, 'role': urgent ? 'alert' : 'status' }, [
			title != null ? E('h4', {}, [ title ]) : null
		]);
		L.dom.append(note, children);
		notificationArea().appendChild(note);
		return note;
	},

	reportError: function(err) {
		if (err !== null && typeof err == 'object') {
			if (reported.has(err))
				return;
			reported.add(err);
		}
		var title = (err && err.name) ? err.name : 'Runtime error';
		var message = (err && err.message !== undefined) ? err.message : String(err);
		this.addNotification(title, E('pre', {}, [ message ]), 'danger');
	},

	/* "status/routes" is the module view.status.routes. */
	instantiateView: function(path) {
		var self = this, name = 'view.' + String(path).split('/').join('.');
		return Promise.all([ L.require('view'), L.require(name) ]).then(function(loaded) {
			if (!(loaded[1] instanceof loaded[0].View))
				throw L.error('TypeError', 'Loaded class %s is not a descendant of View'.format(name));
			return loaded[1];
		}).catch(function(err) {
			var vp = document.getElementById('view');
			if (vp)
				L.dom.content(vp, null);
			self.reportError(err);
		});
	}
});
