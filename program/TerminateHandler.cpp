// The program's terminate handler. libstdc++'s default one prints the type of an escaped
// exception, and for that links its name demangler, about 46 KB of the program file. This
// program has no console to print to, so its handler only ends the process. The definition must
// be an object of the program itself, not a library member: the linker looks for it only after
// the project's libraries have been read.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
