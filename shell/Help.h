// What the program says of itself: --help, --version and the manual page
// rrhh(1), all made from one text so that they never disagree.
#pragma once

#include <string>
#include <vector>

namespace shell {

// A term with its explanation (an option and its value's name, an exit
// status, a variable), or a paragraph when the term is empty.
struct HelpEntry {
    std::string term;
    std::string value;  // an option's value name, shown apart from the term
    std::string text;
};

struct HelpSection {
    std::string heading;     // in --help: "Estado de salida"
    std::string manHeading;  // in the manual page: "ESTADO DE SALIDA"
    std::vector<HelpEntry> entries;
};

// The sections, in order: description, options, exit status, environment,
// files, bugs.
std::vector<HelpSection> HelpDocument();

// --help: the usage line and the sections as plain text, 79 columns wide.
std::string Usage();
// After a usage error: the usage line and where the options are told.
std::string ShortUsage();
// The manual page in roff (man(7)), UTF-8.
std::string ManPage();
// --version.
std::string VersionText();

}  // namespace shell
