#pragma once

#include <map>
#include <string>

// Evaluates jshn_read's output the way the shell would for the plain
// NAME='value' lines it consists of (after its first line, json_init).
inline std::map<std::string, std::string> jshn_eval_assignments(const std::string &commands)
{
	std::map<std::string, std::string> vars;
	size_t pos = commands.find('\n') + 1;
	while (pos < commands.size()) {
		size_t eq = commands.find('=', pos);
		std::string name = commands.substr(pos, eq - pos);
		std::string value;
		size_t i = eq + 2; // past ='
		for (;;) {
			if (commands.compare(i, 4, "'\\''") == 0) {
				value += '\'';
				i += 4;
			} else if (commands[i] == '\'') {
				i++;
				break;
			} else {
				value += commands[i++];
			}
		}
		vars[name] = value;
		pos = i + 1; // newline
	}
	return vars;
}
