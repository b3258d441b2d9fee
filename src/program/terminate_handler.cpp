// What std::terminate calls when an exception is not caught. GCC's run-time, linked in
// whole, has a handler that names the exception's type, and brings a demangler with it:
// a quarter of the program, read into memory at every start-up. This one says what the
// exception says and aborts as that one does, so the terminal is put back by the abort's
// handler as on every way out.
#include <cstdio>
#include <cstdlib>
#include <exception>

// The run-time's own name for its default handler: a definition here is taken instead of
// the run-time's, whose object file is then not linked at all.
namespace __gnu_cxx {  // NOLINT(cert-dcl58-cpp,bugprone-reserved-identifier)

void __verbose_terminate_handler()  // NOLINT(bugprone-reserved-identifier)
{
    if (const std::exception_ptr exception = std::current_exception()) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& caught) {
            std::fprintf(stderr, "terminate called after an exception: %s\n", caught.what());
        } catch (...) {
            std::fputs("terminate called after an exception\n", stderr);
        }
    } else {
        std::fputs("terminate called without an active exception\n", stderr);
    }
    std::abort();
}

}  // namespace __gnu_cxx
