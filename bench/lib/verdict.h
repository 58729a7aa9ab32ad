#pragma once
// One line for each benchmark target, on standard output, which `make
// bench` gathers into its summary table:
//
//   verdict | ubus / D-Bus, 1 caller | 2.13x | >= 2x | met
//
// or ending in `missed` (a figure that could not be measured is missed). A
// figure shown without a target has "-" as its target and ends in
// `reported`. The fields never hold " | ".

#include <cmath>
#include <cstdio>
#include <string>

namespace bench
{

enum class bound { at_least, at_most, below };

// The figure with `decimals` places, then its unit ("x" for a ratio, " KiB",
// " bytes"); "n/a" when it is no number.
inline std::string figure_text(double figure, const char *unit, int decimals)
{
	if (!std::isfinite(figure))
		return "n/a";
	char text[64];
	snprintf(text, sizeof(text), "%.*f%s", decimals, figure, unit);
	return text;
}

inline bool within(double figure, bound b, double target)
{
	if (!std::isfinite(figure))
		return false;
	switch (b) {
	case bound::at_least:
		return figure >= target;
	case bound::at_most:
		return figure <= target;
	default:
		return figure < target;
	}
}

inline void print_verdict(const char *what, double figure, bound b, double target, const char *unit = "x",
                          int decimals = 2)
{
	const char *op = b == bound::at_least ? ">=" : b == bound::at_most ? "<=" : "<";
	printf("verdict | %s | %s | %s %g%s | %s\n", what, figure_text(figure, unit, decimals).c_str(), op, target,
	       unit, within(figure, b, target) ? "met" : "missed");
	fflush(stdout);
}

inline void print_reported(const char *what, double figure, const char *unit = "x", int decimals = 2)
{
	printf("verdict | %s | %s | - | reported\n", what, figure_text(figure, unit, decimals).c_str());
	fflush(stdout);
}

// A ratio of two measured rates or times; NaN when either is missing.
inline double ratio(double numerator, double denominator)
{
	return numerator > 0 && denominator > 0 ? numerator / denominator : NAN;
}

} // namespace bench
