// Addresses: "package[.section[.option]][=value]", where the section is a
// name or, extended, "@type[index]" or "@[index]".
#include "context.h"
#include "model.h"
#include "names.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace uci_core;

namespace
{

// type is a view into the parsed text and is empty for "@[index]". A negative index counts from
// the end.
struct extended_ref {
	std::string_view type;
	long index;
};

bool parse_extended(std::string_view text, extended_ref &ref)
{
	// Four characters is the shortest form, "@[0]". "@device[-1]" gives type "device" and index
	// -1.
	if (text.size() < 4 || text[0] != '@' || text.back() != ']')
		return false;
	size_t open = text.find('[');
	if (open == std::string_view::npos)
		return false;
	ref.type = text.substr(1, open - 1);
	if (!ref.type.empty() && !valid_type(ref.type))
		return false;
	std::string digits(text.substr(open + 1, text.size() - open - 2));
	if (digits.empty())
		return false;
	char *end;
	// strtol sets errno on overflow but does not clear it on success, so an old value would look
	// like a failure.
	errno = 0;
	ref.index = strtol(digits.c_str(), &end, 10);
	// strtol would accept a leading space or plus sign, which an address may not have.
	return *end == '\0' && errno == 0 && digits[0] != '+' && digits[0] != ' ';
}

// Splits str in place; false when the shape or a name is wrong.
bool split_address(char *str, uci_ptr *ptr, bool extended)
{
	// The value is cut off first, so its dots do not separate names: "net.lan.host=a.b" has option
	// "host" and value "a.b". Further equals signs also stay in the value.
	if (char *eq = strchr(str, '=')) {
		*eq = '\0';
		ptr->value = eq + 1;
	}
	ptr->package = str;
	char *dot = strchr(str, '.');
	if (dot) {
		*dot = '\0';
		ptr->section = dot + 1;
		if ((dot = strchr(dot + 1, '.'))) {
			*dot = '\0';
			ptr->option = dot + 1;
			if (strchr(dot + 1, '.'))
				return false;
		}
	}
	if (!valid_package_name(ptr->package))
		return false;
	if (ptr->section) {
		if (ptr->section[0] == '@') {
			extended_ref ref;
			if (!extended || !parse_extended(ptr->section, ref))
				return false;
			// Set only after the reference has parsed, so resolve can tell an index from a plain
			// name.
			ptr->flags |= UCI_LOOKUP_EXTENDED;
		} else if (!valid_name(ptr->section)) {
			return false;
		}
	}
	return !ptr->option || valid_name(ptr->option);
}

void resolve(uci_ptr *ptr)
{
	// last ends on the deepest element found: for "net.lan.mtu" without such an option it is the
	// section lan.
	ptr->last = &ptr->p->e;
	if (ptr->section) {
		extended_ref ref;
		// A pointer looked up before carries the resolved name by now.
		if ((ptr->flags & UCI_LOOKUP_EXTENDED) && parse_extended(ptr->section, ref)) {
			ptr->s = section_at(ptr->p, ref.type, ref.index);
			// Changes are recorded by the real name.
			ptr->section = ptr->s ? ptr->s->e.name : nullptr;
		} else {
			ptr->s = section_find(ptr->p, ptr->section);
		}
	}
	if (ptr->s) {
		ptr->last = &ptr->s->e;
		if (ptr->option) {
			ptr->o = option_find(ptr->s, ptr->option);
			if (ptr->o)
				ptr->last = &ptr->o->e;
		}
	}
	bool complete;
	// An extended reference that found nothing has a null section by now. Without the flag test it
	// would pass for a package address and count as complete.
	if (ptr->option)
		complete = ptr->o != nullptr;
	else if (ptr->section || (ptr->flags & UCI_LOOKUP_EXTENDED))
		complete = ptr->s != nullptr;
	else
		complete = true;
	if (complete)
		ptr->flags |= UCI_LOOKUP_COMPLETE;
	ptr->flags |= UCI_LOOKUP_DONE;
}

} // namespace

// Cuts str in place and leaves ptr pointing into it, so str must outlive ptr. With a null str the
// lookup is repeated from the names already in ptr.
extern "C" int uci_lookup_ptr(uci_context *ctx, uci_ptr *ptr, char *str, bool extended)
{
	return guarded(ctx, [&] {
		if (!ptr)
			return fail(ctx, UCI_ERR_INVAL);
		if (str) {
			*ptr = uci_ptr{};
			if (!split_address(str, ptr, extended))
				return fail(ctx, UCI_ERR_INVAL);
		}
		if (!ptr->package)
			return fail(ctx, UCI_ERR_INVAL);
		// Taken before resolve, which may clear section: a missing "@device[5]" still has a
		// section as its target.
		ptr->target = ptr->option ? UCI_TYPE_OPTION : ptr->section ? UCI_TYPE_SECTION : UCI_TYPE_PACKAGE;
		// Only the extended flag carries over; done and complete have to be earned again by this
		// lookup.
		ptr->flags &= UCI_LOOKUP_EXTENDED;
		ptr->s = nullptr;
		ptr->o = nullptr;
		// A section name resolved earlier lives in the package, which
		// loading may replace: keep a copy to find it again by.
		extended_ref ref;
		// With the extended flag set, a section text that no longer parses as a reference is the
		// real name stored by an earlier lookup.
		bool resolved_before =
		        ptr->section && (ptr->flags & UCI_LOOKUP_EXTENDED) && !parse_extended(ptr->section, ref);
		std::string earlier = resolved_before ? ptr->section : "";
		if (int rc = uci_load(ctx, ptr->package, &ptr->p); rc != UCI_OK)
			return rc;
		if (resolved_before) {
			uci_section *s = section_find(ptr->p, earlier);
			// Now points at the name in the package just loaded. If the section is gone it becomes
			// null, and the extended flag keeps the result incomplete.
			ptr->section = s ? s->e.name : nullptr;
		}
		resolve(ptr);
		// A missing section or option is still a success here; the caller has to test
		// UCI_LOOKUP_COMPLETE.
		return succeed(ctx);
	});
}

extern "C" uci_section *uci_lookup_section(uci_context *ctx, uci_package *p, const char *name)
{
	(void)ctx;
	return p && name ? section_find(p, name) : nullptr;
}

extern "C" uci_option *uci_lookup_option(uci_context *ctx, uci_section *s, const char *name)
{
	(void)ctx;
	return s && name ? option_find(s, name) : nullptr;
}

extern "C" const char *uci_lookup_option_string(uci_context *ctx, uci_section *s, const char *name)
{
	uci_option *o = uci_lookup_option(ctx, s, name);
	// An option that holds a list gives null, just like a missing one.
	return o && o->type == UCI_TYPE_STRING ? o->v.string : nullptr;
}
