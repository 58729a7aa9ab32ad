// uci commit [package]: without a name, every package of the configuration
// directory in turn; one that fails is reported and the rest go on.
#include "session.h"

namespace
{

int commit_one(session &s, const std::string &name)
{
	uci_package *p;
	if (uci_load(s.ctx, name.c_str(), &p) != UCI_OK || uci_commit(s.ctx, &p) != UCI_OK) {
		report_error(s);
		return 1;
	}
	return 0;
}

} // namespace

int run_commit(session &s, const arguments &args)
{
	if (!args.empty())
		return commit_one(s, args[0]);
	for (const std::string &name : list_packages(s)) {
		commit_one(s, name);
		// Each package is done with once committed; keep memory flat.
		if (uci_package *p = uci_lookup_package(s.ctx, name.c_str()))
			uci_unload(s.ctx, p);
	}
	return 0;
}
