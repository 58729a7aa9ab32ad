// Changes through the public interface: each is applied to the model and
// recorded, in order, for uci_save to stage.
#include "context.h"
#include "delta.h"
#include "model.h"
#include "names.h"

using namespace uci_core;

namespace
{

// Adds the change at the tail of the package's delta list, so the records keep the order of the
// calls. Each caller alters the model first and returns this function's result as its own.
int record(uci_context *ctx, uci_package *p, uci_command cmd, const char *section, const char *option,
           const char *value)
{
	uci_delta *d = delta_new(cmd, section, option, value);
	if (!d)
		return fail(ctx, UCI_ERR_MEM);
	list_add_tail(&d->list, &p->delta);
	return succeed(ctx);
}

int remove_option(uci_context *ctx, uci_ptr *ptr)
{
	// The record is made after the option is freed, so the names it needs are copied beforehand.
	std::string section = ptr->s->e.name, option = ptr->o->e.name;
	option_free(ptr->o);
	ptr->o = nullptr;
	ptr->last = &ptr->s->e;
	return record(ctx, ptr->p, UCI_CMD_REMOVE, section.c_str(), option.c_str(), nullptr);
}

int remove_section(uci_context *ctx, uci_ptr *ptr)
{
	std::string section = ptr->s->e.name;
	section_free(ptr->s);
	ptr->s = nullptr;
	ptr->o = nullptr;
	// For an @type[index] address this can point at the removed section's own name, so it is
	// cleared along with the pointers. A plain address must then be looked up again before this
	// ptr can set or delete anything.
	ptr->section = nullptr;
	ptr->last = &ptr->p->e;
	return record(ctx, ptr->p, UCI_CMD_REMOVE, section.c_str(), nullptr, nullptr);
}

int set_option(uci_context *ctx, uci_ptr *ptr)
{
	if (!ptr->s || !valid_name(ptr->option))
		return fail(ctx, UCI_ERR_INVAL);
	// With "net.lan.mtu=" the value is empty: an existing mtu is removed, and a missing one counts
	// as success with nothing recorded.
	if (!*ptr->value)
		return ptr->o ? remove_option(ctx, ptr) : succeed(ctx);
	ptr->o = option_set_string(ptr->s, ptr->option, ptr->value);
	if (!ptr->o)
		return fail(ctx, UCI_ERR_MEM);
	ptr->last = &ptr->o->e;
	// The names come from the model, so a change addressed as @type[index] is staged under the
	// section's name and not under a position that later changes could shift.
	return record(ctx, ptr->p, UCI_CMD_CHANGE, ptr->s->e.name, ptr->o->e.name, ptr->value);
}

int set_section(uci_context *ctx, uci_ptr *ptr)
{
	// Tested before valid_type because an empty value asks for removal and is not a type.
	if (!*ptr->value)
		return ptr->s ? remove_section(ctx, ptr) : succeed(ctx);
	if (!valid_type(ptr->value))
		return fail(ctx, UCI_ERR_INVAL);
	if (ptr->s) {
		if (!section_set_type(ptr->s, ptr->value))
			return fail(ctx, UCI_ERR_MEM);
	} else {
		// An @type[index] that matched nothing names no section to create.
		if ((ptr->flags & UCI_LOOKUP_EXTENDED) || !ptr->section || !valid_name(ptr->section))
			return fail(ctx, UCI_ERR_INVAL);
		ptr->s = section_append(ptr->p, ptr->section, ptr->value, false);
		if (!ptr->s)
			return fail(ctx, UCI_ERR_MEM);
	}
	ptr->last = &ptr->s->e;
	return record(ctx, ptr->p, UCI_CMD_CHANGE, ptr->s->e.name, nullptr, ptr->value);
}

} // namespace

extern "C" int uci_set(uci_context *ctx, uci_ptr *ptr)
{
	return guarded(ctx, [&] {
		// An extended address may arrive without a section name, so it passes here; the helpers
		// then decide by whether ptr->s was resolved.
		if (!ptr || !ptr->p || !ptr->value || (!ptr->section && !(ptr->flags & UCI_LOOKUP_EXTENDED)))
			return fail(ctx, UCI_ERR_INVAL);
		return ptr->option ? set_option(ctx, ptr) : set_section(ctx, ptr);
	});
}

extern "C" int uci_add_section(uci_context *ctx, uci_package *p, const char *type, uci_section **res)
{
	return guarded(ctx, [&] {
		if (!p || !type || !valid_type(type))
			return fail(ctx, UCI_ERR_INVAL);
		std::string name = anonymous_name(p, type);
		uci_section *s = section_append(p, name, type, true);
		if (!s)
			return fail(ctx, UCI_ERR_MEM);
		if (res)
			*res = s;
		// Records the generated name, which later changes to this section use as well.
		return record(ctx, p, UCI_CMD_ADD, s->e.name, nullptr, type);
	});
}

extern "C" int uci_add_list(uci_context *ctx, uci_ptr *ptr)
{
	return guarded(ctx, [&] {
		// The section must already exist. An empty value gets no special treatment here and is
		// handed on to be appended, unlike in uci_set.
		if (!ptr || !ptr->p || !ptr->value || !ptr->option || !ptr->s || !valid_name(ptr->option))
			return fail(ctx, UCI_ERR_INVAL);
		ptr->o = option_append_item(ptr->s, ptr->option, ptr->value);
		if (!ptr->o)
			return fail(ctx, UCI_ERR_MEM);
		ptr->last = &ptr->o->e;
		return record(ctx, ptr->p, UCI_CMD_LIST_ADD, ptr->s->e.name, ptr->o->e.name, ptr->value);
	});
}

extern "C" int uci_delete(uci_context *ctx, uci_ptr *ptr)
{
	return guarded(ctx, [&] {
		// Even "net.lan.mtu=" is refused, since a bare "=" leaves value empty but not null.
		if (!ptr || !ptr->p || ptr->value || (!ptr->section && !(ptr->flags & UCI_LOOKUP_EXTENDED)))
			return fail(ctx, UCI_ERR_INVAL);
		// A missing target is an error here, whereas uci_set with an empty value accepts it.
		if (ptr->option)
			return ptr->o ? remove_option(ctx, ptr) : fail(ctx, UCI_ERR_NOTFOUND);
		return ptr->s ? remove_section(ctx, ptr) : fail(ctx, UCI_ERR_NOTFOUND);
	});
}
