// What every connection shares: the settings and the link to the bus.
#pragma once

#include "options.h"

struct bus_link;

struct server {
	options opt;
	bus_link *bus = nullptr;
};
