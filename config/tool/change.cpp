// The commands that stage a change. Each holds the package's lock from the
// moment it looks the address up until its change is staged, so what an
// address such as @device[-1] found is still there when the change lands.
#include "session.h"

#include <cstdio>

namespace
{

using change_fn = int (*)(uci_context *ctx, uci_ptr *ptr);

std::string package_of(const std::string &address)
{
	return address.substr(0, address.find_first_of(".="));
}

int staged(session &s, const std::string &package, int (*body)(session &, void *), void *data)
{
	if (uci_lock_package(s.ctx, package.c_str()) != UCI_OK) {
		report_error(s);
		return 1;
	}
	int rc = body(s, data);
	uci_unlock_package(s.ctx, package.c_str());
	if (rc != UCI_OK)
		report_error(s);
	return rc == UCI_OK ? 0 : 1;
}

struct change_request {
	std::string address;
	change_fn change;
};

int save_or_drop(session &s, uci_package *p)
{
	int rc = uci_save(s.ctx, p);
	if (rc != UCI_OK)
		uci_unload(s.ctx, p); // the model no longer matches the disk
	return rc;
}

int apply_change(session &s, void *data)
{
	auto *req = static_cast<change_request *>(data);
	uci_ptr ptr;
	if (int rc = uci_lookup_ptr(s.ctx, &ptr, req->address.data(), true); rc != UCI_OK)
		return rc;
	if (int rc = req->change(s.ctx, &ptr); rc != UCI_OK)
		return rc;
	return save_or_drop(s, ptr.p);
}

int change_at(session &s, const std::string &address, change_fn change)
{
	change_request req{address, change};
	return staged(s, package_of(address), apply_change, &req);
}

struct add_request {
	const std::string &package;
	const std::string &type;
};

int add_section(session &s, void *data)
{
	auto *req = static_cast<add_request *>(data);
	uci_package *p;
	if (int rc = uci_load(s.ctx, req->package.c_str(), &p); rc != UCI_OK)
		return rc;
	uci_section *section;
	if (int rc = uci_add_section(s.ctx, p, req->type.c_str(), &section); rc != UCI_OK)
		return rc;
	std::string name = section->e.name;
	if (int rc = save_or_drop(s, p); rc != UCI_OK)
		return rc;
	printf("%s\n", name.c_str());
	fflush(stdout);
	return UCI_OK;
}

} // namespace

int run_set(session &s, const arguments &args)
{
	return change_at(s, args[0], uci_set);
}

int run_add_list(session &s, const arguments &args)
{
	return change_at(s, args[0], uci_add_list);
}

int run_delete(session &s, const arguments &args)
{
	return change_at(s, args[0], uci_delete);
}

int run_add(session &s, const arguments &args)
{
	add_request req{args[0], args[1]};
	return staged(s, args[0], add_section, &req);
}
