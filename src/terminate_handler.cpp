// What an exception nobody catches ends in. The C++ library's default handler prints the exception's
// type, and so brings its whole demangler into the program (about 47 KB); the program's own one only
// aborts. It takes the default's name, so the library's definition, and with it the demangler, is never
// linked: installing a handler with std::set_terminate would leave both in.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

}  // namespace __gnu_cxx
