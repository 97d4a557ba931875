// Writes the manual page rrhh(1) on standard output; the build compresses
// it into build/man.
#include <cstdio>

#include "shell/Help.h"

int main() {
    return std::fputs(shell::ManPage().c_str(), stdout) < 0 ? 1 : 0;
}
