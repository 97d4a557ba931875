// rrhh: the host program. Logs in, loads the module, shows the window it
// returns and unloads it when the user closes it.
#include "shell/Program.h"

int main(int argc, char** argv) {
    return shell::Main(argc, argv);
}
