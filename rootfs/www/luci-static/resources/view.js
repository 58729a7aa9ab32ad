'use strict';
'require ui';
'require cbi';

/*
 * The base class of pages. Creating a page instance runs it: the loading
 * placeholder goes into the element "view", then load(), then render() with
 * load's result; the rendered nodes replace the placeholder and the footer
 * follows. A failure anywhere is reported and the placeholder stays.
 *
 * The module's own instance is what pages see as `view`: view.extend()
 * makes a page class, view.View is the base class itself.
 */

function actionButton(label, css, handler) {
	return E('button', { 'class': 'cbi-button ' + css, 'click': handler }, [ label ]);
}

var View = L.Class.extend({
	__name__: 'View',

	__init__: function() {
		var vp = document.getElementById('view');
		if (vp)
			L.dom.content(vp, E('div', { 'class': 'spinning' }, [ _('Loading view…') ]));

		var self = this;
		return new Promise(function(resolve) { resolve(self.load()); })
			.then(function(data) { return self.render(data); })
			.then(function(nodes) {
				var vp = document.getElementById('view');
				if (!vp)
					return;
				L.dom.content(vp, nodes);
				vp.appendChild(self.addFooter());
			})
			.catch(function(err) { ui.reportError(err); });
	},

	load: function() {},

	render: function() {},

	handleSaveApply: null,
	handleSave: null,
	handleReset: null,

	/* The action bar holds a button per handler the page sets; with none
	 * the footer stays empty. */
	addFooter: function() {
		var footer = E('div', { 'class': 'cbi-page-footer' });
		var buttons = [];
		var self = this;

		if (typeof this.handleSaveApply == 'function')
			buttons.push(
				actionButton(_('Save & Apply'), 'cbi-button-apply', function(ev) { return self.handleSaveApply(ev, '0'); }),
				actionButton(_('Apply unchecked'), 'cbi-button-apply-unchecked', function(ev) { return self.handleSaveApply(ev, '1'); }));
		if (typeof this.handleSave == 'function')
			buttons.push(actionButton(_('Save'), 'cbi-button-save', function(ev) { return self.handleSave(ev); }));
		if (typeof this.handleReset == 'function')
			buttons.push(actionButton(_('Reset'), 'cbi-button-reset', function(ev) { return self.handleReset(ev); }));

		if (buttons.length)
			footer.appendChild(E('div', { 'class': 'cbi-page-actions' }, buttons));
		return footer;
	}
});

return L.Class.extend({
	__name__: 'ViewModule',
	View: View,

	extend: function(properties) {
		return View.extend(properties);
	}
});
